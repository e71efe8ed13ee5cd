#include "app/qt/RepaintPacer.h"

#include <algorithm>

TRepaintPacer::TRepaintPacer(std::chrono::milliseconds Interval) : FInterval(Interval) {
    FTimer.setSingleShot(true);
    QObject::connect(&FTimer, &QTimer::timeout,
                     [this] { Release(std::chrono::steady_clock::now()); });
}

namespace {

// Longer than the time between a call's datagrams, so that while they come the next change
// paints the waiting labels, and this timer never wakes the program.
constexpr std::chrono::milliseconds ReleaseGrace(150);

} // namespace

void TRepaintPacer::BeforeChange(QLabel* Label) {
    if (!Label->isVisible())
        return;
    const auto Now = std::chrono::steady_clock::now();
    if (Now - FLastPaint >= FInterval) {
        Release(Now);
        return;
    }
    // Updates off: the change still reaches the label's text and its accessible name, only
    // the painting waits.
    Label->setUpdatesEnabled(false);
    if (std::find(FHeld.begin(), FHeld.end(), Label) == FHeld.end())
        FHeld.push_back(Label);
    if (!FTimer.isActive())
        FTimer.start(std::chrono::ceil<std::chrono::milliseconds>(
            std::max(FLastPaint + FInterval + ReleaseGrace - Now,
                     std::chrono::steady_clock::duration::zero())));
}

void TRepaintPacer::Release(std::chrono::steady_clock::time_point Now) {
    FLastPaint = Now;
    FTimer.stop();
    // Turning updates on again paints each label once, with its latest text.
    for (QLabel* Label : FHeld)
        Label->setUpdatesEnabled(true);
    FHeld.clear();
}
