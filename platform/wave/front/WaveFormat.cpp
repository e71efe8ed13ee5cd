#include "platform/wave/front/WaveFormat.h"

#include <cstdint>
#include <cstring>

namespace wave {

win::MMRESULT ReadFormat(const win::WAVEFORMATEX* Format, bool Mapped, TStreamFormat& Out) {
    if (Format == nullptr)
        return win::MMSYSERR_INVALPARAM;
    const win::WAVEFORMATEX& F = *Format;
    TStreamFormat S;
    switch (F.wFormatTag) {
    case win::WAVE_FORMAT_GSM610: {
        if (!Mapped || F.cbSize < 2)
            return win::WAVERR_BADFORMAT;
        // The extra bytes follow the header directly: samples per block.
        std::uint16_t SamplesPerBlock = 0;
        std::memcpy(&SamplesPerBlock, reinterpret_cast<const std::uint8_t*>(Format) + sizeof F, 2);
        if (F.nChannels != 1 || F.nSamplesPerSec != 8000 || F.nBlockAlign != 65 ||
            F.nAvgBytesPerSec != 1625 || SamplesPerBlock != 320)
            return win::WAVERR_BADFORMAT;
        S.Gsm = true;
        S.Unit = 65;
        break;
    }
    case win::WAVE_FORMAT_PCM: {
        if (F.nChannels < 1 || F.nChannels > 2 || (F.wBitsPerSample != 8 && F.wBitsPerSample != 16))
            return win::WAVERR_BADFORMAT;
        if (F.nSamplesPerSec < 4000 || F.nSamplesPerSec > 192000)
            return win::WAVERR_BADFORMAT;
        const unsigned Align = F.nChannels * F.wBitsPerSample / 8u;
        if (F.nBlockAlign != Align || F.nAvgBytesPerSec != F.nSamplesPerSec * Align)
            return win::WAVERR_BADFORMAT;
        S.Channels = F.nChannels;
        S.Rate = F.nSamplesPerSec;
        S.BitsPerSample = F.wBitsPerSample;
        S.Unit = Align;
        break;
    }
    default:
        return win::WAVERR_BADFORMAT;
    }
    Out = S;
    return win::MMSYSERR_NOERROR;
}

} // namespace wave
