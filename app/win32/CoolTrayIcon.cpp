#include "app/win32/CoolTrayIcon.h"

#include "platform/exception.h"
#include "platform/forms/win32/ProgramIcon.h"
#include "platform/forms/win32/WideText.h"

#include <windows.h>
// After windows.h, which they need.
#include <shellapi.h>

#include <algorithm>

namespace {

::HWND Sys(win::HWND Wnd) {
    return reinterpret_cast<::HWND>(Wnd);
}

// The shell knows the icon by its window and this number, so adding, changing and deleting must
// all use the same one.
constexpr UINT IconId = 1;

} // namespace

struct TCoolTrayIconWindow {
    static ::LRESULT CALLBACK Proc(::HWND Wnd, ::UINT Msg, ::WPARAM WParam, ::LPARAM LParam) {
        // Carries the pointer given to CreateWindowExW; a message that comes even earlier finds
        // none and goes to the system.
        if (Msg == WM_NCCREATE) {
            auto* Create = reinterpret_cast<CREATESTRUCTW*>(LParam);
            ::SetWindowLongPtrW(Wnd, GWLP_USERDATA,
                                reinterpret_cast<LONG_PTR>(Create->lpCreateParams));
        }
        auto* Icon = reinterpret_cast<TCoolTrayIcon*>(::GetWindowLongPtrW(Wnd, GWLP_USERDATA));
        // The window's own messages before CreateWindowEx has returned go to the system.
        if (Icon == nullptr || Icon->FHandle == nullptr)
            return ::DefWindowProcW(Wnd, Msg, WParam, LParam);
        win::TMessage Message{Msg, WParam, LParam, 0};
        Icon->WndProc(Message);
        return Message.Result;
    }

    static const wchar_t* Class() {
        // The class is registered once, at the first call, and shared by later icons.
        static const wchar_t* Name = [] {
            WNDCLASSEXW Class{};
            Class.cbSize = sizeof Class;
            Class.lpfnWndProc = Proc;
            Class.hInstance = ::GetModuleHandleW(nullptr);
            Class.lpszClassName = L"TCoolTrayIcon";
            ::RegisterClassExW(&Class);
            return Class.lpszClassName;
        }();
        return Name;
    }
};

TCoolTrayIcon::TCoolTrayIcon(win::TComponent* AOwner)
    : TTrayIcon(AOwner),
      FIcon(win::ProgramIcon(::GetSystemMetrics(SM_CXSMICON), ::GetSystemMetrics(SM_CYSMICON))),
      FTaskbarCreated(::RegisterWindowMessageW(L"TaskbarCreated")) {
    // A top-level window, never shown: message-only windows get no broadcast, and the
    // taskbar's being made anew is one.
    ::HWND Wnd = ::CreateWindowExW(0, TCoolTrayIconWindow::Class(), L"", WS_POPUP, 0, 0, 0, 0,
                                   nullptr, nullptr, ::GetModuleHandleW(nullptr), this);
    if (Wnd == nullptr)
        throw win::Exception("Error creating window");
    FHandle = reinterpret_cast<win::HWND>(Wnd);
}

TCoolTrayIcon::~TCoolTrayIcon() {
    MarkDestroying();
    // Takes back the handler that holds this object's pointer.
    SetMinimizeToTray(false);
    // Must come before the window is destroyed, since the shell finds the icon by it. Clearing the
    // user data then keeps the window's last messages away from this object.
    SetIconVisible(false);
    ::SetWindowLongPtrW(Sys(FHandle), GWLP_USERDATA, 0);
    ::DestroyWindow(Sys(FHandle));
    ::DestroyIcon(static_cast<HICON>(FIcon));
}

void TCoolTrayIcon::Notify(win::DWORD Action) {
    NOTIFYICONDATAW Data{};
    Data.cbSize = sizeof Data;
    Data.hWnd = Sys(FHandle);
    Data.uID = IconId;
    Data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    Data.uCallbackMessage = WM_TRAYNOTIFY;
    Data.hIcon = static_cast<HICON>(FIcon);
    const std::wstring Tip = win::Widen(FHint);
    // Data starts zeroed and the last place is left free, so a longer hint is cut but still ends
    // in a null.
    std::copy_n(Tip.c_str(), std::min<std::size_t>(Tip.size(), std::size(Data.szTip) - 1),
                Data.szTip);
    const BOOL Done = ::Shell_NotifyIconW(Action, &Data);
    // A change of the hint leaves FInTray as it was.
    if (Action == NIM_ADD)
        FInTray = Done != 0;
    else if (Action == NIM_DELETE)
        FInTray = false;
}

void TCoolTrayIcon::SetHint(const std::string& Value) {
    // Kept even without an icon, as adding one sends the hint along.
    FHint = Value;
    if (FInTray)
        Notify(NIM_MODIFY);
}

void TCoolTrayIcon::SetIconVisible(bool Value) {
    if (Value == FIconVisible)
        return;
    // Stays set even when the shell refuses the icon, so a new taskbar gets another try.
    FIconVisible = Value;
    Notify(Value ? NIM_ADD : NIM_DELETE);
}

void TCoolTrayIcon::SetMinimizeToTray(bool Value) {
    if (Value == FMinimizeToTray)
        return;
    FMinimizeToTray = Value;
    // The application has a single handler, so this replaces whatever was set before.
    win::Application->OnMinimize =
        Value ? std::function<void()>([this] { ApplicationMinimized(); }) : nullptr;
}

void TCoolTrayIcon::ApplicationMinimized() {
    win::TForm* MainForm = win::Application->MainForm();
    // Without an icon to click, a hidden form could not be brought back.
    if (MainForm != nullptr && FInTray)
        MainForm->Hide();
}

void TCoolTrayIcon::WndProc(win::TMessage& Message) {
    if (Message.Msg == WM_TRAYNOTIFY) {
        // The click is the release; the second press of a double click is no second click.
        if (Message.LParam == WM_LBUTTONUP && OnClick)
            win::CallHandler([this] { OnClick(this); });
        return;
    }
    // Registration gives 0 when it fails, and 0 is also a real message, WM_NULL, which must not
    // match.
    if (Message.Msg == FTaskbarCreated && FTaskbarCreated != 0) {
        // A new taskbar holds no icon yet; one that still holds ours would refuse a second.
        if (FIconVisible) {
            Notify(NIM_DELETE);
            Notify(NIM_ADD);
        }
        return;
    }
    Message.Result = ::DefWindowProcW(Sys(FHandle), Message.Msg, Message.WParam, Message.LParam);
}
