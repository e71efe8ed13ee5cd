// The paced counters: their text exact at every change, their painting at most once per interval
// and always of the latest text, and none while hidden.
#include "app/RepaintPacer.h"

#include "tests/support/EventLoop.h"

#include <QEvent>
#include <QObject>

#include <gtest/gtest.h>

#include <chrono>

using namespace std::chrono_literals;

namespace {

// Counts a label's paints and the text each showed.
class TPaints : public QObject {
public:
    explicit TPaints(QLabel& Label) : FLabel(Label) { Label.installEventFilter(this); }
    int Count = 0;
    QString Last;

protected:
    bool eventFilter(QObject*, QEvent* Event) override {
        if (Event->type() == QEvent::Paint) {
            ++Count;
            Last = FLabel.text();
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
