/*
 * Makes a static child window behave as a link. A subclass procedure catches the mouse and passes
 * presses and releases to the label, which changes its colour and, on a release inside it, opens
 * its address. Target leaves an address with a scheme as it is and turns another one into a full
 * path under the program's directory. A failure to open goes to the application's error display
 * and is not thrown to the caller.
 */
#include "app/win32/ProUrlLabel.h"

#include "platform/exception.h"
#include "platform/forms/win32/WideText.h"

#include <windows.h>
// After windows.h, which they need.
#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>

namespace {

::HWND Sys(win::HWND Wnd) {
    return reinterpret_cast<::HWND>(Wnd);
}

// Together with the procedure this identifies the subclass, so installing and removing must use
// the same pair.
constexpr UINT_PTR SubclassId = 1;

// "scheme:" of two letters or more; "C:" is a drive.
bool HasScheme(const std::string& Address) {
    const auto Colon = Address.find(':');
    if (Colon == std::string::npos || Colon < 2)
        return false;
    // In "docs/a:b.html" the colon is at 6, but the slash before it is not allowed in a scheme, so
    // the address is a file.
    return std::all_of(Address.begin(), Address.begin() + static_cast<std::ptrdiff_t>(Colon),
                       [](char C) {
                           return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') ||
                                  (C >= '0' && C <= '9') || C == '+' || C == '-' || C == '.';
                       });
}

std::wstring ProgramDirectory() {
    std::wstring Path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD Length =
            ::GetModuleFileNameW(nullptr, Path.data(), static_cast<DWORD>(Path.size()));
        // A result as long as the buffer means that the path was cut off, so the buffer is doubled
        // and the call repeated.
        if (Length < Path.size()) {
            Path.resize(Length);
            break;
        }
        Path.resize(Path.size() * 2);
    }
    // The last separator is kept, so that a relative name can be appended directly.
    return Path.substr(0, Path.find_last_of(L"\\/") + 1);
}

} // namespace

struct TProUrlLabelWindow {
    static LRESULT CALLBACK Proc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam, UINT_PTR,
                                 DWORD_PTR Data) {
        auto* Label = reinterpret_cast<TProUrlLabel*>(Data);
        switch (Msg) {
        // TRUE ends the handling here; passed on, the message would set the window's usual cursor
        // again.
        case WM_SETCURSOR:
            ::SetCursor(::LoadCursorW(nullptr, MAKEINTRESOURCEW(32649) /* IDC_HAND */));
            return TRUE;
        // The capture brings the button's release here even when the pointer has left the label;
        // otherwise it could stay in the pressed colour.
        case WM_LBUTTONDOWN:
            ::SetCapture(Wnd);
            Label->Pressed();
            return 0;
        case WM_LBUTTONUP: {
            if (::GetCapture() == Wnd)
                ::ReleaseCapture();
            RECT Client;
            ::GetClientRect(Wnd, &Client);
            // The coordinates are signed: with the mouse captured, a point left of the label may
            // come as 0xFFFB, which means -5.
            const POINT At{static_cast<short>(LOWORD(LParam)), static_cast<short>(HIWORD(LParam))};
            Label->Released(::PtInRect(&Client, At) != 0);
            return 0;
        }
        default:
            break;
        }
        return ::DefSubclassProc(Wnd, Msg, WParam, LParam);
    }
};

TProUrlLabel::TProUrlLabel(win::TForm& Form, win::HWND Handle, win::DWORD Color)
    : TWinControl(Handle), FForm(Form), FColor(Color) {
    ::SetWindowSubclass(Sys(Handle), TProUrlLabelWindow::Proc, SubclassId,
                        reinterpret_cast<DWORD_PTR>(this));
}

// The procedure holds a bare pointer to this label, so it has to be taken off before the label is
// gone.
TProUrlLabel::~TProUrlLabel() {
    ::RemoveWindowSubclass(Sys(Handle()), TProUrlLabelWindow::Proc, SubclassId);
}

void TProUrlLabel::SetColor(win::DWORD Value) {
    FColor = Value;
    FForm.SetControlColor(Handle(), Value);
}

void TProUrlLabel::Pressed() {
    FPressed = true;
    FColorBeforePress = FColor;
    SetColor(PressedColor);
}

void TProUrlLabel::Released(bool Inside) {
    // The second press of a double click comes as WM_LBUTTONDBLCLK and does not set FPressed, so
    // its release ends here and the address opens once.
    if (!FPressed)
        return;
    FPressed = false;
    // Released away from the label, the press is taken back.
    if (!Inside) {
        // This is navy again if the label was visited before.
        SetColor(FColorBeforePress);
        return;
    }
    SetColor(VisitedColor);
    Open();
}

std::string TProUrlLabel::Target() const {
    if (HasScheme(FURL))
        return FURL;
    std::wstring Relative = win::Widen(FURL);
    std::replace(Relative.begin(), Relative.end(), L'/', L'\\');
    const std::wstring Joined = ProgramDirectory() + Relative;
    std::wstring Full(MAX_PATH, L'\0');
    DWORD Length =
        ::GetFullPathNameW(Joined.c_str(), static_cast<DWORD>(Full.size()), Full.data(), nullptr);
    // When the buffer is too small, the result is the size needed with the terminating null; the
    // second call returns the length without it.
    if (Length >= Full.size()) {
        Full.resize(Length);
        Length = ::GetFullPathNameW(Joined.c_str(), static_cast<DWORD>(Full.size()), Full.data(),
                                    nullptr);
    }
    Full.resize(Length);
    return win::Narrow(Full);
}

void TProUrlLabel::Open() {
    // An empty address would otherwise resolve to the program's directory itself.
    if (FURL.empty())
        return;
    const std::string Address = Target();
    const bool File = !HasScheme(FURL);
    // A click that opens nothing must not pass unnoticed: no handler is installed for the
    // address, or the page is missing.
    const bool Missing =
        File && ::GetFileAttributesW(win::Widen(Address).c_str()) == INVALID_FILE_ATTRIBUTES;
    // A missing file is not handed to the shell at all. ShellExecuteW reports failure by a value
    // of 32 or less.
    if (Missing ||
        reinterpret_cast<INT_PTR>(::ShellExecuteW(nullptr, L"open", win::Widen(Address).c_str(),
                                                  nullptr, nullptr, SW_SHOWNORMAL)) <= 32) {
        // Named as an address, as the desktop names a file it is given.
        std::string Shown = Address;
        if (File) {
            std::replace(Shown.begin(), Shown.end(), '\\', '/');
            Shown = "file:///" + Shown;
        }
        win::Application->ShowException(
            win::Exception("The address " + Shown + " could not be opened"));
    }
}
