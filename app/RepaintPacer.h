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

    // Call before changing Label's text. Within the interval after its last repaint the change
    // waits, unpainted, for the interval's end; a hidden label paints nothing anyway.
    void BeforeChange(QLabel* Label);

private:
    void Release();

    std::chrono::milliseconds FInterval;
    std::chrono::steady_clock::time_point FLastPaint{};
    std::vector<QLabel*> FHeld;
    QTimer FTimer;
};
