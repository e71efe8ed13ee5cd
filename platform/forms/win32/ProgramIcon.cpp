#include "platform/forms/win32/ProgramIcon.h"

namespace win {
namespace {

struct TWanted {
    int Width, Height;
    HICON Icon;
};

BOOL CALLBACK TakeFirstIcon(HMODULE Module, LPCWSTR, LPWSTR Name, LONG_PTR Found) {
    auto* Wanted = reinterpret_cast<TWanted*>(Found);
    Wanted->Icon = static_cast<HICON>(
        ::LoadImageW(Module, Name, IMAGE_ICON, Wanted->Width, Wanted->Height, LR_DEFAULTCOLOR));
    return FALSE;
}

} // namespace

HICON ProgramIcon(int Width, int Height) {
    TWanted Wanted{Width, Height, nullptr};
    ::EnumResourceNamesW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(14) /* RT_GROUP_ICON */,
                         TakeFirstIcon, reinterpret_cast<LONG_PTR>(&Wanted));
    // The system's own icon is shared: a copy, so that every caller may destroy what it gets.
    return Wanted.Icon != nullptr
               ? Wanted.Icon
               : ::CopyIcon(::LoadIconW(nullptr, MAKEINTRESOURCEW(32512) /* IDI_APPLICATION */));
}

} // namespace win
