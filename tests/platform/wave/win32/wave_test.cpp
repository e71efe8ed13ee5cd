// The win32 wave services under the real capture and playback components, against a private
// PulseAudio server whose one sink's monitor is the microphone (wave_wine_test.sh): capture in
// GSM 6.10 gives whole blocks at the buffer's pace, and what is played is heard in the capture.
#define _USE_MATH_DEFINES
#include "audio/WaveFormatBlock.h"
#include "audio/soundin.h"
#include "audio/soundout.h"
#include "tests/platform/wave/Signals.h"
#include "tests/platform/wave/win32/AcmCodec.h"
#include "tests/support/Correlation.h"
#include "tests/support/EventLoop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

struct TCapture {
    TACMIn In{nullptr};
    std::vector<char> Bytes;
    std::vector<std::int32_t> Sizes;
    std::vector<Clock::time_point> Times;

    TCapture() {
        In.SetBufferSize(225);
        In.OnBufferFull = [this](win::TObject*, void* Data, std::int32_t Size) {
            Sizes.push_back(Size);
            Times.push_back(Clock::now());
            Bytes.insert(Bytes.end(), static_cast<char*>(Data), static_cast<char*>(Data) + Size);
        };
    }
    bool WaitFor(std::size_t Count) {
        return test::RunUntil([&] { return Sizes.size() >= Count; }, 10s);
    }
};

TEST(Win32Wave, CaptureGivesThreeWholeBlocksEvery120Ms) {
    TCapture C;
    ASSERT_NO_THROW(C.In.Open(VoiceFormat()));
    ASSERT_TRUE(C.WaitFor(12));
    for (std::int32_t Size : C.Sizes)
        EXPECT_EQ(Size, 195);
    // The first buffers may come at once while the device starts.
    const auto Span = C.Times[11] - C.Times[3];
    EXPECT_GT(Span, 8 * 80ms);
    EXPECT_LT(Span, 8 * 200ms);

    // Closed, it gives the device back: a second open captures again.
    C.In.Close();
    test::ProcessPostedMessages();
    const std::size_t Before = C.Sizes.size();
    ASSERT_NO_THROW(C.In.Open(VoiceFormat()));
    EXPECT_TRUE(C.WaitFor(Before + 3));
    C.In.Close();
}

TEST(Win32Wave, PlayedSoundIsHeardInTheCapture) {
    const std::vector<std::int16_t> Voice = test::VoiceLike(8000 * 2);
    const std::vector<char> Coded = test::AcmEncodeGsm(Voice);
    ASSERT_EQ(Coded.size(), Voice.size() / 320 * 65);

    TCapture C;
    TACMOut Out(nullptr);
    std::size_t Played = 0;
    Out.OnBufferPlayed = [&](win::TObject*, win::PWaveHdr) { ++Played; };
    ASSERT_NO_THROW(C.In.Open(VoiceFormat()));
    ASSERT_NO_THROW(Out.Open(VoiceFormat()));
    // At the pace of a sender's datagrams (the component keeps no more than a second queued),
    // each due at its own time from the first: waiting 120 ms after each write instead, the loop
    // falls behind by every wait's overshoot, which on a busy machine uses up the hold-back and
    // plays gaps into the capture. The notifications of played blocks are handled before each
    // write, as a station's loop does between datagrams: after a stall, the writes that are due
    // would otherwise meet the queue's bound and be handed back unplayed.
    const std::size_t Blocks = Coded.size() / 195;
    const auto Start = Clock::now();
    for (std::size_t Block = 0; Block < Blocks; ++Block) {
        test::ProcessPostedMessages();
        Out.Play(Coded.data() + Block * 195, 195);
        const auto Due = Start + static_cast<long>(Block + 1) * 120ms;
        test::RunUntil([&] { return Clock::now() >= Due; }, 10s);
    }
    ASSERT_TRUE(test::RunUntil([&] { return Played >= Blocks; }, 10s));
    ASSERT_TRUE(C.WaitFor(C.Sizes.size() + 4)); // the tail, through the sink's latency
    Out.Close();
    C.In.Close();

    const std::vector<std::int16_t> Heard = test::AcmDecodeGsm(C.Bytes);
    const test::TCorrelation M = test::Correlate(Heard, Voice, 0, static_cast<long>(Heard.size()));
    EXPECT_GT(M.Value, 0.7) << "at sample " << M.Lag << " of " << Heard.size();
}

} // namespace
