// Timers: a window gets WM_TIMER with the timer's id every so many milliseconds, on the thread
// that runs the message loop (the main thread), and the clock that the timers run by.
#pragma once

#include "platform/messages/messages.h"
#include "platform/wintypes.h"

#include <cstdint>

// Timer procedures are the system's callbacks, so on 32-bit Windows they take stdcall.
#if defined(_WIN32) && !defined(_WIN64)
#define GOMONETS_CALLBACK __stdcall
#else
#define GOMONETS_CALLBACK
#endif

namespace win {

using ULONGLONG = std::uint64_t;
using TIMERPROC = void(GOMONETS_CALLBACK*)(HWND Wnd, UINT Msg, UINT_PTR IDEvent, DWORD Time);

constexpr UINT WM_TIMER = 0x0113;
// Periods are clamped to these, as the system clamps them.
constexpr UINT USER_TIMER_MINIMUM = 0x0000000A;
constexpr UINT USER_TIMER_MAXIMUM = 0x7FFFFFFF;

// Starts the timer nIDEvent of hWnd, or restarts it with the new period when it exists. Every
// uElapse ms the window gets WM_TIMER with WParam nIDEvent and LParam 0 (or lpTimerFunc is called
// in its place); a thread busy for several periods gets one, not one per period. Zero when hWnd
// is no window; a null hWnd (the system's thread timers) is not for this layer. Main thread only;
// a window's timers end with the window.
UINT_PTR SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc);
// Stops the timer; FALSE when there is no such timer.
BOOL KillTimer(HWND hWnd, UINT_PTR uIDEvent);
// Milliseconds since the system started (on Windows in steps of its 10 to 16 ms tick).
ULONGLONG GetTickCount64();

} // namespace win
