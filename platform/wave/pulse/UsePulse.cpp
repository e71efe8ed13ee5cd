// A program or test that carries the sound server's implementation alone.
#include "platform/wave/front/WaveBackend.h"

namespace wave {

const TWaveBackend& ChosenWaveBackend() {
    return PulseBackend();
}

} // namespace wave
