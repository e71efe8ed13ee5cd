// A program or test that carries ALSA's implementation alone.
#include "platform/wave/front/WaveBackend.h"

namespace wave {

const TWaveBackend& ChosenWaveBackend() {
    return AlsaBackend();
}

} // namespace wave
