// The simulated wave devices under the wave contract: the driver plays and records at once
// whatever the case waits for.
#include "platform/sim/CallLog.h"
#include "platform/wave/sim/SimWave.h"
#include "tests/platform/contract/Contract.h"

#include <vector>

namespace contract {

const TDeviations& KnownDeviations() {
    static const TDeviations Known{
        {"WaveOpenRefuses.BothDirections/UnknownFormatTag",
         "the simulated mapper has a codec for every format, so that the components can be "
         "tested with whatever format their caller gives"},
        {"WaveContract.CaptureOpensTwice",
         "the simulated wave-in device has one caller at a time (MMSYSERR_ALLOCATED), so that "
         "FillCaptureBuffer and the log speak of the one capture of a component test"},
    };
    return Known;
}

std::string Prepare() {
    sim::ResetWave();
    sim::Log().Clear();
    return "";
}

void Advance() {
    while (sim::FinishPlayback()) {
    }
    for (win::WAVEHDR* H : sim::QueuedCaptureBuffers()) {
        const std::vector<char> Silence(H->dwBufferLength);
        if (!sim::FillCaptureBuffer(Silence.data(), H->dwBufferLength))
            break;
    }
}

} // namespace contract
