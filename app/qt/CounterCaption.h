// TCounterCaption: a byte counter that lives as a label's caption, its text set once per turn of
// the loop however many additions the turn made.
#pragma once

#include "app/qt/RepaintPacer.h"

#include <QLabel>
#include <QString>
#include <QTimer>

#include <cstdint>

class TCounterCaption {
public:
    TCounterCaption(QLabel& Label, TRepaintPacer& Repaints);
    TCounterCaption(const TCounterCaption&) = delete;
    TCounterCaption& operator=(const TCounterCaption&) = delete;

    // The caption after Bytes more, as CounterAfter reckons it. The sum is kept here and the
    // label's text set when the loop's turn has handled what waits, so that a busy channel's
    // datagrams, read in batches, cost one change of the text a batch rather than one each.
    void Add(std::int32_t Bytes);
    // Sets a waiting sum as the caption now.
    void Show();

private:
    QLabel& FLabel;
    TRepaintPacer& FRepaints;
    // The text this counter last set, and the sum since: a caption that differs was set from
    // elsewhere and is read again.
    QString FShown;
    std::int32_t FSum;
    bool FWaiting = false;
    QTimer FTurnEnd;
};
