// TPlayedClock: when a playback stream will have played a given byte, foretold from the server's
// last timing report, so that a buffer can come back when it is through without asking the
// server each time. The foretelling holds only while the stream cannot have run dry since the
// report: audio written while the server still held some follows on without a gap. After a
// write that comes too near the stream's end, an underflow, or for a byte too far past the
// report, the clock knows nothing until the next report.
#pragma once

#include <cstdint>
#include <optional>

namespace wave::pulse {

class TPlayedClock {
public:
    using TUsec = std::uint64_t; // the monotonic clock, in microseconds

    explicit TPlayedClock(std::uint32_t BytesPerSecond) : FBytesPerSecond(BytesPerSecond) {}

    // A timing report heard at Now: Played bytes of the stream played, Written written so far;
    // Steady when the report's position may be run on.
    void Heard(TUsec Now, std::uint64_t Played, bool Steady, std::uint64_t Written);
    // Call before writing: Written is where the stream's audio will end once written.
    void Writing(TUsec Now, std::uint64_t Written);
    void Underflowed() { FKnown = false; }
    void Forget() { FKnown = false; }

    // When byte End will have been played, if the clock knows.
    std::optional<TUsec> PlayedBy(std::uint64_t End, TUsec Now) const;
    // How much has been played by Now; only when PlayedBy knows.
    std::uint64_t PlayedAt(TUsec Now) const;

private:
    std::uint32_t FBytesPerSecond;
    bool FKnown = false;
    TUsec FHeardAt = 0;
    std::uint64_t FPlayedThen = 0;
    std::uint64_t FGapless = 0; // the stream plays without a gap up to here
};

} // namespace wave::pulse
