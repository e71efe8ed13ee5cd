// GSM 06.10 blocks (format tag 49) made from chosen parameters, for tests that need no codec.
#pragma once

#include "audio/GsmBlockParameters.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace test {

// The bytes that carry a block's tags: both lie in the first sub-frame's pulses, away from
// every amplitude, lag and gain, so a tagged block is as valid and as loud as an untagged one.
constexpr std::size_t GsmSenderTagByte = 8;
constexpr std::size_t GsmNumberTagByte = 9;

// The fields of a plausible block: a flat spectrum, a lag inside the encoder's range, a low
// long-term gain and varied pulses, with every sub-frame at the given amplitude code (0-63).
voice::TGsmBlock GsmBlockFields(std::uint8_t Amplitude);

// A valid 65-byte block whose 8 sub-frames all carry Amplitude as their xmaxc, tagged with a
// sender and a number that the tag bytes give back.
std::string GsmBlock(std::uint8_t Amplitude, std::uint8_t Sender = 0, std::uint8_t Number = 0);
// The same with each sub-frame's amplitude given, in time order.
std::string GsmBlock(const std::array<std::uint8_t, voice::GsmBlockSubFrames>& Amplitudes,
                     std::uint8_t Sender = 0, std::uint8_t Number = 0);
// Any fields, packed.
std::string GsmBlock(const voice::TGsmBlock& Fields);

// A station's datagram: Blocks blocks (three in 120 ms) of the same amplitude and tags.
std::string GsmDatagram(std::uint8_t Amplitude, std::size_t Blocks = 3, std::uint8_t Sender = 0,
                        std::uint8_t Number = 0);

std::uint8_t GsmSenderTag(const std::string& Block);
std::uint8_t GsmNumberTag(const std::string& Block);

} // namespace test
