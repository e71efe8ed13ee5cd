// Hidden windows as real message-only windows of the thread that makes them, dispatched by the
// system's own message loop. A window's method lives in its user data.
#include "platform/messages/messages.h"

#include <windows.h>
// The layer's names, not the system's ANSI/wide macros.
#undef PostMessage
#undef SendMessage
#undef DefWindowProc

#include <cstdio>
#include <mutex>

namespace {
// Outside namespace win, where HWND would name the layer's type.
const ::HWND MessageOnly = HWND_MESSAGE;
} // namespace

namespace win {
namespace {

// The method and how deep it is being run: a window destroyed from inside its own method
// frees the method only once the outermost call has returned.
struct HiddenWindow {
    TWndMethod Method;
    int Dispatching = 0;
    bool Destroyed = false;
};

::HWND Sys(HWND Wnd) {
    return reinterpret_cast<::HWND>(Wnd);
}

HiddenWindow* Of(::HWND Wnd) {
    return reinterpret_cast<HiddenWindow*>(::GetWindowLongPtrA(Wnd, GWLP_USERDATA));
}

LRESULT Dispatch(HiddenWindow* Window, TMessage& Message) {
    TWndMethod Method = Window->Method;
    ++Window->Dispatching;
    try {
        Method(Message);
    } catch (const std::exception& E) {
        HandleMessageException(E);
    }
    if (--Window->Dispatching == 0 && Window->Destroyed)
        delete Window;
    return Message.Result;
}

::LRESULT CALLBACK HiddenWindowProc(::HWND Wnd, ::UINT Msg, ::WPARAM WParam, ::LPARAM LParam) {
    HiddenWindow* Window = Of(Wnd);
    if (Window == nullptr || Window->Destroyed)
        return ::DefWindowProcA(Wnd, Msg, WParam, LParam);
    TMessage Message{Msg, WParam, LParam, 0};
    return Dispatch(Window, Message);
}

const char* HiddenWindowClass() {
    static const char* Name = [] {
        WNDCLASSA Class{};
        Class.lpfnWndProc = HiddenWindowProc;
        Class.hInstance = ::GetModuleHandleA(nullptr);
        Class.lpszClassName = "TPUtilWindow";
        ::RegisterClassA(&Class);
        return Class.lpszClassName;
    }();
    return Name;
}

std::mutex HandlerLock;
TExceptionHandler OnException;

} // namespace

HWND AllocateHWnd(TWndMethod Method) {
    ::HWND Wnd = ::CreateWindowExA(0, HiddenWindowClass(), "", 0, 0, 0, 0, 0, MessageOnly, nullptr,
                                   ::GetModuleHandleA(nullptr), nullptr);
    if (Wnd == nullptr)
        return nullptr;
    ::SetWindowLongPtrA(Wnd, GWLP_USERDATA,
                        reinterpret_cast<LONG_PTR>(new HiddenWindow{std::move(Method)}));
    return reinterpret_cast<HWND>(Wnd);
}

void DeallocateHWnd(HWND Wnd) {
    if (Wnd == nullptr || !::IsWindow(Sys(Wnd)))
        return;
    HiddenWindow* Window = Of(Sys(Wnd));
    ::SetWindowLongPtrA(Sys(Wnd), GWLP_USERDATA, 0);
    // The system drops the messages still posted to a destroyed window.
    ::DestroyWindow(Sys(Wnd));
    if (Window == nullptr)
        return;
    Window->Destroyed = true;
    if (Window->Dispatching == 0)
        delete Window;
}

BOOL IsWindow(HWND Wnd) {
    return ::IsWindow(Sys(Wnd));
}

BOOL PostMessage(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) {
    return ::PostMessageA(Sys(Wnd), Msg, WParam, LParam);
}

LRESULT SendMessage(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) {
    return ::SendMessageA(Sys(Wnd), Msg, WParam, LParam);
}

LRESULT DefWindowProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) {
    return ::DefWindowProcA(Sys(Wnd), Msg, WParam, LParam);
}

void SetMessageExceptionHandler(TExceptionHandler Handler) {
    std::lock_guard Guard(HandlerLock);
    OnException = std::move(Handler);
}

void HandleMessageException(const std::exception& E) {
    TExceptionHandler Handler;
    {
        std::lock_guard Guard(HandlerLock);
        Handler = OnException;
    }
    if (Handler) {
        try {
            Handler(E);
            return;
        } catch (...) {
            // An error display that fails itself must not take the loop down.
        }
    }
    std::fprintf(stderr, "gomonets: %s\n", E.what());
}

} // namespace win
