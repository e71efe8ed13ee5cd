#include "audio/SpeechGate.h"

#include "audio/GsmBlockParameters.h"

#include <algorithm>
#include <cmath>

namespace voice {

namespace {

// The middle of the span of residual maxima that each amplitude code stands for: codes 0-15
// step by 32, the rest by eighths of an octave.
float AmplitudeOf(unsigned Code) {
    if (Code < 16)
        return 32.0f * static_cast<float>(Code) + 16.0f;
    const unsigned Exponent = (Code >> 3) - 1;
    const unsigned Mantissa = Code & 7;
    return static_cast<float>((2 * Mantissa + 17) << (Exponent + 4));
}

// The share of a frame's power left in its residual by one reflection coefficient, 1 - k^2,
// for every code of that coefficient: the code gives the log-area ratio, the ratio k.
float ResidualShare(std::size_t Coefficient, unsigned Code) {
    static constexpr float A[8] = {20.0f, 20.0f, 20.0f, 20.0f, 13.637f, 15.0f, 8.334f, 8.824f};
    static constexpr float B[8] = {0.0f, 0.0f, 4.0f, -5.0f, 0.184f, -3.5f, -0.666f, -2.235f};
    static constexpr int Least[8] = {-32, -32, -16, -16, -8, -8, -4, -4};
    const float Lar =
        (static_cast<float>(static_cast<int>(Code) + Least[Coefficient]) - B[Coefficient]) /
        A[Coefficient];
    const float Size = std::fabs(Lar);
    float K = Size;
    if (Size >= 1.225f)
        K = (Size + 6.375f) / 8.0f;
    else if (Size >= 0.675f)
        K = (Size + 0.675f) / 2.0f;
    K = std::min(K, 0.999f);
    return 1.0f - K * K;
}

struct TTables {
    std::array<float, 64> Power;                   // amplitude squared, per code
    std::array<std::array<float, 64>, 8> Residual; // 1 - k^2, per coefficient and code
};

const TTables& Tables() {
    static const TTables Made = [] {
        TTables T{};
        for (unsigned Code = 0; Code < 64; ++Code) {
            const float Amplitude = AmplitudeOf(Code);
            T.Power[Code] = Amplitude * Amplitude;
            for (std::size_t I = 0; I < 8; ++I)
                T.Residual[I][Code] = ResidualShare(I, Code);
        }
        return T;
    }();
    return Made;
}

// A flat envelope has no gain; the sharpest one an encoder writes for a pure tone about 60 dB.
constexpr float MostEnvelopeGain = 1e6f;

} // namespace

TGsmFramePowers GsmFramePowers(const TGsmBlockSummary& Block) {
    const TTables& T = Tables();
    TGsmFramePowers Powers;
    for (std::size_t F = 0; F < GsmBlockFrames; ++F) {
        float Share = 1;
        for (std::size_t I = 0; I < Block.Lar[F].size(); ++I)
            Share *= T.Residual[I][Block.Lar[F][I]];
        const float Gain = std::min(1.0f / Share, MostEnvelopeGain);
        float Residual = 0;
        for (std::size_t S = 0; S < GsmFrameSubFrames; ++S)
            Residual += T.Power[Block.Amplitudes[F * GsmFrameSubFrames + S]];
        Powers[F] = Residual * Gain / static_cast<float>(GsmFrameSubFrames);
    }
    return Powers;
}

bool GsmBlockGarbled(const TGsmBlockSummary& Block) {
    return std::any_of(Block.Lags.begin(), Block.Lags.end(),
                       [](std::uint8_t Lag) { return Lag < GsmLeastLag || Lag > GsmMostLag; });
}

std::array<float, SpeechFloorDatagrams> TSpeechGate::Filled() {
    std::array<float, SpeechFloorDatagrams> Recent;
    Recent.fill(std::pow(10.0f, SpeechLeastFloorDb / 10.0f));
    return Recent;
}

float TSpeechGate::FloorDb() const {
    const float Least = *std::min_element(FRecent.begin(), FRecent.end());
    return std::clamp(10.0f * std::log10(Least), SpeechLeastFloorDb, SpeechMostFloorDb);
}

TSpeechGate::TVerdict TSpeechGate::Judge(const void* Data, std::int32_t Size) {
    if (Data == nullptr || Size < static_cast<std::int32_t>(GsmBlockBytes))
        return TVerdict::Quiet;
    const auto* Bytes = static_cast<const std::uint8_t*>(Data);
    const std::size_t Blocks = static_cast<std::size_t>(Size) / GsmBlockBytes;
    float Sum = 0;
    float Loudest = 0;
    for (std::size_t B = 0; B < Blocks; ++B) {
        const TGsmBlockSummary Block = ReadGsmSummary(Bytes + B * GsmBlockBytes);
        if (GsmBlockGarbled(Block))
            return TVerdict::Garbled;
        for (float Power : GsmFramePowers(Block)) {
            Sum += Power;
            Loudest = std::max(Loudest, Power);
        }
    }
    FLastLevelDb = 10.0f * std::log10(Loudest);
    // Judged against the floor before this datagram joins it, so an onset is not its own floor.
    const bool Loud = FLastLevelDb > FloorDb() + SpeechAboveFloorDb;
    FRecent[FNext] = Sum / static_cast<float>(Blocks * GsmBlockFrames);
    FNext = (FNext + 1) % FRecent.size();
    return Loud ? TVerdict::Speech : TVerdict::Quiet;
}

} // namespace voice
