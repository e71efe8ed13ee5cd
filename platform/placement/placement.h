// Window placement and screen metrics: where a top-level window lies and in which state.
#pragma once

#include "platform/messages/messages.h"
#include "platform/wintypes.h"

namespace win {

struct POINT {
    LONG x;
    LONG y;
};

// right and bottom lie just outside the rectangle.
struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};

// The positions are workspace coordinates: (0, 0) is the top-left corner of the work area (the
// screen's available geometry, without panels) of the screen that the window is on.
// rcNormalPosition is the window's rectangle in its normal state, frame included; a window that
// the desktop has not framed yet (never shown, or no window manager) has no frame.
struct WINDOWPLACEMENT {
    UINT length;
    UINT flags;
    UINT showCmd;
    POINT ptMinPosition;
    POINT ptMaxPosition;
    RECT rcNormalPosition;
};

constexpr UINT WPF_SETMINPOSITION = 0x0001;
constexpr UINT WPF_RESTORETOMAXIMIZED = 0x0002;
constexpr UINT WPF_ASYNCWINDOWPLACEMENT = 0x0004;

constexpr UINT SW_HIDE = 0;
constexpr UINT SW_SHOWNORMAL = 1;
constexpr UINT SW_NORMAL = 1;
constexpr UINT SW_SHOWMINIMIZED = 2;
constexpr UINT SW_SHOWMAXIMIZED = 3;
constexpr UINT SW_MAXIMIZE = 3;
constexpr UINT SW_SHOWNOACTIVATE = 4;
constexpr UINT SW_SHOW = 5;
constexpr UINT SW_MINIMIZE = 6;
constexpr UINT SW_SHOWMINNOACTIVE = 7;
constexpr UINT SW_SHOWNA = 8;
constexpr UINT SW_RESTORE = 9;
constexpr UINT SW_SHOWDEFAULT = 10;
constexpr UINT SW_FORCEMINIMIZE = 11;

// For a form's window (FindControl). lpwndpl->length must be sizeof(WINDOWPLACEMENT), else
// FALSE. flags comes back 0; showCmd SW_SHOWMINIMIZED, SW_SHOWMAXIMIZED, or else
// SW_SHOWNORMAL, also for a hidden window. A position never set reads as (-1, -1): the
// desktop places minimised and maximised windows itself.
BOOL GetWindowPlacement(HWND hWnd, WINDOWPLACEMENT* lpwndpl);

// Gives the window the normal rectangle (a window of fixed size keeps its size) and then the
// state and visibility of showCmd: SW_HIDE moves a hidden window without showing it. A
// rectangle that would leave the window on no screen's work area is moved into the work area
// of the window's screen. The minimised position counts only with WPF_SETMINPOSITION; both
// positions are kept for GetWindowPlacement, the desktop places such windows itself. FALSE,
// and nothing changed, for a wrong length or an unknown show command.
BOOL SetWindowPlacement(HWND hWnd, const WINDOWPLACEMENT* lpwndpl);

// The window is shown (for a top-level window, its own visibility).
BOOL IsWindowVisible(HWND hWnd);
// The minimised state of the application's window or of a form. The program in the tray is
// the application minimised.
BOOL IsIconic(HWND hWnd);

constexpr int GWL_STYLE = -16;
constexpr LONG WS_MAXIMIZE = 0x01000000;
constexpr LONG WS_VISIBLE = 0x10000000;
constexpr LONG WS_MINIMIZE = 0x20000000;
constexpr LONG WS_THICKFRAME = 0x00040000; // a border the user can size the window by

// GWL_STYLE of a form's window: of the style bits, at least those above. 0 for any other index
// or window.
LONG GetWindowLongA(HWND hWnd, int nIndex);

constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CXBORDER = 5;
constexpr int SM_CYBORDER = 6;

// The primary screen's size in the pixels that window positions are given in; the width and
// height of a thin window border. 0 for any other index, or without a screen.
int GetSystemMetrics(int nIndex);

// A device context: here only the screen's, which answers for every window too.
using HDC = struct HDC__*;

constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;

// The screen's device context for a null hWnd or a form's window; null for other windows.
HDC GetDC(HWND hWnd);
int ReleaseDC(HWND hWnd, HDC hDC);
// LOGPIXELSX, LOGPIXELSY: the primary screen's logical pixels per inch (96 at normal size).
// 0 for any other index or context.
int GetDeviceCaps(HDC hdc, int index);

} // namespace win
