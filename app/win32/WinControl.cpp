/*
 * Reads and sets a child window's text and focus through its handle, converting between the
 * system's wide text and UTF-8. No text is cached, so each read asks the window.
 */
#include "app/win32/WinControl.h"

#include "platform/forms/win32/WideText.h"

#include <windows.h>

namespace {

::HWND Sys(win::HWND Wnd) {
    return reinterpret_cast<::HWND>(Wnd);
}

} // namespace

std::string TWinControl::Text() const {
    std::wstring Text(static_cast<std::size_t>(::GetWindowTextLengthW(Sys(FHandle))) + 1, L'\0');
    Text.resize(static_cast<std::size_t>(
        ::GetWindowTextW(Sys(FHandle), Text.data(), static_cast<int>(Text.size()))));
    return win::Narrow(Text);
}

void TWinControl::SetText(const std::string& Value) {
    ::SetWindowTextW(Sys(FHandle), win::Widen(Value).c_str());
}

bool TWinControl::Focused() const {
    ::HWND Focus = ::GetFocus();
    // In an editable combo box the focus is on its inner edit window, a child of the control.
    return Focus != nullptr && (Focus == Sys(FHandle) || ::IsChild(Sys(FHandle), Focus));
}

void TWinControl::SetFocus() {
    ::SetFocus(Sys(FHandle));
}
