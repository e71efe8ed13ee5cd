#include "platform/wave/pulse/PlayedClock.h"

namespace wave::pulse {
namespace {

// A write that finds less than this left to play may come after the stream ran dry, and where
// it then starts is the server's business.
constexpr TPlayedClock::TUsec WriteMarginUsec = 40000;
// A report older than this, or a byte further than this past it, is asked for again: the sink's
// clock and ours may drift apart, and a stall of the server shows at the latest then.
constexpr TPlayedClock::TUsec LongestTrustUsec = 2000000;

} // namespace

void TPlayedClock::Heard(TUsec Now, std::uint64_t Played, bool Steady, std::uint64_t Written) {
    FKnown = Steady && Played < Written;
    FHeardAt = Now;
    FPlayedThen = Played;
    FGapless = Written;
}

void TPlayedClock::Writing(TUsec Now, std::uint64_t Written) {
    if (!FKnown)
        return;
    const std::uint64_t Margin = WriteMarginUsec * FBytesPerSecond / 1000000;
    if (PlayedAt(Now) + Margin > FGapless)
        FKnown = false;
    else
        FGapless = Written;
}

std::optional<TPlayedClock::TUsec> TPlayedClock::PlayedBy(std::uint64_t End, TUsec Now) const {
    if (!FKnown || End > FGapless || Now < FHeardAt || Now - FHeardAt > LongestTrustUsec)
        return std::nullopt;
    const std::uint64_t Ahead = End > FPlayedThen ? End - FPlayedThen : 0;
    // Rounded up, so that the byte has been played at the time given.
    const TUsec After = (Ahead * 1000000 + FBytesPerSecond - 1) / FBytesPerSecond;
    if (After > LongestTrustUsec)
        return std::nullopt;
    return FHeardAt + After;
}

std::uint64_t TPlayedClock::PlayedAt(TUsec Now) const {
    const TUsec Since = Now > FHeardAt ? Now - FHeardAt : 0;
    return FPlayedThen + Since * FBytesPerSecond / 1000000;
}

} // namespace wave::pulse
