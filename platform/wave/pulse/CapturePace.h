// TCapturePace: when a record stream's next frames will be in, from when its frames were read.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>

namespace wave::pulse {

// Each read tells when the stream's first frame would have come, had every frame since come as
// promptly as the last one read: Now less the time of the frames read so far. A read late after
// its frames came (a wake that found them waiting) tells a later time, so the earliest time told
// over the last few buffers is the stream's pace; it follows a source whose clock runs a little
// slower than this machine's, and frames the server lost, within that many buffers.
class TCapturePace {
public:
    using TClock = std::chrono::steady_clock;

    explicit TCapturePace(unsigned Rate) : FRate(Rate) {}

    // A new stream: nothing read yet.
    void Restart();
    // Frames (holes included) came, read at Now.
    void Read(std::uint64_t Frames, TClock::time_point Now);
    // A buffer was filled.
    void Filled();
    // When the frame Ahead frames past those read so far should be in; none before any read.
    std::optional<TClock::time_point> Due(std::uint64_t Ahead) const;

private:
    static constexpr std::size_t Buffers = 16;
    TClock::duration Time(std::uint64_t Frames) const;
    std::optional<TClock::time_point> Start() const;

    unsigned FRate;
    std::uint64_t FFrames = 0;
    std::optional<TClock::time_point> FSinceFilled; // the earliest start told since the last fill
    std::array<TClock::time_point, Buffers> FEarlier{}; // the earliest of each of the last buffers
    std::size_t FKept = 0, FNext = 0;
};

} // namespace wave::pulse
