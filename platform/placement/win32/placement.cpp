// Window placement and screen metrics are user32's and gdi32's own; the layer's records have the
// system's layout.
#include "platform/placement/placement.h"

#include <windows.h>

#include <cstddef>

namespace win {
namespace {

// The functions below pass a pointer to one record where the system expects the other, so a
// difference in size or field offset has to stop the build before it can corrupt a caller's
// memory.
static_assert(sizeof(WINDOWPLACEMENT) == sizeof(::WINDOWPLACEMENT));
static_assert(offsetof(WINDOWPLACEMENT, showCmd) == offsetof(::WINDOWPLACEMENT, showCmd));
static_assert(offsetof(WINDOWPLACEMENT, rcNormalPosition) ==
              offsetof(::WINDOWPLACEMENT, rcNormalPosition));
static_assert(sizeof(RECT) == sizeof(::RECT) && sizeof(POINT) == sizeof(::POINT));

::HWND Sys(HWND Wnd) {
    // Only the type changes, never the handle's value, so a null handle reaches the system as
    // null.
    return reinterpret_cast<::HWND>(Wnd);
}

} // namespace

BOOL GetWindowPlacement(HWND hWnd, WINDOWPLACEMENT* lpwndpl) {
    return ::GetWindowPlacement(Sys(hWnd), reinterpret_cast<::WINDOWPLACEMENT*>(lpwndpl));
}

BOOL SetWindowPlacement(HWND hWnd, const WINDOWPLACEMENT* lpwndpl) {
    return ::SetWindowPlacement(Sys(hWnd), reinterpret_cast<const ::WINDOWPLACEMENT*>(lpwndpl));
}

BOOL IsWindowVisible(HWND hWnd) {
    return ::IsWindowVisible(Sys(hWnd));
}

BOOL IsIconic(HWND hWnd) {
    return ::IsIconic(Sys(hWnd));
}

LONG GetWindowLongA(HWND hWnd, int nIndex) {
    return ::GetWindowLongA(Sys(hWnd), nIndex);
}

int GetSystemMetrics(int nIndex) {
    return ::GetSystemMetrics(nIndex);
}

HDC GetDC(HWND hWnd) {
    // For a null window user32 gives the screen's device context. Either kind goes back through
    // ReleaseDC with the same window.
    return reinterpret_cast<HDC>(::GetDC(Sys(hWnd)));
}

int ReleaseDC(HWND hWnd, HDC hDC) {
    return ::ReleaseDC(Sys(hWnd), reinterpret_cast<::HDC>(hDC));
}

int GetDeviceCaps(HDC hdc, int index) {
    return ::GetDeviceCaps(reinterpret_cast<::HDC>(hdc), index);
}

} // namespace win
