// MessageBoxA is user32's own; a box without an owner is made topmost, or the topmost main
// window of another copy of the program would cover it.
#include "platform/msgbox/msgbox.h"

#include <windows.h>

namespace win {

int MessageBoxA(HWND hWnd, const char* lpText, const char* lpCaption, UINT uType) {
    if (hWnd == nullptr)
        uType |= MB_TOPMOST;
    return ::MessageBoxA(reinterpret_cast<::HWND>(hWnd), lpText, lpCaption, uType);
}

} // namespace win
