/*
 * Finds the shift at which a reference best matches a signal, and how well. Both are padded with
 * zeros and transformed by Fft; the product of one spectrum with the conjugate of the other,
 * transformed back, holds the raw sums for all lags at once. Prefix sums of the squared signal
 * then give the energy under each lag, which scales the sums. Empty or silent input, or no usable
 * lag, returns a default TCorrelation.
 */
#include "tests/support/Correlation.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <utility>

namespace test {
namespace {

using TSpectrum = std::vector<std::complex<double>>;

// In-place radix-2 FFT; Data.size() is a power of two.
void Fft(TSpectrum& Data, bool Inverse) {
    const std::size_t N = Data.size();
    for (std::size_t I = 1, J = 0; I < N; ++I) {
        std::size_t Bit = N >> 1;
        for (; (J & Bit) != 0; Bit >>= 1)
            J ^= Bit;
        J ^= Bit;
        if (I < J)
            std::swap(Data[I], Data[J]);
    }
    for (std::size_t Len = 2; Len <= N; Len <<= 1) {
        const double Angle = (Inverse ? 2 : -2) * std::numbers::pi / static_cast<double>(Len);
        const std::complex<double> Step(std::cos(Angle), std::sin(Angle));
        for (std::size_t At = 0; At < N; At += Len) {
            std::complex<double> W(1);
            for (std::size_t K = 0; K < Len / 2; ++K) {
                const auto Even = Data[At + K];
                const auto Odd = Data[At + K + Len / 2] * W;
                Data[At + K] = Even + Odd;
                Data[At + K + Len / 2] = Even - Odd;
                W *= Step;
            }
        }
    }
    if (Inverse)
        for (auto& X : Data)
            X /= static_cast<double>(N);
}

} // namespace

TCorrelation Correlate(const std::vector<std::int16_t>& Signal,
                       const std::vector<std::int16_t>& Reference, long MinLag, long MaxLag) {
    TCorrelation Best;
    const long S = static_cast<long>(Signal.size());
    const long R = static_cast<long>(Reference.size());
    if (S == 0 || R == 0 || MinLag > MaxLag)
        return Best;

    // With N at least S + R the lags cannot wrap onto each other: for S = 5 and R = 3, N is 8, lag
    // -2 sits in slot 6 and lag 4 in slot 4.
    std::size_t N = 1;
    while (N < Signal.size() + Reference.size())
        N <<= 1;
    TSpectrum A(N), B(N);
    for (long I = 0; I < S; ++I)
        A[static_cast<std::size_t>(I)] = Signal[static_cast<std::size_t>(I)];
    for (long I = 0; I < R; ++I)
        B[static_cast<std::size_t>(I)] = Reference[static_cast<std::size_t>(I)];
    Fft(A, false);
    Fft(B, false);
    for (std::size_t K = 0; K < N; ++K)
        A[K] *= std::conj(B[K]);
    Fft(A, true); // A[Lag mod N] = sum of Signal[Lag + I] * Reference[I]

    std::vector<double> Energy(Signal.size() + 1, 0.0); // prefix sums of Signal squared
    for (long I = 0; I < S; ++I) {
        const double X = Signal[static_cast<std::size_t>(I)];
        Energy[static_cast<std::size_t>(I + 1)] = Energy[static_cast<std::size_t>(I)] + X * X;
    }
    double RefEnergy = 0;
    for (const auto X : Reference)
        RefEnergy += double(X) * X;
    if (RefEnergy <= 0)
        return Best;

    bool Found = false;
    // The range is cut to lags where at least one sample overlaps.
    for (long Lag = std::max(MinLag, 1 - R); Lag <= std::min(MaxLag, S - 1); ++Lag) {
        const long From = std::max(Lag, 0L), To = std::min(Lag + R, S);
        const double Window =
            Energy[static_cast<std::size_t>(To)] - Energy[static_cast<std::size_t>(From)];
        // An overlap with less energy than 1 per reference sample is passed over, which also keeps
        // zero out of the division.
        if (Window < static_cast<double>(R))
            continue;
        const std::size_t Slot =
            static_cast<std::size_t>(Lag < 0 ? Lag + static_cast<long>(N) : Lag);
        // The whole reference's energy is used even for a partial overlap, so a match cut off at
        // an edge scores lower.
        const double Value = A[Slot].real() / std::sqrt(Window * RefEnergy);
        // Found lets a negative first value in, and the strict comparison keeps the smallest lag
        // on a tie.
        if (!Found || Value > Best.Value) {
            Best = {Value, Lag};
            Found = true;
        }
    }
    return Best;
}

} // namespace test
