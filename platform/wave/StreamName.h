// SetStreamName: what the desktop's sound settings call one playback handle's sound, a call of
// its own since the wave-out calls carry no name.
#pragma once

#include "platform/wave/mmsystem.h"

namespace wave {

// Names the sound of an open playback handle, as UTF-8; an unknown handle or a null name is
// ignored. Where the system shows no name per handle, it does nothing.
void SetStreamName(win::HWAVEOUT Handle, const char* Utf8Name);

} // namespace wave
