// EventLoop.h over the thread's Win32 message queue.
#include "tests/support/EventLoop.h"

#include <windows.h>

namespace test {
namespace {

void DispatchQueued() {
    MSG Message;
    while (::PeekMessageA(&Message, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&Message);
        ::DispatchMessageA(&Message);
    }
}

} // namespace

void ProcessPostedMessages() {
    // A handler may post further messages; a few rounds settle them.
    for (int Round = 0; Round < 8; ++Round)
        DispatchQueued();
}

bool RunUntil(const std::function<bool()>& Done, std::chrono::milliseconds Timeout) {
    const auto Deadline = std::chrono::steady_clock::now() + Timeout;
    while (!Done()) {
        if (std::chrono::steady_clock::now() >= Deadline)
            return false;
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        DispatchQueued();
    }
    return true;
}

} // namespace test
