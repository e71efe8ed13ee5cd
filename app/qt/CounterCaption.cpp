#include "app/qt/CounterCaption.h"

#include "app/CallControl.h"

#include <algorithm>
#include <limits>

TCounterCaption::TCounterCaption(QLabel& Label, TRepaintPacer& Repaints)
    : FLabel(Label), FRepaints(Repaints) {
    // A timer of no interval is due at the loop's next turn: the messages of this one, a
    // batch of datagrams among them, come first.
    FTurnEnd.setSingleShot(true);
    FTurnEnd.setInterval(0);
    QObject::connect(&FTurnEnd, &QTimer::timeout, [this] { Show(); });
}

void TCounterCaption::Add(std::int32_t Bytes) {
    const QString Caption = FLabel.text();
    if (!FKnown || Caption != FShown) {
        // A text set from elsewhere since the last change: what waited is overwritten.
        FSum = CounterValue(Caption.toStdString());
        FShown = Caption;
        FKnown = true;
    }
    FSum = static_cast<std::int32_t>(std::clamp<std::int64_t>(
        std::int64_t{FSum} + Bytes, std::numeric_limits<std::int32_t>::min(),
        std::numeric_limits<std::int32_t>::max()));
    FWaiting = true;
    if (!FTurnEnd.isActive())
        FTurnEnd.start();
}

void TCounterCaption::Show() {
    FTurnEnd.stop();
    if (!FWaiting)
        return;
    FWaiting = false;
    // Set from elsewhere after the last addition: that text stands, as it would have
    // replaced the sum.
    if (FLabel.text() != FShown) {
        FKnown = false;
        return;
    }
    FShown = QString::number(FSum);
    FRepaints.BeforeChange(&FLabel);
    FLabel.setText(FShown);
}
