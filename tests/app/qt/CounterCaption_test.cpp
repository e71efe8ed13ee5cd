// The counters' captions: exact once the loop's turn is over, however many additions it made,
// and a caption set from elsewhere counted from, never overwritten by a sum made before it.
#include "app/qt/CounterCaption.h"

#include "tests/support/EventLoop.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace std::chrono_literals;

namespace {

struct CounterCaptionTest : ::testing::Test {
    QLabel Label{QStringLiteral("0")};
    TRepaintPacer Pacer{250ms};
    TCounterCaption Counter{Label, Pacer};

    void Add(int Times, std::int32_t Bytes) {
        for (int I = 0; I < Times; ++I)
            Counter.Add(Bytes);
    }
};

TEST_F(CounterCaptionTest, ABatchOfAdditionsIsOneExactCaptionAfterTheTurn) {
    Add(40, 195);
    EXPECT_EQ(Label.text(), QStringLiteral("0")) << "set at the turn's end, not at each addition";
    test::ProcessPostedMessages();
    EXPECT_EQ(Label.text(), QStringLiteral("7800"));
    Add(3, 65);
    Counter.Show();
    EXPECT_EQ(Label.text(), QStringLiteral("7995"));
}

TEST_F(CounterCaptionTest, ACaptionSetFromElsewhereIsCountedFromAndStands) {
    struct Case {
        const char* Name;
        const char* Set;
        bool BeforeTheTurnEnds; // set while a sum waits
        const char* AfterSet;   // the caption once the turn is over
        const char* AfterAdd;   // and after 65 more
    };
    const Case Cases[] = {
        {"after the turn", "1000", false, "1000", "1065"},
        {"while a sum waits", "1000", true, "1000", "1065"},
        {"no number, while a sum waits", "abc", true, "abc", "65"},
        {"near the largest value", "2147483600", false, "2147483600", "2147483647"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        Label.setText(QStringLiteral("0"));
        Add(2, 195);
        if (!C.BeforeTheTurnEnds)
            test::ProcessPostedMessages();
        Label.setText(QString::fromLatin1(C.Set));
        test::ProcessPostedMessages();
        EXPECT_EQ(Label.text(), QString::fromLatin1(C.AfterSet));
        Counter.Add(65);
        test::ProcessPostedMessages();
        EXPECT_EQ(Label.text(), QString::fromLatin1(C.AfterAdd));
    }
}

} // namespace
