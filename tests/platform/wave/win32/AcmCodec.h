// GSM 6.10 through the audio compression manager, for tests that make or check coded sound.
#pragma once

#include <cstdint>
#include <vector>

namespace test {

// 8000 Hz mono PCM into 65-byte blocks, whole blocks only.
std::vector<char> AcmEncodeGsm(const std::vector<std::int16_t>& Pcm);
std::vector<std::int16_t> AcmDecodeGsm(const std::vector<char>& Gsm);

} // namespace test
