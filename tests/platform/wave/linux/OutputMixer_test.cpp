// The output mixer: the saturated sum, buffers coming back in order once played, the bound per
// stream.
#include "platform/wave/linux/OutputMixer.h"

#include <gtest/gtest.h>

using wave::TOutputMixer;

namespace {

// Turns a number into a pointer that serves as a label. The tests compare these pointers and never
// read through them, so no storage stands behind one.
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
    TOutputMixer Mixer(8000);
    for (std::size_t S = 0; S < Streams.size(); ++S)
        ASSERT_TRUE(Mixer.Queue(Mixer.AddStream(), Tag(int(S)), Streams[S]));
    std::vector<std::int16_t> Out(Expected.size() + 3, 123);
    Mixer.Mix(Out.data(), Out.size());
    EXPECT_EQ(std::vector<std::int16_t>(Out.begin(), Out.begin() + 7), Expected);
    EXPECT_EQ(std::vector<std::int16_t>(Out.begin() + 7, Out.end()),
              std::vector<std::int16_t>(3, 0));
}

TEST(OutputMixer, StreamsFollowOnAcrossPeriodsAndBuffers) {
    TOutputMixer Mixer(8000);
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
    TOutputMixer Mixer(8000);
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
    TOutputMixer Mixer(8000);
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

// 8000 samples (1 s) per stream: the 600 ms that the hold-back releases fit,
// more waits until some has played; a lone buffer longer than the bound plays.
TEST(OutputMixer, BoundRefusesWhatWouldPassIt) {
    TOutputMixer Mixer(8000);
    const auto A = Mixer.AddStream();
    const auto Other = Mixer.AddStream();
    const std::vector<std::int16_t> Datagram(960, 1); // 120 ms
    int Taken = 0;
    while (Mixer.Queue(A, Tag(Taken + 1), Datagram))
        ++Taken;
    EXPECT_EQ(Taken, 8);
    EXPECT_EQ(Mixer.Outstanding(A), 7680u);
    EXPECT_TRUE(Mixer.Queue(A, Tag(100), std::vector<std::int16_t>(320, 1)));
    EXPECT_TRUE(Mixer.Queue(Other, Tag(200), std::vector<std::int16_t>(8000, 1)));

    std::vector<std::int16_t> Out(960);
    Mixer.Mix(Out.data(), Out.size());
    EXPECT_FALSE(Mixer.Fits(A, 960));
    std::vector<TOutputMixer::TDone> Done;
    Mixer.Collect(960, Done);
    EXPECT_TRUE(Mixer.Queue(A, Tag(9), Datagram));

    TOutputMixer Empty(8000);
    EXPECT_TRUE(Empty.Queue(Empty.AddStream(), Tag(1), std::vector<std::int16_t>(20000, 1)));
}
