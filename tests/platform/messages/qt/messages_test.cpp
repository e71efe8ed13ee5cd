// Hidden windows: messages posted from any thread are handled on the main thread, and a
// destroyed window never gets one.
#include "platform/messages/messages.h"
#include "tests/support/EventLoop.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace win;

TEST(HiddenWindow, PostedMessagesArriveInOrderOnTheMainThread) {
    std::vector<UINT> Seen;
    std::thread::id HandlerThread;
    HWND Wnd = AllocateHWnd([&](TMessage& M) {
        Seen.push_back(M.Msg);
        HandlerThread = std::this_thread::get_id();
    });
    std::thread Device([&] {
        for (UINT Msg = 960; Msg < 965; ++Msg)
            EXPECT_EQ(PostMessage(Wnd, Msg, 0, 0), TRUE);
    });
    // Joining before the queue is processed means all five posts are made while the main thread
    // runs no handler. Seen is therefore touched by one thread only, and a handler run by the
    // posting itself would show in the check below.
    Device.join();
    EXPECT_TRUE(Seen.empty()) << "posting must not run the handler";
    test::ProcessPostedMessages();
    EXPECT_EQ(Seen, (std::vector<UINT>{960, 961, 962, 963, 964}));
    EXPECT_EQ(HandlerThread, std::this_thread::get_id());
    DeallocateHWnd(Wnd);
}

TEST(HiddenWindow, DestroyedWindowDropsQueuedMessagesAndRefusesNewOnes) {
    int Count = 0;
    HWND Wnd = AllocateHWnd([&](TMessage&) { ++Count; });
    PostMessage(Wnd, 957, 0, 0);
    // The message is still queued when its window goes, so it must be dropped later rather than
    // delivered to a handler that no longer has a window.
    DeallocateHWnd(Wnd);
    EXPECT_EQ(PostMessage(Wnd, 957, 0, 0), FALSE);
    EXPECT_EQ(IsWindow(Wnd), FALSE);
    test::ProcessPostedMessages();
    EXPECT_EQ(Count, 0);
}

TEST(HiddenWindow, MayBeDestroyedFromItsOwnHandler) {
    HWND Wnd = nullptr;
    int Count = 0;
    // The handler takes Wnd by reference because the handle is assigned only after AllocateHWnd
    // returns; a copy would still be null when the handler runs.
    Wnd = AllocateHWnd([&](TMessage&) {
        ++Count;
        DeallocateHWnd(Wnd);
    });
    PostMessage(Wnd, 957, 0, 0);
    // This second message is already queued when the first one's handler destroys the window, so
    // Count must stop at 1, not reach 2.
    PostMessage(Wnd, 957, 0, 0);
    test::ProcessPostedMessages();
    EXPECT_EQ(Count, 1);
}

TEST(HiddenWindow, ExceptionFromAHandlerGoesToTheErrorDisplay) {
    std::string Shown;
    SetMessageExceptionHandler([&](const std::exception& E) { Shown = E.what(); });
    HWND Wnd = AllocateHWnd([](TMessage&) { throw std::runtime_error("WaveOut-Write failed"); });
    int Handled = 0;
    HWND Other = AllocateHWnd([&](TMessage&) { ++Handled; });
    // The throwing window is posted to first, so Other is reached only if the exception does not
    // end the processing of the queue.
    PostMessage(Wnd, 957, 0, 0);
    PostMessage(Other, 957, 0, 0);
    test::ProcessPostedMessages();
    EXPECT_EQ(Shown, "WaveOut-Write failed");
    EXPECT_EQ(Handled, 1) << "the loop goes on after the error";
    // The installed handler holds a reference to the local Shown, so it has to be taken out before
    // the test returns.
    SetMessageExceptionHandler(nullptr);
    DeallocateHWnd(Wnd);
    DeallocateHWnd(Other);
}

TEST(HiddenWindow, SendMessageReturnsTheHandlersResult) {
    HWND Wnd = AllocateHWnd([](TMessage& M) { M.Result = static_cast<LRESULT>(M.WParam) * 2; });
    // Nothing processes the queue here: the handler has run by the time SendMessage returns, and
    // 21 * 2 comes back as 42. Once the window is destroyed the same call gives 0.
    EXPECT_EQ(SendMessage(Wnd, 1, 21, 0), 42);
    DeallocateHWnd(Wnd);
    EXPECT_EQ(SendMessage(Wnd, 1, 21, 0), 0);
}

namespace {

// One blocking turn of the main loop with a timer Ms ahead: how long it slept.
std::chrono::milliseconds OneBlockingTurn(guint Ms) {
    const guint Timer = g_timeout_add(Ms, [](gpointer) { return G_SOURCE_REMOVE; }, nullptr);
    const auto Start = std::chrono::steady_clock::now();
    g_main_context_iteration(nullptr, TRUE);
    const auto Slept = std::chrono::steady_clock::now() - Start;
    if (GSource* S = g_main_context_find_source_by_id(nullptr, Timer))
        g_source_destroy(S);
    return std::chrono::duration_cast<std::chrono::milliseconds>(Slept);
}

GPollFunc GRealPoll = nullptr;
int GWokenPolls = 0;

gint CountingPoll(GPollFD* Fds, guint Count, gint Timeout) {
    const gint Result = GRealPoll(Fds, Count, Timeout);
    if (Result > 0)
        ++GWokenPolls;
    return Result;
}

} // namespace

TEST(HiddenWindow, MessagesPostedByHandlersDoNotWakeTheLoop) {
    int Count = 0;
    HWND Wnd = nullptr;
    Wnd = AllocateHWnd([&](TMessage&) {
        if (++Count < 4)
            PostMessage(Wnd, 957, 0, 0);
    });
    test::ProcessPostedMessages();
    GMainContext* Main = g_main_context_default();
    GRealPoll = g_main_context_get_poll_func(Main);
    g_main_context_set_poll_func(Main, CountingPoll);
    GWokenPolls = 0;
    PostMessage(Wnd, 957, 0, 0); // from outside the loop: this one wakes it
    for (int Turn = 0; Turn < 20 && Count < 4; ++Turn)
        g_main_context_iteration(nullptr, FALSE);
    for (int Turn = 0; Turn < 3; ++Turn)
        g_main_context_iteration(nullptr, FALSE);
    g_main_context_set_poll_func(Main, GRealPoll);
    EXPECT_EQ(Count, 4);
    // Each wake-up is a turn of the loop that does nothing but take it.
    EXPECT_LE(GWokenPolls, 1);
    DeallocateHWnd(Wnd);
}

TEST(HiddenWindow, MessageFromAnotherThreadWakesASleepingLoop) {
    bool Seen = false;
    HWND Wnd = AllocateHWnd([&](TMessage&) { Seen = true; });
    test::ProcessPostedMessages();
    std::thread Device([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        PostMessage(Wnd, 957, 0, 0);
    });
    // The turn that wakes may only take the wake-up; the message follows in the next.
    for (int Turn = 0; Turn < 3 && !Seen; ++Turn)
        EXPECT_LT(OneBlockingTurn(5000).count(), 1000);
    Device.join();
    EXPECT_TRUE(Seen);
    DeallocateHWnd(Wnd);
}
