// Hidden windows over the Qt event loop: a window is a QObject on the main
// thread; a posted message waits in a queue of the main loop's own.
#include "platform/messages/messages.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>

#include <glib.h>

#include <cstdio>
#include <deque>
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
struct Posted {
    HWND Wnd;
    TMessage Message;
};

struct Registry {
    std::mutex Lock;
    std::unordered_map<HWND, HiddenWindow*> Windows;
    std::uintptr_t Next = 0x1000;
    TExceptionHandler OnException;
    std::deque<Posted> Queue;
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

// Qt's postEvent wakes the loop at every event, even one posted by the loop's own thread,
// and each wake-up is a further turn of the loop; a call's datagrams, captured and played
// buffers post a dozen messages a second that way. Under GLib's loop (Qt's own on Linux) the
// messages wait in the registry's queue, which a source of the main context hands out: a
// message posted while the loop runs on this thread is seen before the loop sleeps again, and
// only one from another thread, or from outside the loop, wakes it.
gboolean QueuedReady(GSource*, gint* Timeout) {
    *Timeout = -1;
    auto& R = Windows();
    std::lock_guard Guard(R.Lock);
    return R.Queue.empty() ? FALSE : TRUE;
}

gboolean QueuedCheck(GSource* Source) {
    gint Timeout = 0;
    return QueuedReady(Source, &Timeout);
}

// How many messages posted while a turn's messages are handled that turn takes besides: a
// socket's batch of datagrams is one message after another, each posted by the recv of the one
// before, and one turn of the loop for each would cost a poll of every descriptor per datagram.
constexpr std::size_t PostedWithinTurn = 256;

gboolean DispatchQueued(GSource*, GSourceFunc, gpointer) {
    auto& R = Windows();
    std::size_t Count = 0;
    {
        std::lock_guard Guard(R.Lock);
        Count = R.Queue.size() + PostedWithinTurn;
    }
    // Those queued so far and a bounded number posted meanwhile: the rest waits for the next
    // turn, so that a handler that always posts again cannot starve the display and the
    // sockets. A handler's modal loop takes the rest itself.
    for (; Count > 0; --Count) {
        HiddenWindow* Window = nullptr;
        TMessage Message{};
        {
            std::lock_guard Guard(R.Lock);
            if (R.Queue.empty())
                break;
            Posted P = R.Queue.front();
            R.Queue.pop_front();
            auto It = R.Windows.find(P.Wnd);
            if (It == R.Windows.end())
                continue; // destroyed since
            Window = It->second;
            Message = P.Message;
        }
        Window->Dispatch(Message);
    }
    return G_SOURCE_CONTINUE;
}

GSourceFuncs QueuedFuncs{QueuedReady, QueuedCheck, DispatchQueued, nullptr, nullptr, nullptr};

GMainContext* QueueContext() {
    static GMainContext* Context = []() -> GMainContext* {
        QAbstractEventDispatcher* Loop =
            QAbstractEventDispatcher::instance(QCoreApplication::instance()->thread());
        if (Loop == nullptr || !Loop->inherits("QEventDispatcherGlib"))
            return nullptr;
        GSource* Source = g_source_new(&QueuedFuncs, sizeof(GSource));
        g_source_set_can_recurse(Source, TRUE); // a handler's modal box runs a loop of its own
        g_source_set_name(Source, "gomonets posted messages");
        // Ahead of Qt's timers, as Qt's own posted events are: a message posted before a
        // timer fell due is handled first.
        g_source_set_priority(Source, G_PRIORITY_DEFAULT - 1);
        GMainContext* Main = g_main_context_default();
        g_source_attach(Source, Main);
        g_source_unref(Source);
        return Main;
    }();
    return Context;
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
    if (QCoreApplication::instance() == nullptr)
        return FALSE;
    GMainContext* Context = QueueContext();
    auto& R = Windows();
    {
        std::lock_guard Guard(R.Lock);
        auto It = R.Windows.find(Wnd);
        if (It == R.Windows.end())
            return FALSE;
        if (Context == nullptr) {
            // Held under the lock so that the window cannot be deleted in between;
            // postEvent itself is thread-safe.
            QCoreApplication::postEvent(It->second, new WindowMessageEvent(Msg, WParam, LParam));
            return TRUE;
        }
        R.Queue.push_back({Wnd, TMessage{Msg, WParam, LParam, 0}});
    }
    if (g_main_context_is_owner(Context) == FALSE)
        g_main_context_wakeup(Context);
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
