#include "audio/GsmBlockParameters.h"

namespace voice {

namespace {

// Both frames are one bit stream, least significant bit first: 260 bits each, the first
// frame ending in the low half of byte 32 and the second starting in its high half.
constexpr std::size_t FrameBits = 260;
constexpr std::size_t LarBits = 36;
constexpr std::size_t SubFrameBits = 56;
constexpr std::size_t AmplitudeOffset = 7 + 2 + 2; // after the lag, the gain and the grid
constexpr std::array<std::uint8_t, 8> LarWidths{6, 6, 5, 5, 4, 4, 3, 3};

class TBitReader {
public:
    TBitReader(const std::uint8_t* Bytes, std::size_t Bit) : FBytes(Bytes), FBit(Bit) {}

    // No field is wider than 7 bits, so one spans two bytes at most.
    std::uint8_t Take(std::size_t Width) {
        const std::size_t Byte = FBit / 8;
        unsigned Window = FBytes[Byte];
        if (Byte + 1 < GsmBlockBytes)
            Window |= static_cast<unsigned>(FBytes[Byte + 1]) << 8;
        const unsigned Value = (Window >> (FBit % 8)) & ((1u << Width) - 1);
        FBit += Width;
        return static_cast<std::uint8_t>(Value);
    }

    void Skip(std::size_t Bits) { FBit += Bits; }

private:
    const std::uint8_t* FBytes;
    std::size_t FBit;
};

class TBitWriter {
public:
    explicit TBitWriter(TGsmBlockBytes& Bytes) : FBytes(Bytes) { FBytes.fill(0); }

    void Put(unsigned Value, std::size_t Width) {
        for (std::size_t I = 0; I < Width; ++I, ++FBit)
            FBytes[FBit / 8] |= static_cast<std::uint8_t>(((Value >> I) & 1u) << (FBit % 8));
    }

private:
    TGsmBlockBytes& FBytes;
    std::size_t FBit = 0;
};

} // namespace

TGsmBlock ReadGsmBlock(const std::uint8_t* Block) {
    TGsmBlock Fields;
    TBitReader Bits(Block, 0);
    for (TGsmFrame& Frame : Fields) {
        for (std::size_t I = 0; I < Frame.Lar.size(); ++I)
            Frame.Lar[I] = Bits.Take(LarWidths[I]);
        for (TGsmSubFrame& Sub : Frame.SubFrames) {
            Sub.Lag = Bits.Take(7);
            Sub.Gain = Bits.Take(2);
            Sub.Grid = Bits.Take(2);
            Sub.Amplitude = Bits.Take(6);
            for (std::uint8_t& Pulse : Sub.Pulses)
                Pulse = Bits.Take(3);
        }
    }
    return Fields;
}

TGsmBlockBytes PackGsmBlock(const TGsmBlock& Fields) {
    TGsmBlockBytes Block;
    TBitWriter Bits(Block);
    for (const TGsmFrame& Frame : Fields) {
        for (std::size_t I = 0; I < Frame.Lar.size(); ++I)
            Bits.Put(Frame.Lar[I], LarWidths[I]);
        for (const TGsmSubFrame& Sub : Frame.SubFrames) {
            Bits.Put(Sub.Lag, 7);
            Bits.Put(Sub.Gain, 2);
            Bits.Put(Sub.Grid, 2);
            Bits.Put(Sub.Amplitude, 6);
            for (std::uint8_t Pulse : Sub.Pulses)
                Bits.Put(Pulse, 3);
        }
    }
    return Block;
}

std::array<std::uint8_t, GsmBlockSubFrames> BlockAmplitudes(const std::uint8_t* Block) {
    std::array<std::uint8_t, GsmBlockSubFrames> Amplitudes;
    for (std::size_t I = 0; I < GsmBlockSubFrames; ++I) {
        const std::size_t Frame = I / GsmFrameSubFrames;
        const std::size_t Sub = I % GsmFrameSubFrames;
        Amplitudes[I] =
            TBitReader(Block, Frame * FrameBits + LarBits + Sub * SubFrameBits + AmplitudeOffset)
                .Take(6);
    }
    return Amplitudes;
}

TGsmBlockSummary ReadGsmSummary(const std::uint8_t* Block) {
    TGsmBlockSummary Summary;
    TBitReader Bits(Block, 0);
    for (std::size_t F = 0; F < GsmBlockFrames; ++F) {
        for (std::size_t I = 0; I < LarWidths.size(); ++I)
            Summary.Lar[F][I] = Bits.Take(LarWidths[I]);
        for (std::size_t S = 0; S < GsmFrameSubFrames; ++S) {
            const std::size_t At = F * GsmFrameSubFrames + S;
            Summary.Lags[At] = Bits.Take(7);
            Summary.Gains[At] = Bits.Take(2);
            Bits.Skip(2);
            Summary.Amplitudes[At] = Bits.Take(6);
            Bits.Skip(13 * 3);
        }
    }
    return Summary;
}

const TGsmBlockBytes& QuietGsmBlock() {
    static const TGsmBlockBytes Block = [] {
        TGsmFrame Frame;
        // The codes of a log-area ratio of zero, a flat spectrum: the short-term synthesis
        // filter then keeps nothing of its past.
        Frame.Lar = {32, 32, 20, 11, 8, 4, 3, 2};
        for (TGsmSubFrame& Sub : Frame.SubFrames) {
            Sub.Lag = GsmLeastLag;
            Sub.Gain = 0; // a tenth of the past each sub-frame
            Sub.Amplitude = 0;
            for (std::size_t I = 0; I < Sub.Pulses.size(); ++I)
                Sub.Pulses[I] = I % 2 == 0 ? 4 : 3; // the two smallest, +1 and -1
        }
        return PackGsmBlock({Frame, Frame});
    }();
    return Block;
}

} // namespace voice
