// The message loop of the contract tests where the messages service is Qt's.
#include "tests/platform/contract/Contract.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

namespace contract {

bool RunUntil(const std::function<bool()>& Done, std::chrono::milliseconds Timeout) {
    const auto Deadline = std::chrono::steady_clock::now() + Timeout;
    for (;;) {
        Advance();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (Done())
            return true;
        if (std::chrono::steady_clock::now() >= Deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
}

void RunFor(std::chrono::milliseconds Time) {
    RunUntil([] { return false; }, Time);
}

} // namespace contract
