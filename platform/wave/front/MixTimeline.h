// TMixTimeline: the sum of several streams' audio, each placed at a frame of its own choosing, so
// that audio already handed to a device can be mixed again when another stream's arrives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace wave {

// Frames count from the timeline's start; only those from Base() on are kept, and frames past
// End() are silent.
class TMixTimeline {
public:
    // Adds Count samples into the sum from frame Start on, or takes them away again (Remove with
    // the samples that were added); frames before Base() are passed over.
    void Add(std::uint64_t Start, const std::int16_t* Samples, std::size_t Count);
    void Remove(std::uint64_t Start, const std::int16_t* Samples, std::size_t Count);
    // The sum of frames [From, To), saturated to 16 bits; From at least Base().
    std::vector<std::int16_t> Render(std::uint64_t From, std::uint64_t To) const;
    // Frames before Frame are heard and can change no more.
    void Forget(std::uint64_t Frame);

    std::uint64_t Base() const { return FBase; }
    std::uint64_t End() const { return FBase + FSum.size(); }

private:
    void Accumulate(std::uint64_t Start, const std::int16_t* Samples, std::size_t Count, int Sign);

    std::uint64_t FBase = 0;
    std::deque<std::int32_t> FSum;
};

} // namespace wave
