// MessageBoxA: a modal box that runs its own message loop until the user closes it.
#pragma once

#include "platform/messages/messages.h"
#include "platform/wintypes.h"

namespace win {

constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_ICONERROR = 0x00000010;
constexpr UINT MB_SETFOREGROUND = 0x00010000;
constexpr int IDOK = 1;

// A null lpCaption gives the system's default title, "Error".
int MessageBoxA(HWND hWnd, const char* lpText, const char* lpCaption, UINT uType);

} // namespace win
