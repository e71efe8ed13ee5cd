// The speech gate on real speech: espeak-ng's voices, coded by libgsm, are never Garbled and no
// syllable escapes the listener's hang-over and pre-roll.
#include "audio/SpeechGate.h"

#include <gsm.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using voice::GsmBlockBytes;
using TVerdict = voice::TSpeechGate::TVerdict;

// 8000 Hz mono from espeak-ng through sox's effects; empty when either is missing.
std::vector<std::int16_t> Speak(const std::string& Voice, const std::string& Effects) {
    const std::string Command =
        "espeak-ng " + Voice +
        " --stdout 'Could somebody check the printer? Yes. No. Later.' "
        "2>/dev/null | sox -D -t wav - -t raw -r 8000 -c 1 -b 16 -e signed - pad 2 2 " +
        Effects + " 2>/dev/null";
    std::vector<std::int16_t> Samples;
    FILE* Pipe = popen(Command.c_str(), "r");
    if (Pipe == nullptr)
        return Samples;
    std::int16_t Buffer[4096];
    std::size_t Got;
    while ((Got = std::fread(Buffer, 2, 4096, Pipe)) > 0)
        Samples.insert(Samples.end(), Buffer, Buffer + Got);
    pclose(Pipe);
    return Samples;
}

TEST(SpeechGateSpeech, NeverGarbledAndNoSyllableCut) {
    if (std::system("command -v espeak-ng >/dev/null && command -v sox >/dev/null") != 0)
        GTEST_SKIP() << "needs espeak-ng and sox";
    struct TCase {
        const char* Voice;
        const char* Effects;
    };
    for (const TCase& C :
         {TCase{"-v en", ""}, TCase{"-v en+whisper", ""}, TCase{"-v en-us+f3 -s 260", "vol 0.1"},
          TCase{"-v en", "gain -l 0 gain 20"}, TCase{"-v en+whisper", "gain 20"}}) {
        SCOPED_TRACE(std::string(C.Voice) + " " + C.Effects);
        std::vector<std::int16_t> Pcm = Speak(C.Voice, C.Effects);
        ASSERT_GT(Pcm.size(), 8000u * 5);
        gsm_state* Encoder = gsm_create();
        int One = 1;
        gsm_option(Encoder, GSM_OPT_WAV49, &One);
        voice::TSpeechGate Gate;
        std::vector<bool> Said, Loud;
        for (std::size_t At = 0; At + 960 <= Pcm.size(); At += 960) {
            std::uint8_t Datagram[3 * GsmBlockBytes];
            bool Syllable = false;
            for (std::size_t B = 0; B < 3; ++B)
                for (std::size_t F = 0; F < 2; ++F) {
                    gsm_signal* Frame = Pcm.data() + At + 320 * B + 160 * F;
                    double Sum = 0;
                    for (std::size_t I = 0; I < 160; ++I)
                        Sum += static_cast<double>(Frame[I]) * Frame[I];
                    // A 20 ms frame above -45 dBFS.
                    Syllable = Syllable || Sum / 160 > 32768.0 * 32768.0 * 3.2e-5;
                    gsm_encode(Encoder, Frame, Datagram + B * GsmBlockBytes + 32 * F);
                }
            const TVerdict V = Gate.Judge(Datagram, sizeof Datagram);
            ASSERT_NE(V, TVerdict::Garbled) << "datagram " << Said.size();
            Said.push_back(V == TVerdict::Speech);
            Loud.push_back(Syllable);
        }
        gsm_destroy(Encoder);
        for (std::size_t D = 0; D < Loud.size(); ++D) {
            if (!Loud[D])
                continue;
            // Heard if Speech came within the hang-over before it or the pre-roll after it.
            const std::size_t From = D >= 10 ? D - 10 : 0;
            const std::size_t To = std::min(Said.size(), D + 5);
            EXPECT_TRUE(std::find(Said.begin() + static_cast<std::ptrdiff_t>(From),
                                  Said.begin() + static_cast<std::ptrdiff_t>(To),
                                  true) != Said.begin() + static_cast<std::ptrdiff_t>(To))
                << "syllable cut at datagram " << D;
        }
    }
}

} // namespace
