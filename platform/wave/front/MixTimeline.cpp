#include "platform/wave/front/MixTimeline.h"

#include <algorithm>
#include <limits>

namespace wave {

void TMixTimeline::Add(std::uint64_t Start, const std::int16_t* Samples, std::size_t Count) {
    Accumulate(Start, Samples, Count, 1);
}

void TMixTimeline::Remove(std::uint64_t Start, const std::int16_t* Samples, std::size_t Count) {
    Accumulate(Start, Samples, Count, -1);
}

void TMixTimeline::Accumulate(std::uint64_t Start, const std::int16_t* Samples, std::size_t Count,
                              int Sign) {
    std::size_t Skip = 0;
    if (Start < FBase) {
        Skip = static_cast<std::size_t>(std::min<std::uint64_t>(FBase - Start, Count));
        Start = FBase;
    }
    if (Skip == Count)
        return;
    const std::uint64_t Last = Start + (Count - Skip);
    if (Last > End())
        FSum.resize(static_cast<std::size_t>(Last - FBase), 0);
    auto At = FSum.begin() + static_cast<std::ptrdiff_t>(Start - FBase);
    for (std::size_t I = Skip; I < Count; ++I, ++At)
        *At += Sign * Samples[I];
}

std::vector<std::int16_t> TMixTimeline::Render(std::uint64_t From, std::uint64_t To) const {
    std::vector<std::int16_t> Out;
    if (To <= From)
        return Out;
    Out.assign(static_cast<std::size_t>(To - From), 0);
    constexpr std::int32_t Lo = std::numeric_limits<std::int16_t>::min();
    constexpr std::int32_t Hi = std::numeric_limits<std::int16_t>::max();
    const std::uint64_t First = std::max(From, FBase);
    const std::uint64_t Stop = std::min(To, End());
    for (std::uint64_t F = First; F < Stop; ++F)
        Out[static_cast<std::size_t>(F - From)] = static_cast<std::int16_t>(
            std::clamp(FSum[static_cast<std::size_t>(F - FBase)], Lo, Hi));
    return Out;
}

void TMixTimeline::Forget(std::uint64_t Frame) {
    if (Frame <= FBase)
        return;
    const std::size_t Drop =
        static_cast<std::size_t>(std::min<std::uint64_t>(Frame - FBase, FSum.size()));
    FSum.erase(FSum.begin(), FSum.begin() + static_cast<std::ptrdiff_t>(Drop));
    FBase = Frame;
}

} // namespace wave
