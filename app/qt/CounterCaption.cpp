#include "app/qt/CounterCaption.h"

#include "app/CallControl.h"

TCounterCaption::TCounterCaption(QLabel& Label, TRepaintPacer& Repaints)
    : FLabel(Label), FRepaints(Repaints), FShown(Label.text()),
      FSum(CounterValue(FShown.toStdString())) {
    // A timer of no interval is due at the loop's next turn: the messages of this one, a
    // batch of datagrams among them, come first.
    FTurnEnd.setSingleShot(true);
    FTurnEnd.setInterval(0);
    QObject::connect(&FTurnEnd, &QTimer::timeout, [this] { Show(); });
}

void TCounterCaption::Add(std::int32_t Bytes) {
    const QString Caption = FLabel.text();
    if (Caption != FShown) {
        // A text set from elsewhere since the last change: what waited is overwritten.
        FSum = CounterValue(Caption.toStdString());
        FShown = Caption;
    }
    FSum = CounterSum(FSum, Bytes);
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
    // replaced the sum, and the next addition counts from it.
    if (FLabel.text() != FShown)
        return;
    FShown = QString::number(FSum);
    FRepaints.BeforeChange(&FLabel);
    FLabel.setText(FShown);
}
