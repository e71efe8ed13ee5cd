#include "app/RepaintPacer.h"

#include <algorithm>

TRepaintPacer::TRepaintPacer(std::chrono::milliseconds Interval) : FInterval(Interval) {
    FTimer.setSingleShot(true);
    QObject::connect(&FTimer, &QTimer::timeout, [this] { Release(); });
}

void TRepaintPacer::BeforeChange(QLabel* Label) {
    if (!Label->isVisible() || (!Label->updatesEnabled() && FTimer.isActive()))
        return;
    const auto Now = std::chrono::steady_clock::now();
    if (Now - FLastPaint >= FInterval && !FTimer.isActive()) {
        FLastPaint = Now;
        return;
    }
    // Updates off: the change still reaches the label's text and its accessible name, only
    // the painting waits.
    Label->setUpdatesEnabled(false);
    if (std::find(FHeld.begin(), FHeld.end(), Label) == FHeld.end())
        FHeld.push_back(Label);
    if (!FTimer.isActive())
        FTimer.start(std::chrono::duration_cast<std::chrono::milliseconds>(
            std::max(FLastPaint + FInterval - Now, std::chrono::steady_clock::duration::zero())));
}

void TRepaintPacer::Release() {
    FLastPaint = std::chrono::steady_clock::now();
    // Turning updates on again paints each label once, with its latest text.
    for (QLabel* Label : FHeld)
        Label->setUpdatesEnabled(true);
    FHeld.clear();
}
