// The program's choice, made at its first use of the wave services: the sound server when one
// answers, ALSA's default device otherwise, so that a machine without a server still has sound.
#include "platform/wave/WaveBackend.h"
#include "platform/wave/pulse/PulseConnection.h"

#include <cstdio>

namespace wave {

const TWaveBackend& ChosenWaveBackend() {
    static const TWaveBackend& Chosen = []() -> const TWaveBackend& {
        if (pulse::TPulseConnection::ServerAnswers()) {
            std::fprintf(stderr, "gomonets: sound through the sound server's own streams\n");
            return PulseBackend();
        }
        std::fprintf(stderr, "gomonets: no sound server answers; sound through ALSA's default "
                             "device\n");
        return AlsaBackend();
    }();
    return Chosen;
}

} // namespace wave
