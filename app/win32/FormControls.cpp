#include "app/win32/FormControls.h"

#include "platform/exception.h"
#include "platform/forms/win32/WideText.h"

#include <windows.h>

#include <algorithm>
#include <vector>

namespace {

::HWND Sys(win::HWND Wnd) {
    return reinterpret_cast<::HWND>(Wnd);
}

// Enough rows for the channels' list to drop down whole.
constexpr int DroppedRows = 8;

} // namespace

// Both kinds of label are plain "Static" windows. What sets the URL label apart is its SS_NOTIFY
// style and the subclass that TProUrlLabel puts on it.
const wchar_t* SystemClassOf(form::TControlClass Class) {
    switch (Class) {
    case form::TControlClass::TButton:
        return L"Button";
    case form::TControlClass::TEdit:
        return L"Edit";
    case form::TControlClass::TComboBox:
        return L"ComboBox";
    case form::TControlClass::TLabel:
    case form::TControlClass::TProUrlLabel:
        break;
    }
    return L"Static";
}

// A window does not own the font set by WM_SETFONT, so the cache deletes each one; a font shared
// by several controls is in the map once.
TFormControls::~TFormControls() {
    for (auto& [Key, Font] : FFonts)
        ::DeleteObject(static_cast<HFONT>(Font));
}

void* TFormControls::Font(const form::TFontDesc& Desc) {
    // The name is copied into the key, so that equal names at different addresses find the same
    // font.
    auto Key = std::make_tuple(std::string(Desc.Name), Desc.Size, int{Desc.Style});
    auto It = FFonts.find(Key);
    if (It != FFonts.end())
        return It->second;
    HDC Screen = ::GetDC(nullptr);
    // A negative height asks for the height of the characters without the internal leading. 8
    // points at 96 dots per inch give 8 * 96 / 72 = 10.67, rounded to 11, so -11.
    const int Height = -::MulDiv(Desc.Size, ::GetDeviceCaps(Screen, LOGPIXELSY), 72);
    ::ReleaseDC(nullptr, Screen);
    HFONT Made =
        ::CreateFontW(Height, 0, 0, 0, (Desc.Style & form::fsBold) != 0 ? FW_BOLD : FW_NORMAL,
                      (Desc.Style & form::fsItalic) != 0, (Desc.Style & form::fsUnderline) != 0,
                      (Desc.Style & form::fsStrikeOut) != 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                      CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                      win::Widen(Desc.Name).c_str());
    FFonts.emplace(Key, Made);
    return Made;
}

// The order of the steps matters: the font and the caption are set before SizeToText, which
// measures the window by both.
win::HWND TFormControls::MakeOne(const form::TControlDesc& Desc, int Id) {
    // A negative tab order marks a control that Tab passes over.
    DWORD Style = WS_CHILD | WS_VISIBLE | (Desc.TabOrder >= 0 ? WS_TABSTOP : 0);
    DWORD ExStyle = 0;
    int Height = Desc.Height;
    switch (Desc.Class) {
    case form::TControlClass::TLabel:
        Style |= SS_LEFT | SS_NOPREFIX;
        break;
    case form::TControlClass::TProUrlLabel:
        // Without SS_NOTIFY a static window lets the mouse through to its parent, and the label's
        // subclass would get no presses.
        Style |= SS_LEFT | SS_NOPREFIX | SS_NOTIFY;
        break;
    case form::TControlClass::TButton:
        Style |= BS_PUSHBUTTON;
        break;
    case form::TControlClass::TEdit:
        Style |= ES_LEFT | ES_AUTOHSCROLL;
        ExStyle |= WS_EX_CLIENTEDGE;
        break;
    case form::TControlClass::TComboBox:
        // With DROPDOWNLIST the user can only pick an item; with DROPDOWN he can type too. For a
        // designed height of 21, the height below becomes 21 * 9 = 189: one row for the box and
        // eight for the list.
        Style |= (Desc.Editable ? CBS_DROPDOWN : CBS_DROPDOWNLIST) | CBS_AUTOHSCROLL | WS_VSCROLL;
        // A combo box's own height is its dropped-down list's.
        Height = Desc.Height * (DroppedRows + 1);
        break;
    }
    ::HWND Wnd = ::CreateWindowExW(ExStyle, SystemClassOf(Desc.Class), L"", Style, Desc.Left,
                                   Desc.Top, Desc.Width, Height, Sys(FForm.Handle()),
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(Id)),
                                   ::GetModuleHandleW(nullptr), nullptr);
    if (Wnd == nullptr)
        throw win::Exception(std::string("Error creating window ") + Desc.Name);
    ::SendMessageW(Wnd, WM_SETFONT, reinterpret_cast<WPARAM>(Font(Desc.Font)), FALSE);
    const std::wstring Caption = win::Widen(Desc.Caption != nullptr ? Desc.Caption : "");
    if (Desc.Class == form::TControlClass::TComboBox) {
        // The box keeps its own copy of an item's text, so the widened string may end with the
        // statement.
        for (int I = 0; I < Desc.ItemCount; ++I)
            ::SendMessageW(Wnd, CB_ADDSTRING, 0,
                           reinterpret_cast<LPARAM>(win::Widen(Desc.Items[I]).c_str()));
        // An editable box shows any caption. The other can show only an item, so the first one
        // that begins with the caption is selected, and none if nothing matches.
        if (Desc.Editable)
            ::SetWindowTextW(Wnd, Caption.c_str());
        else
            ::SendMessageW(Wnd, CB_SELECTSTRING, static_cast<WPARAM>(-1),
                           reinterpret_cast<LPARAM>(Caption.c_str()));
        // The closed box takes its height from its font; its selection field is set so that
        // the box has the designed height. The field's height counts the box's borders in
        // one way before the first setting and in another after it: a few rounds.
        auto Field =
            static_cast<int>(::SendMessageW(Wnd, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0));
        // If the design asks for 21, the box measures 24 and the field is 16, Extra is -3 and the
        // field becomes 13; the next round measures again. It ends early on an exact fit, or when
        // the field would shrink to nothing.
        for (int Round = 0; Round < 3; ++Round) {
            RECT Closed;
            ::GetWindowRect(Wnd, &Closed);
            const int Extra = Desc.Height - (Closed.bottom - Closed.top);
            if (Extra == 0 || Field + Extra <= 0)
                break;
            Field += Extra;
            ::SendMessageW(Wnd, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), Field);
        }
    } else {
        ::SetWindowTextW(Wnd, Caption.c_str());
    }
    const win::HWND Control = reinterpret_cast<win::HWND>(Wnd);
    if (Desc.AutoSize)
        SizeToText(Control);
    FForm.AddControl(Desc.Name, Control, Desc.Color);
    return Control;
}

void TFormControls::SizeToText(win::HWND Control) {
    ::HWND Wnd = Sys(Control);
    // One more place for the terminating null. The reported length may be more than the text
    // really has, so the string is then cut to the count copied.
    std::wstring Text(static_cast<std::size_t>(::GetWindowTextLengthW(Wnd)) + 1, L'\0');
    Text.resize(static_cast<std::size_t>(
        ::GetWindowTextW(Wnd, Text.data(), static_cast<int>(Text.size()))));
    HDC DC = ::GetDC(Wnd);
    HGDIOBJ Old =
        ::SelectObject(DC, reinterpret_cast<HGDIOBJ>(::SendMessageW(Wnd, WM_GETFONT, 0, 0)));
    // DT_CALCRECT draws nothing and only widens this rectangle to the text, so right and bottom
    // end as its width and height.
    RECT Bounds{0, 0, 0, 0};
    ::DrawTextW(DC, Text.c_str(), static_cast<int>(Text.size()), &Bounds,
                DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    TEXTMETRICW Metrics{};
    ::GetTextMetricsW(DC, &Metrics);
    ::SelectObject(DC, Old);
    ::ReleaseDC(Wnd, DC);
    // Where the face is a stand-in (Wine's for MS Sans Serif), its glyphs are drawn a few
    // pixels past their advance widths: half a character more keeps the last one whole.
    const int Slack = Metrics.tmAveCharWidth / 2;
    ::SetWindowPos(Wnd, nullptr, 0, 0, Bounds.right + Slack, Bounds.bottom,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TFormControls::Make(const form::TControlDesc* Controls, int Count) {
    std::vector<win::HWND> Made;
    std::vector<std::pair<int, win::HWND>> Stops;
    for (int I = 0; I < Count; ++I) {
        Made.push_back(MakeOne(Controls[I], 100 + I));
        if (Controls[I].TabOrder >= 0)
            Stops.emplace_back(Controls[I].TabOrder, Made.back());
    }
    // Tab goes through the children in their z-order.
    std::stable_sort(Stops.begin(), Stops.end(),
                     [](const auto& A, const auto& B) { return A.first < B.first; });
    ::HWND After = HWND_TOP;
    for (const auto& [Order, Control] : Stops) {
        ::SetWindowPos(Sys(Control), After, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        After = Sys(Control);
    }
    // A screen reader hears a box by the label just before it; labels have no tab stop, so
    // Tab's way stays as it is.
    for (int I = 0; I < Count; ++I) {
        const int Label = LabelNaming(Controls, Count, I);
        if (Label < 0)
            continue;
        ::HWND Box = Sys(Made[static_cast<std::size_t>(I)]);
        ::HWND Name = Sys(Made[static_cast<std::size_t>(Label)]);
        ::HWND Before = ::GetWindow(Box, GW_HWNDPREV);
        if (Before != Name)
            ::SetWindowPos(Name, Before != nullptr ? Before : HWND_TOP, 0, 0, 0, 0,
                           SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
}
