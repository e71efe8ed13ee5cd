// MessageBoxA is user32's own. A box without an owner is made topmost as it comes up, or the
// topmost main window of another copy of the program would cover it. MB_TOPMOST would say the
// same, but Wine leaves that flag's box in the plain layer.
#include "platform/msgbox/msgbox.h"

#include <windows.h>

// Outside namespace win, whose types of the same names differ from the system's.
namespace {

// The box's own thread's hook, until the box's first activation.
thread_local ::HHOOK GBoxHook = nullptr;

::LRESULT CALLBACK OnBoxActivating(int Code, ::WPARAM Wnd, ::LPARAM Info) {
    const ::LRESULT Next = ::CallNextHookEx(nullptr, Code, Wnd, Info);
    if (Code == HCBT_ACTIVATE && GBoxHook != nullptr) {
        ::UnhookWindowsHookEx(GBoxHook);
        GBoxHook = nullptr;
        ::SetWindowPos(reinterpret_cast<::HWND>(Wnd), HWND_TOPMOST, 0, 0, 0, 0,
                       SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    return Next;
}

void HookTheBox() {
    if (GBoxHook == nullptr)
        GBoxHook = ::SetWindowsHookExW(WH_CBT, OnBoxActivating, nullptr, ::GetCurrentThreadId());
}

// A box that never came up (no memory) leaves its hook behind.
void UnhookTheBox() {
    if (GBoxHook != nullptr)
        ::UnhookWindowsHookEx(GBoxHook);
    GBoxHook = nullptr;
}

} // namespace

namespace win {

int MessageBoxA(HWND hWnd, const char* lpText, const char* lpCaption, UINT uType) {
    if (hWnd == nullptr)
        HookTheBox();
    const int Result = ::MessageBoxA(reinterpret_cast<::HWND>(hWnd), lpText, lpCaption, uType);
    UnhookTheBox();
    return Result;
}

} // namespace win
