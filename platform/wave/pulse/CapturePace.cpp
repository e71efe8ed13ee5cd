/*
 * Predicts when frames will arrive: Read keeps the earliest stream start told since the last fill,
 * Filled moves it into a ring of 16, and Due adds frame time to the earliest one kept.
 */
#include "platform/wave/pulse/CapturePace.h"

#include <algorithm>

namespace wave::pulse {

void TCapturePace::Restart() {
    FFrames = 0;
    FSinceFilled.reset();
    FKept = FNext = 0;
}

void TCapturePace::Read(std::uint64_t Frames, TClock::time_point Now) {
    FFrames += Frames;
    // At 8000 Hz, 160 frames read at 1.020 s tell a start of 1.000 s.
    const TClock::time_point Told = Now - Time(FFrames);
    FSinceFilled = FSinceFilled ? std::min(*FSinceFilled, Told) : Told;
}

void TCapturePace::Filled() {
    if (!FSinceFilled)
        return;
    FEarlier[FNext] = *FSinceFilled;
    FNext = (FNext + 1) % Buffers;
    FKept = std::min(FKept + 1, Buffers);
    FSinceFilled.reset();
}

std::optional<TCapturePace::TClock::time_point> TCapturePace::Due(std::uint64_t Ahead) const {
    const auto From = Start();
    if (!From)
        return std::nullopt;
    return *From + Time(FFrames + Ahead);
}

TCapturePace::TClock::duration TCapturePace::Time(std::uint64_t Frames) const {
    // Multiplying first keeps the fraction: 160 frames at 8000 Hz give 20000 microseconds.
    return std::chrono::duration_cast<TClock::duration>(
        std::chrono::microseconds(Frames * 1000000 / FRate));
}

std::optional<TCapturePace::TClock::time_point> TCapturePace::Start() const {
    std::optional<TClock::time_point> Earliest = FSinceFilled;
    for (std::size_t I = 0; I < FKept; ++I)
        Earliest = Earliest ? std::min(*Earliest, FEarlier[I]) : FEarlier[I];
    return Earliest;
}

} // namespace wave::pulse
