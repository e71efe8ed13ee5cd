// When a record stream's next buffer is due, from reads that come promptly or late.
#include "platform/wave/pulse/CapturePace.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using wave::pulse::TCapturePace;

namespace {

constexpr std::uint64_t Buffer = 960; // 120 ms at 8000 Hz
const TCapturePace::TClock::time_point T0 = TCapturePace::TClock::time_point{} + 1h;

TEST(CapturePace, NothingIsDueBeforeTheFirstRead) {
    TCapturePace Pace(8000);
    EXPECT_FALSE(Pace.Due(Buffer));
    Pace.Read(Buffer, T0);
    Pace.Filled();
    Pace.Restart();
    EXPECT_FALSE(Pace.Due(Buffer));
}

// A whole buffer comes in one fragment, read at once the first time and then later and later by
// a wake that finds it waiting: the next buffer stays due when its audio comes.
TEST(CapturePace, ReadsThatFindTheirAudioWaitingDoNotPutItLater) {
    TCapturePace Pace(8000);
    for (int K = 1; K <= 12; ++K) {
        Pace.Read(Buffer, T0 + K * 120ms + (K - 1) * 2ms);
        Pace.Filled();
        ASSERT_TRUE(Pace.Due(Buffer));
        EXPECT_EQ(*Pace.Due(Buffer), T0 + (K + 1) * 120ms) << "after buffer " << K;
    }
}

// Posts of 20 ms whose reads come up to 3 ms after them: the earliest read sets the pace, and
// a buffer part-filled is due when the rest has come.
TEST(CapturePace, TheEarliestReadSetsThePace) {
    TCapturePace Pace(8000);
    const std::chrono::milliseconds Late[] = {3ms, 1ms, 2ms, 0ms, 3ms, 2ms, 1ms, 3ms, 2ms};
    int Post = 0;
    for (auto L : Late) {
        ++Post;
        Pace.Read(160, T0 + Post * 20ms + L);
        if (Post % 6 == 0)
            Pace.Filled();
    }
    // 9 posts in: the buffer under way has 3 of its 6, and ends with post 12.
    EXPECT_EQ(*Pace.Due(3 * 160), T0 + 12 * 20ms);
}

// Frames the server lost shift the stream's pace for good: the due follows within the buffers
// the pace remembers, and until then is early, which costs a wake but no delay.
TEST(CapturePace, FramesLostMoveThePaceWithinAFewBuffers) {
    TCapturePace Pace(8000);
    Pace.Read(Buffer, T0 + 120ms);
    Pace.Filled();
    // 160 frames (20 ms) never come: every later buffer is read 20 ms later than its count says.
    int K = 2;
    for (; K <= 17; ++K) {
        Pace.Read(Buffer, T0 + K * 120ms + 20ms);
        Pace.Filled();
        EXPECT_LE(*Pace.Due(Buffer), T0 + (K + 1) * 120ms + 20ms);
    }
    Pace.Read(Buffer, T0 + K * 120ms + 20ms);
    Pace.Filled();
    EXPECT_EQ(*Pace.Due(Buffer), T0 + (K + 1) * 120ms + 20ms);
}

} // namespace
