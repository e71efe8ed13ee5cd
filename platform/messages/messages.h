// Window messages and hidden windows: posting a message to a window that is handled on the main
// thread.
#pragma once

#include "platform/wintypes.h"

#include <exception>
#include <functional>

namespace win {

using HWND = struct HWND__*;

constexpr UINT WM_USER = 0x0400;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr WPARAM SC_MINIMIZE = 0xF020;
constexpr WPARAM SC_RESTORE = 0xF120;

// The message record that a window procedure gets; Result is what the
// sender of the message sees.
struct TMessage {
    UINT Msg;
    WPARAM WParam;
    LPARAM LParam;
    LRESULT Result;
};

using TWndMethod = std::function<void(TMessage& Message)>;

// A window that is never shown and whose messages go to Method, on the
// thread that runs the event loop (the main thread).
HWND AllocateHWnd(TWndMethod Method);
// Destroys the window; messages still queued for it are dropped. Safe to
// call from inside the window's own Method.
void DeallocateHWnd(HWND Wnd);
BOOL IsWindow(HWND Wnd);

// Queues a message for Wnd and returns at once; callable from any thread.
// FALSE when Wnd is no window (then nothing is queued).
BOOL PostMessage(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam);
// Delivers a message at once; main thread only.
LRESULT SendMessage(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam);
LRESULT DefWindowProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam);

// What happens to an exception that leaves a window procedure: the
// application installs its standard error display here. Without one, the
// message is written to standard error.
using TExceptionHandler = std::function<void(const std::exception& E)>;
void SetMessageExceptionHandler(TExceptionHandler Handler);
// Hands an exception to that handler; for other event sources (Qt signals)
// that must not let exceptions escape into the event loop either.
void HandleMessageException(const std::exception& E);

} // namespace win
