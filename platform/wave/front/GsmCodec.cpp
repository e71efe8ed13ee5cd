#include "platform/wave/front/GsmCodec.h"

#include <gsm.h>

#include <algorithm>

namespace wave {

TGsmCodec::TGsmCodec() : FState(gsm_create()) {
    if (FState == nullptr)
        return;
    // WAV49 packs two frames into 65 bytes, 32.5 bytes each; libgsm alternates
    // between the two halves itself, so every block must be coded with exactly
    // two calls on the same state.
    int One = 1;
    gsm_option(FState, GSM_OPT_WAV49, &One);
}

TGsmCodec::~TGsmCodec() {
    if (FState != nullptr)
        gsm_destroy(FState);
}

void TGsmCodec::Encode(const std::int16_t* Samples, std::uint8_t* Block) {
    if (FState == nullptr)
        return;
    gsm_signal Frame[160];
    // The first frame writes 32 bytes and keeps its last half byte for the
    // second, which writes 33 bytes starting at offset 32.
    std::copy_n(Samples, 160, Frame);
    gsm_encode(FState, Frame, Block);
    std::copy_n(Samples + 160, 160, Frame);
    gsm_encode(FState, Frame, Block + 32);
}

void TGsmCodec::Decode(const std::uint8_t* Block, std::int16_t* Samples) {
    if (FState == nullptr)
        return;
    // Decoding reads the shared byte with the first frame: 33 bytes from 0,
    // then 32 from 33. libgsm takes non-const pointers but only reads them.
    gsm_byte Bytes[BlockBytes];
    std::copy_n(Block, BlockBytes, Bytes);
    gsm_signal Frame[160];
    gsm_decode(FState, Bytes, Frame);
    std::copy_n(Frame, 160, Samples);
    gsm_decode(FState, Bytes + 33, Frame);
    std::copy_n(Frame, 160, Samples + 160);
}

} // namespace wave
