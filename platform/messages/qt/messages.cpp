// Hidden windows over the Qt event loop: a window is a QObject on the main
// thread, a posted message a QEvent queued for it.
#include "platform/messages/messages.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <cstdio>
#include <mutex>
#include <unordered_map>

namespace win {
namespace {

const QEvent::Type WindowMessageType = static_cast<QEvent::Type>(QEvent::registerEventType());

class WindowMessageEvent : public QEvent {
public:
    WindowMessageEvent(UINT Msg, WPARAM WParam, LPARAM LParam)
        : QEvent(WindowMessageType), Message{Msg, WParam, LParam, 0} {}
    TMessage Message;
};

class HiddenWindow : public QObject {
public:
    HiddenWindow(HWND Handle, TWndMethod Method) : FHandle(Handle), FMethod(std::move(Method)) {}

    LRESULT Dispatch(TMessage& Message) {
        // The method may destroy this window (a component destroyed from
        // inside its own handler), so it runs from a copy.
        TWndMethod Method = FMethod;
        ++FDispatching;
        try {
            Method(Message);
        } catch (const std::exception& E) {
            HandleMessageException(E);
        }
        --FDispatching;
        return Message.Result;
    }

    void Release() {
        FMethod = [](TMessage&) {};
        if (FDispatching > 0)
            deleteLater();
        else
            delete this;
    }

    bool event(QEvent* Event) override {
        if (Event->type() != WindowMessageType)
            return QObject::event(Event);
        Dispatch(static_cast<WindowMessageEvent*>(Event)->Message);
        return true;
    }

    HWND Handle() const { return FHandle; }

private:
    HWND FHandle;
    TWndMethod FMethod;
    int FDispatching = 0;
};

// Handles are numbers, never object addresses, so that a stale handle held
// by a device thread can only miss, not reach freed memory.
struct Registry {
    std::mutex Lock;
    std::unordered_map<HWND, HiddenWindow*> Windows;
    std::uintptr_t Next = 0x1000;
    TExceptionHandler OnException;
};

Registry& Windows() {
    static Registry R;
    return R;
}

HiddenWindow* Find(HWND Wnd) {
    auto& R = Windows();
    std::lock_guard Guard(R.Lock);
    auto It = R.Windows.find(Wnd);
    return It == R.Windows.end() ? nullptr : It->second;
}

} // namespace

HWND AllocateHWnd(TWndMethod Method) {
    auto& R = Windows();
    std::lock_guard Guard(R.Lock);
    R.Next += 0x10;
    auto Handle = reinterpret_cast<HWND>(R.Next);
    R.Windows.emplace(Handle, new HiddenWindow(Handle, std::move(Method)));
    return Handle;
}

void DeallocateHWnd(HWND Wnd) {
    HiddenWindow* Window = nullptr;
    {
        auto& R = Windows();
        std::lock_guard Guard(R.Lock);
        auto It = R.Windows.find(Wnd);
        if (It == R.Windows.end())
            return;
        Window = It->second;
        R.Windows.erase(It);
    }
    // Deleting the QObject also drops the events still queued for it.
    Window->Release();
}

BOOL IsWindow(HWND Wnd) {
    return Find(Wnd) != nullptr ? TRUE : FALSE;
}

BOOL PostMessage(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) {
    auto& R = Windows();
    std::lock_guard Guard(R.Lock);
    auto It = R.Windows.find(Wnd);
    if (It == R.Windows.end() || QCoreApplication::instance() == nullptr)
        return FALSE;
    // Held under the lock so that the window cannot be deleted in between;
    // postEvent itself is thread-safe.
    QCoreApplication::postEvent(It->second, new WindowMessageEvent(Msg, WParam, LParam));
    return TRUE;
}

LRESULT SendMessage(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) {
    HiddenWindow* Window = Find(Wnd);
    if (Window == nullptr)
        return 0;
    TMessage Message{Msg, WParam, LParam, 0};
    return Window->Dispatch(Message);
}

LRESULT DefWindowProc(HWND, UINT, WPARAM, LPARAM) {
    return 0;
}

void SetMessageExceptionHandler(TExceptionHandler Handler) {
    auto& R = Windows();
    std::lock_guard Guard(R.Lock);
    R.OnException = std::move(Handler);
}

void HandleMessageException(const std::exception& E) {
    TExceptionHandler Handler;
    {
        auto& R = Windows();
        std::lock_guard Guard(R.Lock);
        Handler = R.OnException;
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
