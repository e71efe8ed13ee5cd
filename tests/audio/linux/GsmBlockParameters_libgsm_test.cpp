// The block reader and the quiet block against libgsm itself.
#include "audio/GsmBlockParameters.h"

#include <gsm.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

namespace {

using voice::GsmBlockBytes;

struct TGsmFree {
    void operator()(gsm_state* State) const { gsm_destroy(State); }
};
using TGsm = std::unique_ptr<gsm_state, TGsmFree>;

TGsm MakeGsm(bool Wav49) {
    TGsm State(gsm_create());
    int One = Wav49 ? 1 : 0;
    gsm_option(State.get(), GSM_OPT_WAV49, &One);
    return State;
}

// Sounds that reach every code of every field: silence, noise from far below to beyond full
// scale, tones low and high, steps and clicks, so both quiet and clipped blocks are read.
std::vector<gsm_signal> Sounds() {
    std::vector<gsm_signal> Pcm;
    std::mt19937 Random(7);
    std::normal_distribution<double> Normal;
    auto Add = [&](std::size_t Samples, auto Sample) {
        for (std::size_t I = 0; I < Samples; ++I)
            Pcm.push_back(static_cast<gsm_signal>(std::clamp(Sample(I), -32768.0, 32767.0)));
    };
    Add(960, [](std::size_t) { return 0.0; });
    for (double Level : {3.0, 30.0, 300.0, 3000.0, 30000.0, 90000.0})
        Add(1600, [&](std::size_t) { return Level * Normal(Random); });
    for (double Hz : {100.0, 400.0, 1700.0, 3900.0})
        for (double Level : {50.0, 5000.0, 40000.0})
            Add(960, [&](std::size_t I) {
                return Level * std::sin(2 * std::numbers::pi * Hz * static_cast<double>(I) / 8000);
            });
    Add(3200, [&](std::size_t I) {
        const double Burst = (I / 400) % 2 == 0 ? 20000.0 : 10.0;
        return Burst * std::sin(0.3 * static_cast<double>(I)) + 40 * Normal(Random);
    });
    Add(640,
        [](std::size_t I) { return I % 97 == 0 ? 32767.0 : ((I / 13) % 2 == 0 ? 0.0 : -32768.0); });
    Pcm.resize(Pcm.size() / 320 * 320);
    return Pcm;
}

TEST(GsmBlockParametersLibgsm, ReaderMatchesLibgsmForEveryBlock) {
    const std::vector<gsm_signal> Pcm = Sounds();
    TGsm Plain = MakeGsm(false);
    TGsm Wav49 = MakeGsm(true);
    TGsm Exploder = MakeGsm(false);
    std::vector<int> Seen(64, 0);
    for (std::size_t At = 0; At < Pcm.size(); At += 320) {
        gsm_signal In[320];
        std::copy_n(Pcm.begin() + static_cast<std::ptrdiff_t>(At), 320, In);
        gsm_byte Block[GsmBlockBytes];
        gsm_encode(Wav49.get(), In, Block);
        gsm_encode(Wav49.get(), In + 160, Block + 32);
        const voice::TGsmBlock Fields = voice::ReadGsmBlock(Block);
        const auto Amplitudes = voice::BlockAmplitudes(Block);
        const voice::TGsmBlockSummary Summary = voice::ReadGsmSummary(Block);
        for (std::size_t F = 0; F < 2; ++F) {
            gsm_frame Frame;
            gsm_encode(Plain.get(), In + 160 * F, Frame);
            gsm_signal Exploded[76];
            ASSERT_EQ(gsm_explode(Exploder.get(), Frame, Exploded), 0);
            const voice::TGsmFrame& Read = Fields[F];
            SCOPED_TRACE(testing::Message() << "block " << At / 320 << " frame " << F);
            for (std::size_t I = 0; I < 8; ++I)
                EXPECT_EQ(Read.Lar[I], Exploded[I]) << "LARc " << I;
            EXPECT_EQ(Summary.Lar[F], Read.Lar);
            for (std::size_t S = 0; S < 4; ++S) {
                const gsm_signal* Sub = Exploded + 8 + 17 * S;
                const voice::TGsmSubFrame& R = Read.SubFrames[S];
                EXPECT_EQ(R.Lag, Sub[0]) << "Nc " << S;
                EXPECT_EQ(R.Gain, Sub[1]) << "bc " << S;
                EXPECT_EQ(R.Grid, Sub[2]) << "Mc " << S;
                EXPECT_EQ(R.Amplitude, Sub[3]) << "xmaxc " << S;
                EXPECT_EQ(Amplitudes[4 * F + S], Sub[3]) << "BlockAmplitudes " << S;
                EXPECT_EQ(Summary.Lags[4 * F + S], Sub[0]) << "summary Nc " << S;
                EXPECT_EQ(Summary.Gains[4 * F + S], Sub[1]) << "summary bc " << S;
                EXPECT_EQ(Summary.Amplitudes[4 * F + S], Sub[3]) << "summary xmaxc " << S;
                for (std::size_t P = 0; P < 13; ++P)
                    EXPECT_EQ(R.Pulses[P], Sub[4 + P]) << "xMc " << S << "," << P;
                ++Seen[static_cast<std::size_t>(Sub[3])];
            }
        }
        // What was read packs back into the very bytes libgsm wrote.
        const voice::TGsmBlockBytes Packed = voice::PackGsmBlock(Fields);
        EXPECT_TRUE(std::equal(Packed.begin(), Packed.end(), Block)) << "block " << At / 320;
    }
    // The sounds reached quiet, middle and loud codes, not one corner of the scale.
    EXPECT_GT(Seen[0] + Seen[1], 0);
    EXPECT_GT(std::count_if(Seen.begin() + 16, Seen.begin() + 40, [](int N) { return N > 0; }), 10);
    EXPECT_GT(std::count_if(Seen.begin() + 48, Seen.end(), [](int N) { return N > 0; }), 3);
}

double Peak(const gsm_signal* Samples, std::size_t Count) {
    int Most = 0;
    for (std::size_t I = 0; I < Count; ++I)
        Most = std::max(Most, std::abs(static_cast<int>(Samples[I])));
    return Most;
}

TEST(GsmBlockParametersLibgsm, QuietBlockDecodesToSilenceAndCalmsASaturatedDecoder) {
    TGsm Decoder = MakeGsm(true);
    gsm_byte Bytes[GsmBlockBytes];
    gsm_signal Out[160];
    auto DecodeBlock = [&](const std::uint8_t* Block) {
        std::copy_n(Block, GsmBlockBytes, Bytes);
        double Most = 0;
        for (int Half = 0; Half < 2; ++Half) {
            EXPECT_EQ(gsm_decode(Decoder.get(), Bytes + 33 * Half, Out), 0);
            Most = std::max(Most, Peak(Out, 160));
        }
        return Most;
    };
    const voice::TGsmBlockBytes& Quiet = voice::QuietGsmBlock();
    for (int I = 0; I < 4; ++I)
        EXPECT_LE(DecodeBlock(Quiet.data()), 8) << "fresh decoder, block " << I;

    // Every field at its top code drives the decoder to full scale...
    std::uint8_t Ones[GsmBlockBytes];
    std::fill_n(Ones, GsmBlockBytes, 0xFF);
    double Loudest = 0;
    for (int I = 0; I < 3; ++I)
        Loudest = std::max(Loudest, DecodeBlock(Ones));
    EXPECT_GT(Loudest, 30000);
    // ...and the quiet block brings it back to silence within one block.
    DecodeBlock(Quiet.data());
    EXPECT_LE(DecodeBlock(Quiet.data()), 8);
}

} // namespace
