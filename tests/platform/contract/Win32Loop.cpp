// The message loop of the contract tests where the messages service is the system's own.
#include "tests/platform/contract/Contract.h"

#include <windows.h>

namespace contract {

bool RunUntil(const std::function<bool()>& Done, std::chrono::milliseconds Timeout) {
    const auto Deadline = std::chrono::steady_clock::now() + Timeout;
    for (;;) {
        Advance();
        MSG Message;
        while (::PeekMessageA(&Message, nullptr, 0, 0, PM_REMOVE))
            ::DispatchMessageA(&Message);
        if (Done())
            return true;
        if (std::chrono::steady_clock::now() >= Deadline)
            return false;
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

void RunFor(std::chrono::milliseconds Time) {
    RunUntil([] { return false; }, Time);
}

} // namespace contract
