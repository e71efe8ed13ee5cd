// The stream formats that the front takes, read and checked from a WAVEFORMATEX.
#pragma once

#include "platform/wave/mmsystem.h"

#include <cstddef>

namespace wave {

struct TStreamFormat {
    bool Gsm = false; // tag 49: the layer codes it, the device runs 8000 Hz mono 16-bit
    unsigned Channels = 1;
    unsigned Rate = 8000;
    unsigned BitsPerSample = 16; // of the device's PCM
    std::size_t Unit = 2;        // bytes of one whole unit in the application's buffers
};

// Mapped: opened through the wave mapper, which alone codes GSM. Answers
// MMSYSERR_NOERROR, MMSYSERR_INVALPARAM (no format) or WAVERR_BADFORMAT.
win::MMRESULT ReadFormat(const win::WAVEFORMATEX* Format, bool Mapped, TStreamFormat& Out);

} // namespace wave
