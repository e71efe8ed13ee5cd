// A handle's name, handed to the implementation the program uses.
#include "platform/wave/StreamName.h"

#include "platform/wave/WaveBackend.h"

namespace wave {

void SetStreamName(win::HWAVEOUT Handle, const char* Utf8Name) {
    if (Utf8Name != nullptr)
        ChosenWaveBackend().OutSetStreamName(Handle, Utf8Name);
}

} // namespace wave
