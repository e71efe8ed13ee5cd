// winmm under the wave contract, its devices those of the private PulseAudio server that
// wave/win32/with_pulse.sh starts for the run (through winepulse, under Wine).
#include "tests/platform/contract/Contract.h"

#include <cstdlib>
#include <string>

namespace contract {

// What the system's winmm, as Wine 8.0 has it, does otherwise than the table asks; the
// implementation forwards to it and does not mend it.
const TDeviations& KnownDeviations() {
    static const TDeviations Known{
        {"WaveContract.OpenRefusesNullPointers", "Wine 8.0 opens a device for a null format"},
        {"WaveContract.UnknownHandlesAreRefused",
         "Wine 8.0 looks at the header before the handle: WAVERR_UNPREPARED, not "
         "MMSYSERR_INVALHANDLE"},
        {"WaveContract.HeaderLifeOfAPlaybackBlock",
         "Wine 8.0 prepares a header without data and closes a device with a block queued"},
        {"WaveOpenRefuses.BothDirections/SecondDevice",
         "winepulse lists a second device for a server of one sink"},
        {"WaveOpenRefuses.BothDirections/UnknownFlag", "Wine 8.0 ignores unknown open flags"},
        {"WaveOpenRefuses.BothDirections/GsmWithoutMapper",
         "Wine 8.0 opens GSM 6.10 on device 0 without WAVE_MAPPED, through its mapper"},
        {"WaveOpenRefuses.BothDirections/FunctionCallback",
         "winmm calls whatever CALLBACK_FUNCTION names: a window handle there faults"},
    };
    return Known;
}

std::string Prepare() {
    return std::getenv("PULSE_SERVER") == nullptr ? "no PulseAudio server (run by with_pulse.sh)"
                                                  : "";
}

void Advance() {}

} // namespace contract
