// Hidden windows: messages posted from any thread are handled on the main thread, and a
// destroyed window never gets one.
#include "platform/messages/messages.h"
#include "tests/support/EventLoop.h"

#include <gtest/gtest.h>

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
    DeallocateHWnd(Wnd);
    EXPECT_EQ(PostMessage(Wnd, 957, 0, 0), FALSE);
    EXPECT_EQ(IsWindow(Wnd), FALSE);
    test::ProcessPostedMessages();
    EXPECT_EQ(Count, 0);
}

TEST(HiddenWindow, MayBeDestroyedFromItsOwnHandler) {
    HWND Wnd = nullptr;
    int Count = 0;
    Wnd = AllocateHWnd([&](TMessage&) {
        ++Count;
        DeallocateHWnd(Wnd);
    });
    PostMessage(Wnd, 957, 0, 0);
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
    PostMessage(Wnd, 957, 0, 0);
    PostMessage(Other, 957, 0, 0);
    test::ProcessPostedMessages();
    EXPECT_EQ(Shown, "WaveOut-Write failed");
    EXPECT_EQ(Handled, 1) << "the loop goes on after the error";
    SetMessageExceptionHandler(nullptr);
    DeallocateHWnd(Wnd);
    DeallocateHWnd(Other);
}

TEST(HiddenWindow, SendMessageReturnsTheHandlersResult) {
    HWND Wnd = AllocateHWnd([](TMessage& M) { M.Result = static_cast<LRESULT>(M.WParam) * 2; });
    EXPECT_EQ(SendMessage(Wnd, 1, 21, 0), 42);
    DeallocateHWnd(Wnd);
    EXPECT_EQ(SendMessage(Wnd, 1, 21, 0), 0);
}
