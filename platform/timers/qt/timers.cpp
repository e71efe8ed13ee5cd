// Window timers over Qt's event loop: each is a precise Qt timer of one object on the main
// thread, whose timer event sends WM_TIMER through the messages service.
#include "platform/timers/timers.h"

#include <QObject>
#include <QTimerEvent>

#include <algorithm>
#include <chrono>
#include <map>
#include <utility>

namespace win {
namespace {

struct TWindowTimer {
    HWND Wnd;
    UINT_PTR Id;
    TIMERPROC Proc;
};

class TimerHost : public QObject {
public:
    UINT_PTR Set(HWND Wnd, UINT_PTR Id, UINT Elapse, TIMERPROC Proc) {
        Kill(Wnd, Id);
        const UINT Period = std::clamp(Elapse, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
        const int QtId = startTimer(static_cast<int>(Period), Qt::PreciseTimer);
        if (QtId == 0)
            return 0;
        FTimers[QtId] = {Wnd, Id, Proc};
        FQtIds[{Wnd, Id}] = QtId;
        return Id != 0 ? Id : 1;
    }

    BOOL Kill(HWND Wnd, UINT_PTR Id) {
        auto It = FQtIds.find({Wnd, Id});
        if (It == FQtIds.end())
            return FALSE;
        killTimer(It->second);
        FTimers.erase(It->second);
        FQtIds.erase(It);
        return TRUE;
    }

protected:
    void timerEvent(QTimerEvent* Event) override {
        auto It = FTimers.find(Event->timerId());
        if (It == FTimers.end())
            return;
        // The handler may kill or restart this timer, or destroy the window.
        const TWindowTimer Timer = It->second;
        if (!IsWindow(Timer.Wnd)) {
            Kill(Timer.Wnd, Timer.Id);
            return;
        }
        if (Timer.Proc != nullptr)
            Timer.Proc(Timer.Wnd, WM_TIMER, Timer.Id, static_cast<DWORD>(GetTickCount64()));
        else
            SendMessage(Timer.Wnd, WM_TIMER, Timer.Id, 0);
    }

private:
    std::map<int, TWindowTimer> FTimers;
    std::map<std::pair<HWND, UINT_PTR>, int> FQtIds;
};

TimerHost& Host() {
    static TimerHost H;
    return H;
}

} // namespace

UINT_PTR SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc) {
    if (!IsWindow(hWnd))
        return 0;
    return Host().Set(hWnd, nIDEvent, uElapse, lpTimerFunc);
}

BOOL KillTimer(HWND hWnd, UINT_PTR uIDEvent) {
    return Host().Kill(hWnd, uIDEvent);
}

ULONGLONG GetTickCount64() {
    using namespace std::chrono;
    return static_cast<ULONGLONG>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

} // namespace win
