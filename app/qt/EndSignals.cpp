#include "app/qt/EndSignals.h"

#include "platform/forms/forms.h"
#include "platform/msgbox/qt/EndBoxes.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

// A signal handler may do next to nothing: it writes a byte, and the loop reads it.
int SignalPipe[2] = {-1, -1};

// The orderly end has this long; then SIGALRM's default action ends the program, as when its
// main thread waits for something that never comes and cannot read the pipe.
constexpr unsigned EndGraceSeconds = 10;
volatile sig_atomic_t EndAsked = 0;

extern "C" void OnEndSignal(int Signal) {
    const int SavedErrno = errno;
    if (EndAsked == 0) {
        EndAsked = 1;
        ::alarm(EndGraceSeconds);
    }
    const char Byte = static_cast<char>(Signal);
    // A full pipe already holds a request to close: this one may go.
    [[maybe_unused]] const ssize_t Written = ::write(SignalPipe[1], &Byte, 1);
    errno = SavedErrno;
}

void SetHandler(int Signal, void (*Handler)(int)) {
    struct sigaction Action {};
    Action.sa_handler = Handler;
    sigemptyset(&Action.sa_mask);
    Action.sa_flags = SA_RESTART;
    sigaction(Signal, &Action, nullptr);
}

bool Ignored(int Signal) {
    struct sigaction Current {};
    return sigaction(Signal, nullptr, &Current) == 0 && Current.sa_handler == SIG_IGN;
}

} // namespace

void CloseMainFormOnEndSignals() {
    if (SignalPipe[0] >= 0)
        return;
    if (::pipe2(SignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::perror("gomonets: pipe2");
        return;
    }
    auto* Notifier =
        new QSocketNotifier(SignalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(Notifier, &QSocketNotifier::activated, Notifier, [] {
        char Bytes[64];
        while (::read(SignalPipe[0], Bytes, sizeof Bytes) > 0) {
        }
        // Nobody is left to answer a box: each open one returns, and so do the close's own
        // (its save's error goes to standard error). The close itself waits until the boxes'
        // loops have returned, so that it runs from the loop where the close of a user runs.
        win::EndMessageBoxes();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [] {
                // A hidden form, in the tray, is closed all the same.
                win::CallHandler([] {
                    if (win::TForm* Form = win::Application->MainForm())
                        Form->close();
                });
            },
            Qt::QueuedConnection);
    });

    // A signal ignored by whoever started the program stays ignored: a shell ignores SIGINT
    // for the programs that it starts in the background, so that Ctrl+C leaves them running.
    std::vector<int> Handled;
    for (int Signal : {SIGTERM, SIGINT})
        if (!Ignored(Signal)) {
            SetHandler(Signal, OnEndSignal);
            Handled.push_back(Signal);
        }
    // The shut-down is under way, and may still show the boxes of the destruction's save in
    // loops of their own: a further signal ends it at once.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, Notifier,
                     [Notifier, Handled] {
                         Notifier->setEnabled(false);
                         for (int Signal : Handled)
                             SetHandler(Signal, SIG_DFL);
                     });
}
