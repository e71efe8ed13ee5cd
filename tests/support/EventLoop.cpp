#include "tests/support/EventLoop.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

namespace test {

void ProcessPostedMessages() {
    // A handler may post further messages; a few rounds settle them.
    for (int Round = 0; Round < 8; ++Round)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

bool RunUntil(const std::function<bool()>& Done, std::chrono::milliseconds Timeout) {
    const auto Deadline = std::chrono::steady_clock::now() + Timeout;
    while (!Done()) {
        if (std::chrono::steady_clock::now() >= Deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

} // namespace test
