// Posted messages under GLib's loop, Qt's own on Linux: a message posted by a handler is taken
// in the loop's next turn without waking it, and one from another thread wakes a sleeping loop.
#include "platform/messages/messages.h"
#include "tests/support/EventLoop.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace win;

namespace {

// One blocking turn of the main loop with a timer Ms ahead: how long it slept.
std::chrono::milliseconds OneBlockingTurn(guint Ms) {
    const guint Timer = g_timeout_add(
        Ms, [](gpointer) { return G_SOURCE_REMOVE; }, nullptr);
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

// A chain of messages, each posted by the handler of the one before (a socket's batch, told
// one datagram at a time), is handled within one turn of the loop; one that never ends still
// lets the turn end.
TEST(HiddenWindow, ChainOfPostsIsHandledWithinATurnThatStillEnds) {
    int Count = 0;
    int Until = 0;
    HWND Wnd = nullptr;
    Wnd = AllocateHWnd([&](TMessage&) {
        if (++Count < Until)
            PostMessage(Wnd, 957, 0, 0);
    });
    test::ProcessPostedMessages();
    for (int Chain : {64, 1000000}) {
        Count = 0;
        Until = Chain;
        PostMessage(Wnd, 957, 0, 0);
        g_main_context_iteration(nullptr, FALSE);
        g_main_context_iteration(nullptr, FALSE); // the turn that a post from outside wakes
        if (Chain == 64) {
            EXPECT_EQ(Count, 64);
        } else {
            EXPECT_GT(Count, 64);
            EXPECT_LT(Count, Chain);
        }
    }
    Until = 0;
    test::ProcessPostedMessages();
    DeallocateHWnd(Wnd);
}
