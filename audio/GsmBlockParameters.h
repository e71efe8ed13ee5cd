// The coded parameters of a 65-byte GSM 06.10 block (format tag 49) read and packed without
// decoding.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace voice {

constexpr std::size_t GsmBlockBytes = 65;
// Two 160-sample frames of four 40-sample sub-frames each.
constexpr std::size_t GsmBlockFrames = 2;
constexpr std::size_t GsmFrameSubFrames = 4;
constexpr std::size_t GsmBlockSubFrames = GsmBlockFrames * GsmFrameSubFrames;

// The long-term predictor's lag: the encoder only searches 40 to 120 samples back.
constexpr std::uint8_t GsmLeastLag = 40;
constexpr std::uint8_t GsmMostLag = 120;

// One sub-frame: the long-term predictor and the residual's pulses with their common amplitude.
struct TGsmSubFrame {
    std::uint8_t Lag = GsmLeastLag;        // Nc, 7 bits
    std::uint8_t Gain = 0;                 // bc, 2 bits
    std::uint8_t Grid = 0;                 // Mc, 2 bits
    std::uint8_t Amplitude = 0;            // xmaxc, 6 bits: the pulses' maximum on a log-like scale
    std::array<std::uint8_t, 13> Pulses{}; // xMc, 3 bits each
};

// One 160-sample frame: its spectral envelope (the log-area ratios) and its sub-frames.
struct TGsmFrame {
    std::array<std::uint8_t, 8> Lar{}; // LARc, 6 6 5 5 4 4 3 3 bits
    std::array<TGsmSubFrame, GsmFrameSubFrames> SubFrames{};
};

using TGsmBlock = std::array<TGsmFrame, GsmBlockFrames>;
using TGsmBlockBytes = std::array<std::uint8_t, GsmBlockBytes>;

// Every field of one block; any 65 bytes read, the layout has no invalid bit patterns.
TGsmBlock ReadGsmBlock(const std::uint8_t* Block);
// The fields packed into 65 bytes; bits above a field's width are dropped.
TGsmBlockBytes PackGsmBlock(const TGsmBlock& Fields);

// The xmaxc of the block's 8 sub-frames in time order, read from their own bits alone.
std::array<std::uint8_t, GsmBlockSubFrames> BlockAmplitudes(const std::uint8_t* Block);

// What tells a block's loudness and whether an encoder wrote it, without the pulses: the
// envelope of both frames and the lag, gain and amplitude of each sub-frame in time order.
struct TGsmBlockSummary {
    std::array<std::array<std::uint8_t, 8>, GsmBlockFrames> Lar{};
    std::array<std::uint8_t, GsmBlockSubFrames> Lags{};
    std::array<std::uint8_t, GsmBlockSubFrames> Gains{};
    std::array<std::uint8_t, GsmBlockSubFrames> Amplitudes{};
};
TGsmBlockSummary ReadGsmSummary(const std::uint8_t* Block);

// A block that decodes to silence and brings a disturbed decoder back: a flat spectrum, the
// least long-term gain and the least amplitude, so whatever the decoder's history holds dies
// away within a few sub-frames.
const TGsmBlockBytes& QuietGsmBlock();

} // namespace voice
