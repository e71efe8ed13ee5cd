// TRepaintPacer: labels whose text changes many times a second are repainted at most once per
// interval while visible; their text itself, which a screen reader reads, is always current.
#pragma once

#include <QLabel>
#include <QTimer>

#include <chrono>
#include <vector>

class TRepaintPacer {
public:
    explicit TRepaintPacer(std::chrono::milliseconds Interval);
    TRepaintPacer(const TRepaintPacer&) = delete;
    TRepaintPacer& operator=(const TRepaintPacer&) = delete;

    // Call before changing Label's text. Within the interval after the last repaint the change
    // waits, unpainted; the first change after it paints every waiting label with its own, in one
    // pass. Should no change come, the waiting ones are painted a little after the interval's
    // end. A hidden label paints nothing anyway.
    void BeforeChange(QLabel* Label);

private:
    void Release(std::chrono::steady_clock::time_point Now);

    std::chrono::milliseconds FInterval;
    std::chrono::steady_clock::time_point FLastPaint{};
    std::vector<QLabel*> FHeld;
    QTimer FTimer;
};
