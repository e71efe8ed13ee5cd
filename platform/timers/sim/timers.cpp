// Simulated timers on a clock of their own, moved on by the test (SimTimers.h).
#include "platform/timers/sim/SimTimers.h"

#include <algorithm>
#include <map>
#include <utility>

namespace {

using win::HWND;
using win::UINT_PTR;
using win::ULONGLONG;

struct TTimer {
    win::UINT Period;
    win::TIMERPROC Proc;
    ULONGLONG Due;
    ULONGLONG Order; // the later set fires later among timers due at the same moment
};

struct TSimTimers {
    // Starts where an uptime would be, not at 0, so that a default time point lies in the past.
    ULONGLONG Now = 10ULL * 24 * 3600 * 1000;
    ULONGLONG NextOrder = 0;
    std::map<std::pair<HWND, UINT_PTR>, TTimer> Timers;
};

TSimTimers& State() {
    static TSimTimers S;
    return S;
}

} // namespace

namespace win {

UINT_PTR SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc) {
    if (!IsWindow(hWnd))
        return 0;
    auto& S = State();
    const UINT Period = std::clamp(uElapse, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
    S.Timers[{hWnd, nIDEvent}] = {Period, lpTimerFunc, S.Now + Period, S.NextOrder++};
    return nIDEvent != 0 ? nIDEvent : 1;
}

BOOL KillTimer(HWND hWnd, UINT_PTR uIDEvent) {
    return State().Timers.erase({hWnd, uIDEvent}) > 0 ? TRUE : FALSE;
}

ULONGLONG GetTickCount64() {
    return State().Now;
}

} // namespace win

namespace sim {

void AdvanceTime(std::chrono::milliseconds Time) {
    auto& S = State();
    const ULONGLONG End = S.Now + static_cast<ULONGLONG>(std::max<long long>(Time.count(), 0));
    for (;;) {
        // Looked up afresh every time: a handler may set, kill or restart timers.
        auto Next = S.Timers.end();
        for (auto It = S.Timers.begin(); It != S.Timers.end(); ++It)
            if (Next == S.Timers.end() || It->second.Due < Next->second.Due ||
                (It->second.Due == Next->second.Due && It->second.Order < Next->second.Order))
                Next = It;
        if (Next == S.Timers.end() || Next->second.Due > End)
            break;
        const auto [Wnd, Id] = Next->first;
        S.Now = Next->second.Due;
        if (!win::IsWindow(Wnd)) {
            S.Timers.erase(Next); // a window's timers end with it
            continue;
        }
        Next->second.Due += Next->second.Period;
        Next->second.Order = S.NextOrder++;
        const win::TIMERPROC Proc = Next->second.Proc;
        if (Proc != nullptr)
            Proc(Wnd, win::WM_TIMER, Id, static_cast<win::DWORD>(S.Now));
        else
            win::SendMessage(Wnd, win::WM_TIMER, Id, 0);
    }
    S.Now = End;
}

void ResetTimers() {
    State().Timers.clear();
}

} // namespace sim
