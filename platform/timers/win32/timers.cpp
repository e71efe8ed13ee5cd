// Window timers as the system's own: the calls themselves.
#include "platform/timers/timers.h"

namespace {
// Named before the system's headers make macros of these names.
constexpr win::UINT LayerTimerMessage = win::WM_TIMER;
constexpr win::UINT LayerMinimum = win::USER_TIMER_MINIMUM;
constexpr win::UINT LayerMaximum = win::USER_TIMER_MAXIMUM;
} // namespace

#include <windows.h>

#include <type_traits>

namespace win {

static_assert(LayerTimerMessage == WM_TIMER && LayerMinimum == USER_TIMER_MINIMUM &&
              LayerMaximum == USER_TIMER_MAXIMUM);
static_assert(std::is_same_v<UINT_PTR, ::UINT_PTR> && sizeof(UINT) == sizeof(::UINT));

UINT_PTR SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc) {
    // The layer's procedure differs from the system's only in the window handle's type.
    return ::SetTimer(reinterpret_cast<::HWND>(hWnd), nIDEvent, uElapse,
                      reinterpret_cast<::TIMERPROC>(reinterpret_cast<void*>(lpTimerFunc)));
}

BOOL KillTimer(HWND hWnd, UINT_PTR uIDEvent) {
    return ::KillTimer(reinterpret_cast<::HWND>(hWnd), uIDEvent);
}

ULONGLONG GetTickCount64() {
    return ::GetTickCount64();
}

} // namespace win
