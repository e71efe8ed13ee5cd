// TSpeechGate: whether a sender's datagram carries speech, silence or garbage, from its GSM
// parameters alone, against a noise floor that the gate learns for that sender.
#pragma once

#include "audio/GsmBlockParameters.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace voice {

// Sliding minimum window: the floor is the quietest datagram of the last 16 (1.92 s), so a room
// that grows noisy is learnt within two seconds, a quieter one at once, and a talker raises it
// only by talking two seconds without a breath.
constexpr std::size_t SpeechFloorDatagrams = 16;

// A datagram whose loudest 20 ms frame is this many decibels above the floor is speech: a steady
// floor's loudest frame stays within 5 dB of it (white and pink noise, a hum), and a syllable
// 15 dB above the noise is well past it.
constexpr float SpeechAboveFloorDb = 8.0f;

// The floor never goes below a quiet room's, white noise at about -65 dBFS: a real microphone
// is never digitally silent, so a sender coming out of digital silence or a near-silent room
// starts no talker, while a whisper in a quiet room is still far above it.
constexpr float SpeechLeastFloorDb = 30.0f;

// Nor above a noisy office's, white noise at about -40 dBFS: a floor is quiet by nature, and a
// steady sound louder than that (a tone, music, a talker who never draws breath) is heard, not
// learnt away.
constexpr float SpeechMostFloorDb = 55.0f;

class TSpeechGate {
public:
    enum class TVerdict { Quiet, Speech, Garbled };

    // One datagram of whole 65-byte blocks; a part-block at its end is ignored, and one without a
    // whole block is Quiet. Garbled when a block holds what no encoder writes (a long-term lag
    // outside the 40-120 samples that an encoder searches); such a datagram leaves the floor be.
    TVerdict Judge(const void* Data, std::int32_t Size);

    // The learnt floor, in decibels on the gate's own scale (for tests and measurements).
    float FloorDb() const;
    // The level of the last datagram judged, its loudest frame, on the same scale.
    float LastLevelDb() const { return FLastLevelDb; }

private:
    // Powers of the last datagrams, the newest at FNext - 1; all start at the least floor.
    std::array<float, SpeechFloorDatagrams> FRecent = Filled();
    std::size_t FNext = 0;
    float FLastLevelDb = 0;

    static std::array<float, SpeechFloorDatagrams> Filled();
};

// The power of each 20 ms frame of a block as the decoder would make it: the amplitudes of the
// residual in its sub-frames raised by the gain of the frame's spectral envelope.
using TGsmFramePowers = std::array<float, GsmBlockFrames>;
TGsmFramePowers GsmFramePowers(const TGsmBlockSummary& Block);
// A block that no encoder writes.
bool GsmBlockGarbled(const TGsmBlockSummary& Block);

} // namespace voice
