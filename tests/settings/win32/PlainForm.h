// A form of the system's own windows for the form storage: a top-level window of fixed size at
// the main window's designed place, the two boxes' texts, and the application's window that
// the tray minimises.
#pragma once

#include "platform/forms/StoredForm.h"

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <windows.h>
#undef PostMessage
#undef SendMessage
#undef DefWindowProc

namespace test {

inline win::HWND Layer(::HWND Wnd) {
    return reinterpret_cast<win::HWND>(Wnd);
}

inline const char* PlainWindowClass() {
    static const char* Name = [] {
        WNDCLASSA Class{};
        Class.lpfnWndProc = ::DefWindowProcA;
        Class.hInstance = ::GetModuleHandleA(nullptr);
        Class.lpszClassName = "GomonetsPlainForm";
        ::RegisterClassA(&Class);
        return Class.lpszClassName;
    }();
    return Name;
}

// The application's window: the minimise command sends the program to the tray, which hides
// the main form; its minimised state is the program's.
class TPlainApplication {
public:
    TPlainApplication() {
        static const char* Class = [] {
            WNDCLASSA C{};
            C.lpfnWndProc = &TPlainApplication::WndProc;
            C.hInstance = ::GetModuleHandleA(nullptr);
            C.lpszClassName = "GomonetsPlainApplication";
            ::RegisterClassA(&C);
            return C.lpszClassName;
        }();
        FWnd = ::CreateWindowExA(WS_EX_TOOLWINDOW, Class, "Application", WS_POPUP, 0, 0, 0, 0,
                                 nullptr, nullptr, ::GetModuleHandleA(nullptr), nullptr);
    }
    ~TPlainApplication() { ::DestroyWindow(FWnd); }
    TPlainApplication(const TPlainApplication&) = delete;
    TPlainApplication& operator=(const TPlainApplication&) = delete;

    ::HWND Handle() const { return FWnd; }
    // The tray icon's click.
    void Restore() {
        ::ShowWindow(FWnd, SW_RESTORE);
        ::ShowWindow(FWnd, SW_HIDE);
    }

    // The main form that the tray hides.
    static inline ::HWND MainForm = nullptr;
    static inline int Minimises = 0;

private:
    static LRESULT CALLBACK WndProc(::HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) {
        if (Msg == WM_SYSCOMMAND && (WParam & 0xFFF0) == SC_MINIMIZE) {
            ++Minimises;
            ::ShowWindow(Wnd, SW_SHOWMINNOACTIVE);
            if (MainForm != nullptr)
                ::ShowWindow(MainForm, SW_HIDE);
            return 0;
        }
        return ::DefWindowProcA(Wnd, Msg, WParam, LParam);
    }

    ::HWND FWnd;
};

class TPlainForm final : public win::TStoredForm {
public:
    explicit TPlainForm(const TPlainApplication& App) : FApplication(App.Handle()) {
        // The main window's frame: 241 by 264 inside, a fixed border round it.
        FWnd = ::CreateWindowExA(0, PlainWindowClass(), "Гомонец",
                                 WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, 192, 109,
                                 245, 268, nullptr, nullptr, ::GetModuleHandleA(nullptr), nullptr);
        TPlainApplication::MainForm = FWnd;
    }
    ~TPlainForm() {
        if (TPlainApplication::MainForm == FWnd)
            TPlainApplication::MainForm = nullptr;
        ::DestroyWindow(FWnd);
    }
    TPlainForm(const TPlainForm&) = delete;
    TPlainForm& operator=(const TPlainForm&) = delete;

    win::HWND Handle() const override { return Layer(FWnd); }
    win::HWND ApplicationHandle() const override { return Layer(FApplication); }
    std::string Name() const override { return "TPlainForm"; }
    std::optional<std::string> ControlText(const std::string& Control,
                                           const std::string& Property) const override {
        const auto It = Texts.find(Control);
        if (It == Texts.end() || Property != "Text")
            return std::nullopt;
        return It->second;
    }
    void SetControlText(const std::string& Control, const std::string& Property,
                        const std::string& Text) override {
        if (ControlText(Control, Property))
            Texts[Control] = Text;
    }
    void AddHooks(win::TFormHooks* Hooks) override { FHooks.push_back(Hooks); }
    void RemoveHooks(win::TFormHooks* Hooks) override {
        FHooks.erase(std::remove(FHooks.begin(), FHooks.end(), Hooks), FHooks.end());
    }

    // Shown with SW_SHOW, which keeps a state that the hooks gave the window.
    void Show() {
        if (::IsWindowVisible(FWnd))
            return;
        Run(&win::TFormHooks::BeforeShow);
        ::ShowWindow(FWnd, SW_SHOW);
    }
    void Close() {
        if (!AllowClose)
            return;
        Run(&win::TFormHooks::CloseAllowed);
        ::ShowWindow(FWnd, SW_HIDE);
    }
    // WM_QUERYENDSESSION answered yes.
    void EndSession() {
        if (AllowClose)
            Run(&win::TFormHooks::SessionEnding);
    }
    // The start of the form's destruction, while the controls still exist.
    void BeforeDestruction() { Run(&win::TFormHooks::Destroying); }

    void Move(int Left, int Top) {
        ::SetWindowPos(FWnd, nullptr, Left, Top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    }
    RECT Frame() const {
        RECT R{};
        ::GetWindowRect(FWnd, &R);
        return R;
    }
    ::HWND Window() const { return FWnd; }

    std::map<std::string, std::string> Texts = {{"Edit1", "169.254.146.31"},
                                                {"ComboBox1", "224.0.0.1"}};
    bool AllowClose = true;

private:
    void Run(std::function<void()> win::TFormHooks::*Which) {
        const std::vector<win::TFormHooks*> Hooks = FHooks;
        for (win::TFormHooks* H : Hooks)
            if (H->*Which)
                (H->*Which)();
    }

    ::HWND FApplication;
    ::HWND FWnd;
    std::vector<win::TFormHooks*> FHooks;
};

} // namespace test
