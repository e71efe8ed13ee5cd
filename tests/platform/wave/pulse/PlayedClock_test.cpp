// The played clock: it foretells a buffer's end only while the stream cannot have run dry since
// the server's last report, and knows nothing otherwise.
#include "platform/wave/pulse/PlayedClock.h"

#include <gtest/gtest.h>

using wave::pulse::TPlayedClock;

namespace {

constexpr std::uint32_t Rate = 16000;  // bytes a second: 16 a millisecond
constexpr std::uint64_t Ms = 1000;     // microseconds
constexpr std::uint64_t Buffer = 1920; // 120 ms

} // namespace

TEST(PlayedClock, ForetellsTheEndOfWhatTheServerHoldsAndOfWritesThatFollowOn) {
    TPlayedClock Clock(Rate);
    // At 1 s the server has played 1000 bytes of 5 buffers written.
    Clock.Heard(1000 * Ms, 1000, true, 5 * Buffer);
    EXPECT_EQ(Clock.PlayedBy(Buffer, 1000 * Ms), 1000 * Ms + (Buffer - 1000) * Ms / 16);
    EXPECT_EQ(Clock.PlayedBy(1000, 1010 * Ms), 1000 * Ms);
    EXPECT_EQ(Clock.PlayedAt(1100 * Ms), 1000u + 1600u);
    // A buffer written 120 ms later, with 400 ms left to play: it follows on.
    Clock.Writing(1120 * Ms, 6 * Buffer);
    EXPECT_EQ(Clock.PlayedBy(6 * Buffer, 1120 * Ms), 1000 * Ms + (6 * Buffer - 1000) * Ms / 16);
    EXPECT_FALSE(Clock.PlayedBy(6 * Buffer + 1, 1120 * Ms)) << "nothing is known past the writes";
}

TEST(PlayedClock, KnowsNothingWhenTheStreamMayHaveRunDryOrTheReportIsOld) {
    struct TCase {
        const char* What;
        bool Steady;
        std::uint64_t Written;
        std::uint64_t WriteAt; // 0: no write
        bool Underflow;
        std::uint64_t End;
        std::uint64_t AskAt;
    };
    // Heard at 1 s with 1000 bytes played; 5 buffers last until 1537.5 ms.
    const TCase Cases[] = {
        {"the report's position is no steady one", false, 5 * Buffer, 0, false, Buffer, 1000 * Ms},
        {"a write with less than 40 ms left", true, 5 * Buffer, 1510 * Ms, false, 5 * Buffer,
         1510 * Ms},
        {"a write after the stream ran dry", true, 5 * Buffer, 1600 * Ms, false, 5 * Buffer,
         1600 * Ms},
        {"an underflow since the report", true, 5 * Buffer, 0, true, 5 * Buffer, 1100 * Ms},
        {"a report older than 2 s", true, 40 * Buffer, 0, false, 30 * Buffer, 3100 * Ms},
        {"a byte more than 2 s past the report", true, 40 * Buffer, 0, false, 1000 + 32001,
         1000 * Ms},
    };
    for (const TCase& C : Cases) {
        TPlayedClock Clock(Rate);
        Clock.Heard(1000 * Ms, 1000, C.Steady, C.Written);
        if (C.WriteAt != 0)
            Clock.Writing(C.WriteAt, C.Written + Buffer);
        if (C.Underflow)
            Clock.Underflowed();
        EXPECT_FALSE(Clock.PlayedBy(C.End, C.AskAt)) << C.What;
    }
}

TEST(PlayedClock, ANewReportAfterAGapIsTrustedAgain) {
    TPlayedClock Clock(Rate);
    Clock.Heard(1000 * Ms, 1000, true, Buffer);
    Clock.Writing(2000 * Ms, 2 * Buffer); // long after it ran dry
    EXPECT_FALSE(Clock.PlayedBy(2 * Buffer, 2000 * Ms));
    Clock.Heard(2010 * Ms, Buffer + 16, true, 2 * Buffer);
    EXPECT_EQ(Clock.PlayedBy(2 * Buffer, 2010 * Ms), 2010 * Ms + (Buffer - 16) * Ms / 16);
}
