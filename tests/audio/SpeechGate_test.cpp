// The speech gate on datagrams made from chosen parameters: floors, onsets, garbage and sizes.
#include "audio/SpeechGate.h"

#include "tests/support/GsmBlocks.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <random>
#include <string>
#include <vector>

namespace {

using voice::TSpeechGate;
using TVerdict = TSpeechGate::TVerdict;

const char* Name(TVerdict V) {
    return V == TVerdict::Quiet ? "Quiet" : V == TVerdict::Speech ? "Speech" : "Garbled";
}

TVerdict Judge(TSpeechGate& Gate, const std::string& Datagram) {
    return Gate.Judge(Datagram.data(), static_cast<std::int32_t>(Datagram.size()));
}

// Feeds Count datagrams of one amplitude and gives their verdicts.
std::string Feed(TSpeechGate& Gate, std::uint8_t Amplitude, int Count) {
    std::string Verdicts;
    for (int I = 0; I < Count; ++I)
        Verdicts += Name(Judge(Gate, test::GsmDatagram(Amplitude)))[0];
    return Verdicts;
}

// The amplitude codes below stand, with the writer's flat envelope, for steady floors from a
// quiet room (1, 2) through an office (8) to a loud one (16, 24); each code above 16 is 0.75 dB.
struct TFloorCase {
    const char* What;
    std::uint8_t Floor;
    std::uint8_t Onset; // a syllable that starts after the floor was learnt; 0 for none
    TVerdict OnsetVerdict;
};

class SpeechGateFloor : public testing::TestWithParam<TFloorCase> {};

TEST_P(SpeechGateFloor, SteadyFloorIsQuietOnceLearntAndAnOnsetIsSpeechAtOnce) {
    const TFloorCase& C = GetParam();
    TSpeechGate Gate;
    const std::string Learning = Feed(Gate, C.Floor, static_cast<int>(voice::SpeechFloorDatagrams));
    EXPECT_EQ(Feed(Gate, C.Floor, 200), std::string(200, 'Q')) << "learning: " << Learning;
    if (C.Onset == 0)
        return;
    EXPECT_STREQ(Name(Judge(Gate, test::GsmDatagram(C.Onset))), Name(C.OnsetVerdict));
    // A floor datagram after the syllable is quiet again: the syllable did not become the floor.
    EXPECT_STREQ(Name(Judge(Gate, test::GsmDatagram(C.Floor))), "Quiet");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SpeechGateFloor,
    testing::Values(TFloorCase{"digital silence", 0, 4, TVerdict::Speech},
                    TFloorCase{"quiet room", 1, 4, TVerdict::Speech},
                    TFloorCase{"quiet room, whisper", 2, 6, TVerdict::Speech},
                    TFloorCase{"quiet room, less than a whisper", 2, 5, TVerdict::Quiet},
                    TFloorCase{"office", 8, 20, TVerdict::Speech},
                    TFloorCase{"office, hardly louder", 8, 14, TVerdict::Quiet},
                    TFloorCase{"noisy office", 16, 28, TVerdict::Speech},
                    TFloorCase{"noisy office, 3 dB up", 16, 20, TVerdict::Quiet},
                    TFloorCase{"loud room", 24, 36, TVerdict::Speech},
                    TFloorCase{"loud room, 1.5 dB up", 24, 26, TVerdict::Quiet}),
    [](const testing::TestParamInfo<TFloorCase>& Info) {
        std::string Out;
        for (const char* P = Info.param.What; *P; ++P)
            Out += std::isalnum(static_cast<unsigned char>(*P)) ? *P : '_';
        return Out;
    });

TEST(SpeechGate, ASteadySoundLouderThanAnyRoomIsNeverLearntAway) {
    // A tone or music at -20 dBFS, or a broken microphone's full-scale noise: heard, however
    // long it lasts.
    for (const std::uint8_t Code : std::array<std::uint8_t, 3>{40, 52, 63}) {
        SCOPED_TRACE(static_cast<int>(Code));
        TSpeechGate Gate;
        EXPECT_EQ(Feed(Gate, Code, 200), std::string(200, 'S'));
    }
}

TEST(SpeechGate, ARisingFloorIsLearntWithinTheWindowAndAFallingOneAtOnce) {
    TSpeechGate Gate;
    Feed(Gate, 2, 40);
    // A noisy room starts: taken for a talker for at most the floor's window, then learnt.
    const std::string Rising = Feed(Gate, 20, 40);
    EXPECT_EQ(Rising.find_last_of('S') < voice::SpeechFloorDatagrams ||
                  Rising.find('S') == std::string::npos,
              true)
        << Rising;
    EXPECT_EQ(Rising.substr(voice::SpeechFloorDatagrams), std::string(40 - 16, 'Q'));
    EXPECT_STREQ(Name(Judge(Gate, test::GsmDatagram(32))), "Speech");
    // It stops: one quiet datagram brings the floor down, and a soft syllable is heard next.
    EXPECT_EQ(Feed(Gate, 2, 1), "Q");
    EXPECT_EQ(Feed(Gate, 8, 1), "S");
}

TEST(SpeechGate, TalkingOnAndOnStaysSpeechWithinTheListenersHangOver) {
    TSpeechGate Gate;
    Feed(Gate, 6, 30);
    // Six seconds without a pause: syllables (codes 30-42) between softer sounds (22-26).
    std::mt19937 Random(5);
    std::size_t SinceSpeech = 0, LongestGap = 0;
    for (int I = 0; I < 50; ++I) {
        const auto Code =
            static_cast<std::uint8_t>(I % 3 == 0 ? 30 + Random() % 13 : 22 + Random() % 5);
        if (Judge(Gate, test::GsmDatagram(Code)) == TVerdict::Speech)
            SinceSpeech = 0;
        else
            LongestGap = std::max(LongestGap, ++SinceSpeech);
    }
    // The listener keeps a talker's place for ten datagrams after its last Speech.
    EXPECT_LT(LongestGap, 10u);
}

TEST(SpeechGate, AnOnsetInTheLastFrameOrAResonantEnvelopeIsSpeech) {
    TSpeechGate Gate;
    Feed(Gate, 8, 30);
    // Only the datagram's last 20 ms are loud.
    const std::string Late =
        test::GsmBlock(8) + test::GsmBlock(8) +
        test::GsmBlock(std::array<std::uint8_t, 8>{8, 8, 8, 8, 30, 30, 30, 30});
    EXPECT_STREQ(Name(Judge(Gate, Late)), "Speech");
    Feed(Gate, 8, 1);
    // The same residual under a sharp resonance is a loud vowel, not the floor.
    voice::TGsmBlock Vowel = test::GsmBlockFields(8);
    for (voice::TGsmFrame& Frame : Vowel)
        Frame.Lar[0] = 60;
    EXPECT_STREQ(Name(Judge(Gate, test::GsmBlock(Vowel) + test::GsmBlock(Vowel))), "Speech");
}

TEST(SpeechGate, GarbledWhenALagIsOutsideTheEncodersAndTheFloorIsLeftBe) {
    struct TCase {
        std::uint8_t Lag;
        TVerdict Expected;
    };
    for (const TCase& C : {TCase{0, TVerdict::Garbled}, TCase{39, TVerdict::Garbled},
                           TCase{40, TVerdict::Quiet}, TCase{120, TVerdict::Quiet},
                           TCase{121, TVerdict::Garbled}, TCase{127, TVerdict::Garbled}}) {
        TSpeechGate Gate;
        Feed(Gate, 8, 20);
        // One lag of the last sub-frame of the last block.
        voice::TGsmBlock Fields = test::GsmBlockFields(8);
        Fields[1].SubFrames[3].Lag = C.Lag;
        const std::string Datagram = test::GsmDatagram(8, 2) + test::GsmBlock(Fields);
        EXPECT_STREQ(Name(Judge(Gate, Datagram)), Name(C.Expected)) << "lag " << int(C.Lag);
    }
    TSpeechGate Gate;
    Feed(Gate, 8, 20);
    const float Floor = Gate.FloorDb();
    EXPECT_STREQ(Name(Judge(Gate, std::string(195, '\xFF'))), "Garbled");
    EXPECT_STREQ(Name(Judge(Gate, std::string(195, '\0'))), "Garbled");
    EXPECT_EQ(Gate.FloorDb(), Floor);
    EXPECT_EQ(Feed(Gate, 8, 1) + Feed(Gate, 20, 1), "QS");
}

TEST(SpeechGate, WholeBlocksAreJudgedWhateverTheSize) {
    struct TCase {
        std::size_t Size;
        TVerdict Expected;
    };
    // Loud blocks after a quiet floor, then bytes of 0xFF to fill the size: a part-block of them
    // is not read.
    const std::string Loud = test::GsmDatagram(40, 40);
    for (const TCase& C :
         {TCase{0, TVerdict::Quiet}, TCase{1, TVerdict::Quiet}, TCase{64, TVerdict::Quiet},
          TCase{65, TVerdict::Speech}, TCase{66, TVerdict::Speech}, TCase{194, TVerdict::Speech},
          TCase{195, TVerdict::Speech}, TCase{2048, TVerdict::Speech}}) {
        TSpeechGate Gate;
        Feed(Gate, 4, 20);
        std::string Datagram = Loud.substr(0, C.Size / 65 * 65);
        Datagram.resize(C.Size, '\xFF');
        EXPECT_STREQ(Name(Judge(Gate, Datagram)), Name(C.Expected)) << "size " << C.Size;
    }
    TSpeechGate Gate;
    EXPECT_EQ(Gate.Judge(nullptr, 0), TVerdict::Quiet);
    EXPECT_EQ(Gate.Judge(nullptr, 195), TVerdict::Quiet);
    EXPECT_EQ(Gate.Judge(Loud.data(), -1), TVerdict::Quiet);
}

TEST(SpeechGate, AnyBytesOfAnySizeAreSafe) {
    std::mt19937 Random(17);
    TSpeechGate Gate;
    std::vector<std::uint8_t> Bytes;
    for (int I = 0; I < 3000; ++I) {
        Bytes.resize(Random() % 700);
        for (std::uint8_t& B : Bytes)
            B = static_cast<std::uint8_t>(Random() % 4 == 0 ? 0xFF : Random());
        const TVerdict V = Gate.Judge(Bytes.data(), static_cast<std::int32_t>(Bytes.size()));
        EXPECT_TRUE(V == TVerdict::Quiet || V == TVerdict::Speech || V == TVerdict::Garbled);
        if (Bytes.size() < 65) {
            EXPECT_EQ(V, TVerdict::Quiet);
        }
    }
}

} // namespace
