// The paced counters: their text exact at every change, their painting at most once per interval
// and always of the latest text, and none while hidden.
#include "app/qt/RepaintPacer.h"

#include "tests/support/EventLoop.h"

#include <QEvent>
#include <QObject>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Counts a label's paints and the text each showed.
class TPaints : public QObject {
public:
    explicit TPaints(QLabel& Label) : FLabel(Label) { Label.installEventFilter(this); }
    int Count = 0;
    QString Last;
    std::vector<std::chrono::steady_clock::time_point> Times;

protected:
    bool eventFilter(QObject*, QEvent* Event) override {
        if (Event->type() == QEvent::Paint) {
            ++Count;
            Last = FLabel.text();
            Times.push_back(std::chrono::steady_clock::now());
        }
        return false;
    }

private:
    QLabel& FLabel;
};

// Changes the label's text every 10 ms for about a second, checking the text each time.
void ChangeForASecond(QLabel& Label, TRepaintPacer& Pacer) {
    for (int N = 1; N <= 100; ++N) {
        Pacer.BeforeChange(&Label);
        Label.setText(QString::number(N));
        ASSERT_EQ(Label.text(), QString::number(N));
        test::RunUntil([] { return false; }, 10ms);
    }
}

TEST(RepaintPacer, AVisibleLabelPaintsAtMostOncePerIntervalAndEndsOnItsLatestText) {
    QLabel Label(QStringLiteral("0"));
    Label.resize(100, 20);
    Label.show();
    test::RunUntil([] { return false; }, 100ms);
    TPaints Paints(Label);
    TRepaintPacer Pacer(250ms);
    ChangeForASecond(Label, Pacer);
    test::RunUntil([&] { return Paints.Last == QStringLiteral("100"); }, 1000ms);
    EXPECT_EQ(Paints.Last, QStringLiteral("100")) << "the latest text is painted";
    // About a second at 4 a second, and the one that ends it.
    EXPECT_GE(Paints.Count, 3);
    EXPECT_LE(Paints.Count, 7);
}

TEST(RepaintPacer, TwoCountersChangingInTurnPaintTogether) {
    QWidget Window;
    Window.resize(200, 50);
    QLabel Sent(QStringLiteral("0"), &Window);
    QLabel Received(QStringLiteral("0"), &Window);
    Received.move(100, 0);
    Window.show();
    test::RunUntil([] { return false; }, 100ms);
    TPaints SentPaints(Sent), ReceivedPaints(Received);
    TRepaintPacer Pacer(250ms);
    for (int N = 1; N <= 40; ++N) {
        QLabel& Label = N % 2 != 0 ? Sent : Received;
        Pacer.BeforeChange(&Label);
        Label.setText(QString::number(N));
        test::RunUntil([] { return false; }, 30ms);
    }
    test::RunUntil([&] { return ReceivedPaints.Last == QStringLiteral("40"); }, 1000ms);
    EXPECT_EQ(SentPaints.Last, QStringLiteral("39"));
    EXPECT_EQ(ReceivedPaints.Last, QStringLiteral("40"));
    // Every pass that paints one of them after the first change paints the other too.
    int Alone = 0;
    for (auto T : SentPaints.Times) {
        const bool With = std::any_of(ReceivedPaints.Times.begin(), ReceivedPaints.Times.end(),
                                      [T](auto R) { return R - T < 5ms && T - R < 5ms; });
        Alone += With ? 0 : 1;
    }
    EXPECT_LE(Alone, 1) << SentPaints.Count << " paints of one, " << ReceivedPaints.Count
                        << " of the other";
    EXPECT_LE(SentPaints.Count, 7);
}

TEST(RepaintPacer, AHiddenLabelPaintsNothingAndShowsItsLatestTextWhenShown) {
    QLabel Label(QStringLiteral("0"));
    Label.resize(100, 20);
    TPaints Paints(Label);
    TRepaintPacer Pacer(250ms);
    ChangeForASecond(Label, Pacer);
    EXPECT_EQ(Paints.Count, 0);
    Label.show();
    test::RunUntil([&] { return Paints.Count > 0; }, 1000ms);
    EXPECT_EQ(Paints.Last, QStringLiteral("100"));
}

} // namespace
