// The mix that can be redone: audio placed anywhere ahead, summed with saturation, and taken out
// again exactly.
#include "platform/wave/front/MixTimeline.h"

#include <gtest/gtest.h>

namespace {

using wave::TMixTimeline;
using TSamples = std::vector<std::int16_t>;

TEST(MixTimeline, PlacedAudioSumsWithSaturationAndSilenceBetween) {
    TMixTimeline T;
    const TSamples A{1000, 30000, 30000, -30000};
    const TSamples B{2000, 30000, -30000};
    T.Add(2, A.data(), A.size());
    T.Add(3, B.data(), B.size());
    EXPECT_EQ(T.End(), 6u);
    EXPECT_EQ(T.Render(0, 8), (TSamples{0, 0, 1000, 32000, 32767, -32768, 0, 0}));
    EXPECT_EQ(T.Render(4, 4), TSamples{});
}

TEST(MixTimeline, RemovingAudioUndoesItEvenPastSaturation) {
    TMixTimeline T;
    const TSamples Loud{32767, 32767, -32768};
    const TSamples Quiet{10, -20, 30};
    T.Add(0, Loud.data(), Loud.size());
    T.Add(0, Quiet.data(), Quiet.size());
    T.Remove(0, Loud.data(), Loud.size());
    EXPECT_EQ(T.Render(0, 3), Quiet);
}

// What is heard is forgotten: audio that reaches back before it keeps only its later part, and a
// removal there takes away only what was kept.
TEST(MixTimeline, ForgottenFramesArePassedOver) {
    TMixTimeline T;
    const TSamples A{1, 2, 3, 4, 5, 6};
    T.Add(0, A.data(), A.size());
    T.Forget(4);
    EXPECT_EQ(T.Base(), 4u);
    EXPECT_EQ(T.Render(4, 7), (TSamples{5, 6, 0}));
    const TSamples B{100, 100, 100, 100, 100};
    T.Add(2, B.data(), B.size());
    EXPECT_EQ(T.Render(4, 8), (TSamples{105, 106, 100, 0}));
    T.Remove(2, B.data(), B.size());
    EXPECT_EQ(T.Render(4, 7), (TSamples{5, 6, 0}));
    const TSamples Past{9, 9};
    T.Add(0, Past.data(), Past.size());
    T.Forget(100);
    EXPECT_EQ(T.End(), 100u);
    EXPECT_EQ(T.Render(100, 101), TSamples{0});
}

} // namespace
