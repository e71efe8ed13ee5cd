// The program's choice, made at its first use of the wave services: the sound server when one
// answers, ALSA's default device when there is none, so that a machine without a server still has
// sound. A server that is there but does not answer in time (stopped, hung) stays the choice: on
// a desktop ALSA's default device is the pulse plug-in to that same server, whose open waits for
// it without end; the server's own streams give up after a bound instead (an error box at
// "Старт"), and work once the server answers again.
// GOMONETS_SOUND=alsa takes ALSA whatever answers (for comparing the two).
#include "platform/wave/front/WaveBackend.h"
#include "platform/wave/pulse/PulseConnection.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace wave {

const TWaveBackend& ChosenWaveBackend() {
    static const TWaveBackend& Chosen = []() -> const TWaveBackend& {
        using pulse::TServerAnswer;
        const char* Asked = std::getenv("GOMONETS_SOUND");
        const bool AlsaAsked = Asked != nullptr && std::strcmp(Asked, "alsa") == 0;
        const TServerAnswer Answer =
            AlsaAsked ? TServerAnswer::Absent : pulse::TPulseConnection::Probe();
        if (Answer == TServerAnswer::Ready) {
            std::fprintf(stderr, "gomonets: sound through the sound server's own streams\n");
            return PulseBackend();
        }
        if (Answer == TServerAnswer::Silent) {
            std::fprintf(stderr, "gomonets: sound through the sound server's own streams, once "
                                 "it answers (not through ALSA, whose default device is likely "
                                 "the same server)\n");
            return PulseBackend();
        }
        std::fprintf(stderr, "gomonets: %s; sound through ALSA's default device\n",
                     AlsaAsked ? "GOMONETS_SOUND=alsa" : "no sound server answers");
        return AlsaBackend();
    }();
    return Chosen;
}

} // namespace wave
