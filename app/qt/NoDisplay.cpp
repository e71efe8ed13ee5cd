#include "app/qt/NoDisplay.h"

#include <QMessageLogContext>
#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

struct THeldMessage {
    QtMsgType Type;
    QString Category;
    QString Text;
};

QtMessageHandler PreviousHandler = nullptr;
std::vector<THeldMessage>& Held() {
    static std::vector<THeldMessage> Messages;
    return Messages;
}

void HoldMessage(QtMsgType Type, const QMessageLogContext& Context, const QString& Text) {
    if (Type == QtFatalMsg) {
        // Without a display there is no window to show anything in.
        std::fputs("gomonets: no graphical display was found\n", stderr);
        std::fflush(stderr);
        std::_Exit(1);
    }
    Held().push_back(
        {Type, QString::fromUtf8(Context.category != nullptr ? Context.category : ""), Text});
}

} // namespace

void ExitQuietlyWithoutDisplay() {
    PreviousHandler = qInstallMessageHandler(HoldMessage);
}

void DisplayOpened() {
    qInstallMessageHandler(PreviousHandler);
    for (const THeldMessage& M : Held()) {
        const QByteArray Category = M.Category.toUtf8();
        const QMessageLogContext Context(nullptr, 0, nullptr, Category.constData());
        qt_message_output(M.Type, Context, M.Text);
    }
    Held().clear();
}
