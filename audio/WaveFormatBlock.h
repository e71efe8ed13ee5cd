// TWaveFormatBlock: a WAVEFORMATEX header and its extra bytes in one 129-byte block, as the wave
// devices read it.
#pragma once

#include "platform/wave/mmsystem.h"

#include <bit>
#include <cstdint>

static_assert(std::endian::native == std::endian::little,
              "the format block and the wire formats are little-endian");

#pragma pack(push, 1)
struct TWaveFormatBlock {
    win::WAVEFORMATEX Header;
    std::uint8_t Extra[129 - sizeof(win::WAVEFORMATEX)];
};
#pragma pack(pop)
static_assert(sizeof(TWaveFormatBlock) == 129);

// GSM 06.10 at 8000 Hz mono: 65-byte blocks of 320 samples, 1625 bytes a second.
inline TWaveFormatBlock VoiceFormat() {
    TWaveFormatBlock Block{};
    Block.Header.wFormatTag = win::WAVE_FORMAT_GSM610;
    Block.Header.nChannels = 1;
    Block.Header.nSamplesPerSec = 8000;
    Block.Header.nAvgBytesPerSec = 1625;
    Block.Header.nBlockAlign = 65;
    Block.Header.wBitsPerSample = 0;
    Block.Header.cbSize = 2;
    Block.Extra[0] = 0x40; // 320 samples per block
    Block.Extra[1] = 0x01;
    return Block;
}

// Plain PCM: the block alignment and the byte rate follow from the rest.
inline TWaveFormatBlock PcmFormat(win::WORD Channels, win::DWORD Rate, win::WORD Bits) {
    TWaveFormatBlock Block{};
    Block.Header.wFormatTag = win::WAVE_FORMAT_PCM;
    Block.Header.nChannels = Channels;
    Block.Header.nSamplesPerSec = Rate;
    Block.Header.wBitsPerSample = Bits;
    Block.Header.nBlockAlign = static_cast<win::WORD>(Channels * Bits / 8);
    Block.Header.nAvgBytesPerSec = Rate * Block.Header.nBlockAlign;
    return Block;
}
