// The output mixer: the saturated sum, buffers coming back in order once played.
#include "platform/wave/front/OutputMixer.h"

#include <gtest/gtest.h>

using wave::TOutputMixer;

namespace {

void* Tag(int N) {
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(N));
}

std::vector<void*> Tags(const std::vector<TOutputMixer::TDone>& Done) {
    std::vector<void*> Out;
    for (const auto& D : Done)
        Out.push_back(D.Tag);
    return Out;
}

} // namespace

// Each column is one stream; the sum is taken whole, then saturated once.
TEST(OutputMixer, OutputIsTheSaturatedSumOfAllStreams) {
    const std::vector<std::vector<std::int16_t>> Streams{
        {1000, 30000, -30000, 32767, -32768, 20000, 0},
        {2000, 5000, -5000, -32768, -32768, 20000, 0},
        {0, 0, 0, 0, 0, -30000, -1},
    };
    const std::vector<std::int16_t> Expected{3000, 32767, -32768, -1, -32768, 10000, -1};
    TOutputMixer Mixer;
    for (std::size_t S = 0; S < Streams.size(); ++S)
        ASSERT_TRUE(Mixer.Queue(Mixer.AddStream(), Tag(int(S)), Streams[S]));
    std::vector<std::int16_t> Out(Expected.size() + 3, 123);
    Mixer.Mix(Out.data(), Out.size());
    EXPECT_EQ(std::vector<std::int16_t>(Out.begin(), Out.begin() + 7), Expected);
    EXPECT_EQ(std::vector<std::int16_t>(Out.begin() + 7, Out.end()),
              std::vector<std::int16_t>(3, 0));
}

TEST(OutputMixer, StreamsFollowOnAcrossPeriodsAndBuffers) {
    TOutputMixer Mixer;
    const auto A = Mixer.AddStream();
    ASSERT_TRUE(Mixer.Queue(A, Tag(1), {1, 2, 3}));
    ASSERT_TRUE(Mixer.Queue(A, Tag(2), {4, 5}));
    std::vector<std::int16_t> Out(4);
    Mixer.Mix(Out.data(), 4);
    EXPECT_EQ(Out, (std::vector<std::int16_t>{1, 2, 3, 4}));
    Mixer.Mix(Out.data(), 4);
    EXPECT_EQ(Out, (std::vector<std::int16_t>{5, 0, 0, 0}));
    EXPECT_EQ(Mixer.Position(), 8u);
}

// A buffer comes back once the play position passes its last sample; an
// empty buffer comes back with the one before it, so the order holds.
TEST(OutputMixer, BuffersComeBackInOrderOncePlayed) {
    TOutputMixer Mixer;
    const auto A = Mixer.AddStream();
    const auto B = Mixer.AddStream();
    ASSERT_TRUE(Mixer.Queue(A, Tag(1), std::vector<std::int16_t>(100, 1)));
    ASSERT_TRUE(Mixer.Queue(A, Tag(2), {}));
    ASSERT_TRUE(Mixer.Queue(A, Tag(3), std::vector<std::int16_t>(50, 1)));
    ASSERT_TRUE(Mixer.Queue(B, Tag(4), std::vector<std::int16_t>(64, 1)));
    std::vector<std::int16_t> Out(64);
    for (int I = 0; I < 3; ++I)
        Mixer.Mix(Out.data(), Out.size());

    std::vector<TOutputMixer::TDone> Done;
    Mixer.Collect(63, Done);
    EXPECT_TRUE(Done.empty());
    Mixer.Collect(99, Done);
    EXPECT_EQ(Tags(Done), std::vector<void*>{Tag(4)});
    Done.clear();
    Mixer.Collect(100, Done);
    EXPECT_EQ(Tags(Done), (std::vector<void*>{Tag(1), Tag(2)}));
    Done.clear();
    Mixer.Collect(1000, Done);
    EXPECT_EQ(Tags(Done), std::vector<void*>{Tag(3)});
    EXPECT_FALSE(Mixer.HasOutstanding());
}

TEST(OutputMixer, FlushReturnsPlayingThenQueuedAndSilencesTheStream) {
    TOutputMixer Mixer;
    const auto A = Mixer.AddStream();
    const auto B = Mixer.AddStream();
    ASSERT_TRUE(Mixer.Queue(A, Tag(1), std::vector<std::int16_t>(4, 100)));
    ASSERT_TRUE(Mixer.Queue(A, Tag(2), std::vector<std::int16_t>(8, 100)));
    ASSERT_TRUE(Mixer.Queue(A, Tag(3), std::vector<std::int16_t>(8, 100)));
    ASSERT_TRUE(Mixer.Queue(B, Tag(4), std::vector<std::int16_t>(16, 7)));
    std::vector<std::int16_t> Out(6);
    Mixer.Mix(Out.data(), Out.size());
    EXPECT_EQ(Mixer.Flush(A), (std::vector<void*>{Tag(1), Tag(2), Tag(3)}));
    EXPECT_EQ(Mixer.Outstanding(A), 0u);
    Mixer.Mix(Out.data(), Out.size());
    EXPECT_EQ(Out, std::vector<std::int16_t>(6, 7));
    EXPECT_EQ(Mixer.RemoveStream(B), std::vector<void*>{Tag(4)});
    EXPECT_FALSE(Mixer.Queue(B, Tag(5), {1}));
}

// How much may wait is the playback component's rule: the mixer takes all it is given.
TEST(OutputMixer, TakesEveryBufferItIsGiven) {
    TOutputMixer Mixer;
    const auto A = Mixer.AddStream();
    for (int I = 0; I < 20; ++I)
        EXPECT_TRUE(Mixer.Queue(A, Tag(I + 1), std::vector<std::int16_t>(960, 1)));
    EXPECT_EQ(Mixer.Outstanding(A), 19200u);
    EXPECT_FALSE(Mixer.Queue(A + 100, Tag(99), {1})) << "no such stream";
}
