// MessageBoxA is user32's own.
#include "platform/msgbox/msgbox.h"

#include <windows.h>

namespace win {

int MessageBoxA(HWND hWnd, const char* lpText, const char* lpCaption, UINT uType) {
    return ::MessageBoxA(reinterpret_cast<::HWND>(hWnd), lpText, lpCaption, uType);
}

} // namespace win
