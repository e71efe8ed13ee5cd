// Test signals and comparisons for the wave layer: a voice-like signal, speech from espeak-ng,
// correlation.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace test {

// A vowel-like signal: harmonics of a gliding pitch under two formants,
// syllables of 200 ms. GSM codes it about as well as speech.
inline std::vector<std::int16_t> VoiceLike(std::size_t Samples, double Level = 8000) {
    std::vector<std::int16_t> Out(Samples);
    double Phase = 0;
    for (std::size_t N = 0; N < Samples; ++N) {
        const double T = static_cast<double>(N) / 8000.0;
        const double Pitch = 110 + 30 * std::sin(2 * M_PI * 0.7 * T);
        Phase += 2 * M_PI * Pitch / 8000.0;
        double V = 0;
        for (int H = 1; H * Pitch < 3500; ++H) {
            const double F = H * Pitch;
            const double Formants = 1.0 / (1 + std::pow((F - 700) / 200, 2)) +
                                    0.5 / (1 + std::pow((F - 1200) / 300, 2)) + 0.05;
            V += Formants * std::sin(H * Phase);
        }
        const double Syllable = 0.5 - 0.5 * std::cos(2 * M_PI * T / 0.2);
        Out[N] = static_cast<std::int16_t>(
            std::lround(std::clamp(Level * Syllable * V, -32000.0, 32000.0)));
    }
    return Out;
}

// Speech at 8000 Hz mono from espeak-ng and sox; empty when they are missing.
inline std::vector<std::int16_t> Speech(const std::string& Dir, const std::string& Text) {
    const std::string Wav = Dir + "/speech.wav", Raw = Dir + "/speech8k.raw";
    const std::string Cmd = "espeak-ng -w '" + Wav + "' '" + Text + "' >/dev/null 2>&1 && sox '" +
                            Wav + "' -r 8000 -c 1 -b 16 -e signed -t raw '" + Raw +
                            "' >/dev/null 2>&1";
    if (std::system(Cmd.c_str()) != 0)
        return {};
    std::vector<std::int16_t> Out;
    if (FILE* F = std::fopen(Raw.c_str(), "rb")) {
        std::int16_t S;
        while (std::fread(&S, 2, 1, F) == 1)
            Out.push_back(S);
        std::fclose(F);
    }
    return Out;
}

} // namespace test
