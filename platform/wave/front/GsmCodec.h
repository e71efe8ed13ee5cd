// TGsmCodec: GSM 06.10 in the 65-byte block layout of format tag 49, one codec state per stream.
#pragma once

#include <cstddef>
#include <cstdint>

struct gsm_state;

namespace wave {

class TGsmCodec {
public:
    static constexpr std::size_t BlockBytes = 65;
    static constexpr std::size_t BlockSamples = 320;

    TGsmCodec();
    ~TGsmCodec();
    TGsmCodec(const TGsmCodec&) = delete;
    TGsmCodec& operator=(const TGsmCodec&) = delete;

    // False when libgsm could not make its state; then the calls below do nothing.
    bool Valid() const { return FState != nullptr; }

    void Encode(const std::int16_t* Samples, std::uint8_t* Block);
    // Any 65 bytes decode: the block layout has no invalid bit patterns.
    void Decode(const std::uint8_t* Block, std::int16_t* Samples);

private:
    gsm_state* FState;
};

} // namespace wave
