// The application object and forms on Win32: each form a top-level window of its own class, its
// messages dispatched by the system's loop to the form's WndProc.
#include "platform/forms/win32/forms.h"

#include "platform/exception.h"
#include "platform/forms/win32/ProgramIcon.h"
#include "platform/forms/win32/WideText.h"

#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>
// The layer's names, not the system's ANSI/wide macros.
#undef PostMessage
#undef SendMessage
#undef DefWindowProc

namespace {
// Outside namespace win, where HWND would name the layer's type.
const ::HWND TopMost = HWND_TOPMOST;
const ::HWND NotTopMost = HWND_NOTOPMOST;
} // namespace

namespace win {
namespace {

::HWND Sys(HWND Wnd) {
    // Only the type changes, never the value, so Sys and Layer undo each other.
    return reinterpret_cast<::HWND>(Wnd);
}

HWND Layer(::HWND Wnd) {
    return reinterpret_cast<HWND>(Wnd);
}

constexpr wchar_t FormClassName[] = L"TForm";
// No sizing border and no maximise box: the user can move, minimise and close a form, but not
// resize it.
constexpr DWORD FormStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

// 0x00BBGGRR, or a system colour as 0x80000000 | COLOR_*.
COLORREF ColorValue(DWORD Color) {
    // 0x8000000F has the top bit set, so its low byte, 15, is looked up as COLOR_BTNFACE;
    // 0x000000FF has not and is plain red.
    return (Color & 0x80000000u) != 0 ? ::GetSysColor(static_cast<int>(Color & 0xFFu)) : Color;
}

bool IsPushButton(::HWND Wnd) {
    wchar_t Class[16] = {};
    ::GetClassNameW(Wnd, Class, 16);
    if (::lstrcmpiW(Class, L"Button") != 0)
        return false;
    // Check boxes, radio buttons and group boxes are of class Button too; only the type bits of
    // the style tell them apart.
    const LONG_PTR Type = ::GetWindowLongPtrW(Wnd, GWL_STYLE) & BS_TYPEMASK;
    return Type == BS_PUSHBUTTON || Type == BS_DEFPUSHBUTTON;
}

} // namespace

// The window procedure of every form, with the form in the window's user data.
struct TFormWindow {
    static ::LRESULT CALLBACK Proc(::HWND Wnd, ::UINT Msg, ::WPARAM WParam, ::LPARAM LParam) {
        // The creation parameter passes through a void pointer, so the constructor must hand over
        // exactly a TForm*.
        if (Msg == WM_NCCREATE) {
            auto* Create = reinterpret_cast<CREATESTRUCTW*>(LParam);
            ::SetWindowLongPtrW(Wnd, GWLP_USERDATA,
                                reinterpret_cast<LONG_PTR>(Create->lpCreateParams));
            // The form answers from its first message on, before CreateWindowEx returns.
            static_cast<TForm*>(Create->lpCreateParams)->FHandle = Layer(Wnd);
        }
        auto* Form = reinterpret_cast<TForm*>(::GetWindowLongPtrW(Wnd, GWLP_USERDATA));
        // Messages that come before WM_NCCREATE, and those after the destructor has cleared the
        // user data, have no form to go to.
        if (Form == nullptr)
            return ::DefWindowProcW(Wnd, Msg, WParam, LParam);
        TMessage Message{Msg, WParam, LParam, 0};
        // An exception must not unwind through the system's code that called this procedure. After
        // one, the result is whatever the form had set by then, 0 at first.
        try {
            Form->WndProc(Message);
        } catch (const std::exception& E) {
            HandleMessageException(E);
        }
        return Message.Result;
    }

    static const wchar_t* Class() {
        // Registered once, when the first form is made; later forms reuse the name.
        static const wchar_t* Name = [] {
            WNDCLASSEXW Class{};
            Class.cbSize = sizeof Class;
            Class.lpfnWndProc = Proc;
            Class.hInstance = ::GetModuleHandleW(nullptr);
            Class.hIcon = ProgramIcon(::GetSystemMetrics(SM_CXICON), ::GetSystemMetrics(SM_CYICON));
            Class.hCursor = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512) /* IDC_ARROW */);
            // A system colour stands in for a brush here as its index plus one. It is the same
            // colour that WM_CTLCOLORSTATIC paints behind the controls' texts.
            Class.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
            Class.lpszClassName = FormClassName;
            ::RegisterClassExW(&Class);
            return FormClassName;
        }();
        return Name;
    }
};

void TApplication::InitializeToolkit() {
    // The controls of comctl32 version 6 (the visual styles) need it loaded.
    INITCOMMONCONTROLSEX Controls{sizeof Controls, ICC_STANDARD_CLASSES};
    ::InitCommonControlsEx(&Controls);
}

bool TApplication::DialogMessage(void* Msg) {
    MSG* M = static_cast<MSG*>(Msg);
    if (M->hwnd == nullptr)
        return false;
    ::HWND Root = ::GetAncestor(M->hwnd, GA_ROOT);
    for (TForm* Form : Forms())
        if (Sys(Form->Handle()) == Root)
            return ::IsDialogMessageW(Root, M) != 0;
    return false;
}

void TApplication::Run() {
    if (MainForm() == nullptr)
        return;
    MainForm()->Show();
    MSG Msg;
    while (::GetMessageW(&Msg, nullptr, 0, 0) > 0) {
        if (DialogMessage(&Msg))
            continue;
        ::TranslateMessage(&Msg);
        ::DispatchMessageW(&Msg);
    }
    DestroyForms();
}

// Handles what is waiting in the queue and returns without waiting for more.
void TApplication::ProcessMessages() {
    MSG Msg;
    while (::PeekMessageW(&Msg, nullptr, 0, 0, PM_REMOVE)) {
        if (Msg.message == WM_QUIT) {
            // Left for the loop that waits for it.
            ::PostQuitMessage(static_cast<int>(Msg.wParam));
            // Going on here would fetch the quit message just posted again, without end.
            return;
        }
        if (DialogMessage(&Msg))
            continue;
        ::TranslateMessage(&Msg);
        ::DispatchMessageW(&Msg);
    }
}

void TApplication::Terminate() {
    ::PostQuitMessage(0);
}

void TApplication::MinimizeMainForm() {
    TForm* Form = MainForm();
    if (Form != nullptr && Form->Visible() && !::IsIconic(Sys(Form->Handle())))
        ::ShowWindow(Sys(Form->Handle()), SW_MINIMIZE);
}

void TApplication::RestoreMainForm() {
    TForm* Form = MainForm();
    if (Form != nullptr && Form->Visible() && ::IsIconic(Sys(Form->Handle())))
        ::ShowWindow(Sys(Form->Handle()), SW_RESTORE);
}

HWND TApplication::Handle() const {
    return MainForm() != nullptr ? MainForm()->Handle() : nullptr;
}

void TApplication::ShowErrorBox(const std::string& Text) {
    ::MessageBoxW(Sys(Handle()), Widen(Text).c_str(), Widen(Title()).c_str(), MB_OK | MB_ICONERROR);
}

TForm::TForm(TComponent* AOwner) : TFormBase(AOwner) {
    ::HWND Wnd = ::CreateWindowExW(0, TFormWindow::Class(), L"", FormStyle, CW_USEDEFAULT,
                                   CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                                   ::GetModuleHandleW(nullptr), this);
    if (Wnd == nullptr)
        throw Exception("Error creating window");
    FHandle = Layer(Wnd);
}

TForm::~TForm() {
    // Does nothing where a derived destructor has called it already, as it should while its own
    // members still exist.
    BeforeDestruction();
    // The window's last messages go to the system, not to a form that is going.
    ::SetWindowLongPtrW(Sys(FHandle), GWLP_USERDATA, 0);
    ::DestroyWindow(Sys(FHandle));
    // Last, so that the Destroying hooks still find the form in the application. DestroyForms
    // relies on this removal to come to an end.
    Application->RemoveForm(this);
}

std::string TForm::Caption() const {
    // One more than the length, for the terminating null that GetWindowText writes; the count it
    // returns leaves that out. "Log" takes a buffer of 4 and is cut back to 3.
    std::wstring Text(static_cast<std::size_t>(::GetWindowTextLengthW(Sys(FHandle))) + 1, L'\0');
    Text.resize(static_cast<std::size_t>(
        ::GetWindowTextW(Sys(FHandle), Text.data(), static_cast<int>(Text.size()))));
    return Narrow(Text);
}

void TForm::SetCaption(const std::string& Value) {
    ::SetWindowTextW(Sys(FHandle), Widen(Value).c_str());
}

void TForm::SetBounds(int Left, int Top, int ClientWidth, int ClientHeight) {
    // Left and Top place the outer frame, while the size is that of the client area. With borders
    // of 3, a client width of 300 becomes -3 to 303, so the window is 306 wide.
    RECT Frame{0, 0, ClientWidth, ClientHeight};
    const auto Style = static_cast<DWORD>(::GetWindowLongPtrW(Sys(FHandle), GWL_STYLE));
    const auto ExStyle = static_cast<DWORD>(::GetWindowLongPtrW(Sys(FHandle), GWL_EXSTYLE));
    ::AdjustWindowRectEx(&Frame, Style, FALSE, ExStyle);
    ::SetWindowPos(Sys(FHandle), nullptr, Left, Top, Frame.right - Frame.left,
                   Frame.bottom - Frame.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

void TForm::SetStayOnTop(bool Value) {
    ::SetWindowPos(Sys(FHandle), Value ? TopMost : NotTopMost, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void TForm::Show() {
    if (!Visible())
        RunBeforeShow();
    ::ShowWindow(Sys(FHandle), SW_SHOW);
}

void TForm::Hide() {
    ::ShowWindow(Sys(FHandle), SW_HIDE);
}

bool TForm::Visible() const {
    return ::IsWindowVisible(Sys(FHandle)) != 0;
}

// Sent, not posted: the close query has been answered when this returns. A form that agreed is
// hidden, not destroyed.
void TForm::Close() {
    ::SendMessageW(Sys(FHandle), WM_CLOSE, 0, 0);
}

void TForm::AddControl(const std::string& ControlName, HWND Control, DWORD TextColor) {
    // A name used again replaces the earlier control.
    FControls[ControlName] = Control;
    FColors[Control] = TextColor;
}

HWND TForm::FindControl(const std::string& ControlName) const {
    auto It = FControls.find(ControlName);
    return It == FControls.end() ? nullptr : It->second;
}

void TForm::SetControlColor(HWND Control, DWORD TextColor) {
    // The new colour takes effect when the control repaints and asks for it through
    // WM_CTLCOLORSTATIC or WM_CTLCOLORBTN.
    FColors[Control] = TextColor;
    ::InvalidateRect(Sys(Control), nullptr, TRUE);
}

std::optional<std::string> TForm::ControlText(const std::string& Control,
                                              const std::string& Property) const {
    HWND Wnd = FindControl(Control);
    // Both properties mean the window's text. An empty text gives an empty string, which differs
    // from nullopt.
    if (Wnd == nullptr || (Property != "Text" && Property != "Caption"))
        return std::nullopt;
    std::wstring Text(static_cast<std::size_t>(::GetWindowTextLengthW(Sys(Wnd))) + 1, L'\0');
    Text.resize(static_cast<std::size_t>(
        ::GetWindowTextW(Sys(Wnd), Text.data(), static_cast<int>(Text.size()))));
    return Narrow(Text);
}

void TForm::SetControlText(const std::string& Control, const std::string& Property,
                           const std::string& Text) {
    HWND Wnd = FindControl(Control);
    if (Wnd != nullptr && (Property == "Text" || Property == "Caption"))
        ::SetWindowTextW(Sys(Wnd), Widen(Text).c_str());
}

void TForm::Command(HWND, UINT) {}

void TForm::WndProc(TMessage& Message) {
    ::HWND Wnd = Sys(FHandle);
    const bool Main = Application->MainForm() == this;
    switch (Message.Msg) {
    case WM_CLOSE:
        if (!AllowClose())
            return;
        Hide();
        if (Main)
            Application->Terminate();
        return;
    case WM_SYSCOMMAND:
        // The low four bits of the command are the system's own.
        if (Main && (Message.WParam & 0xFFF0) == SC_MINIMIZE) {
            Application->Minimize();
            return;
        }
        if (Main && (Message.WParam & 0xFFF0) == SC_RESTORE && Application->Minimized()) {
            Application->Restore();
            return;
        }
        break;
    case WM_SIZE:
        // Minimised or restored by other means than the system menu (the window manager).
        if (Main && Message.WParam == SIZE_MINIMIZED)
            Application->Minimize();
        else if (Main && Message.WParam == SIZE_RESTORED && Application->Minimized() && Visible())
            Application->Restore();
        break;
    case WM_COMMAND:
        if (Message.LParam != 0) {
            const HWND Control = Layer(reinterpret_cast<::HWND>(Message.LParam));
            CallHandler([&] { Command(Control, HIWORD(Message.WParam)); });
            return;
        }
        break;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
        auto It = FColors.find(Layer(reinterpret_cast<::HWND>(Message.LParam)));
        if (It == FColors.end())
            break;
        HDC DC = reinterpret_cast<HDC>(Message.WParam);
        ::SetTextColor(DC, ColorValue(It->second));
        ::SetBkColor(DC, ::GetSysColor(COLOR_BTNFACE));
        Message.Result = reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_BTNFACE));
        return;
    }
    case DM_GETDEFID: {
        // Enter presses the focused push button, as Enter does in a dialog.
        ::HWND Focus = ::GetFocus();
        if (Focus != nullptr && ::GetParent(Focus) == Wnd && IsPushButton(Focus))
            Message.Result = MAKELRESULT(::GetDlgCtrlID(Focus), DC_HASDEFID);
        return;
    }
    case WM_QUERYENDSESSION:
        // The session ends only as far as the form would close.
        Message.Result = QueryClose() ? TRUE : FALSE;
        return;
    case WM_ENDSESSION:
        if (Message.WParam != 0)
            RunSessionEnding();
        return;
    default:
        break;
    }
    Message.Result = ::DefWindowProcW(Wnd, Message.Msg, Message.WParam, Message.LParam);
}

BOOL SetForegroundWindow(HWND Wnd) {
    return ::SetForegroundWindow(Sys(Wnd));
}

} // namespace win
