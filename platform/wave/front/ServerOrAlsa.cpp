// The program's choice, made at its first use of the wave services: the sound server when one
// answers, ALSA's default device otherwise, so that a machine without a server still has sound.
// GOMONETS_SOUND=alsa takes ALSA whatever answers (for comparing the two).
#include "platform/wave/WaveBackend.h"
#include "platform/wave/pulse/PulseConnection.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace wave {

const TWaveBackend& ChosenWaveBackend() {
    static const TWaveBackend& Chosen = []() -> const TWaveBackend& {
        const char* Asked = std::getenv("GOMONETS_SOUND");
        const bool AlsaAsked = Asked != nullptr && std::strcmp(Asked, "alsa") == 0;
        if (!AlsaAsked && pulse::TPulseConnection::ServerAnswers()) {
            std::fprintf(stderr, "gomonets: sound through the sound server's own streams\n");
            return PulseBackend();
        }
        std::fprintf(stderr, "gomonets: %s; sound through ALSA's default device\n",
                     AlsaAsked ? "GOMONETS_SOUND=alsa" : "no sound server answers");
        return AlsaBackend();
    }();
    return Chosen;
}

} // namespace wave
