// MessageBoxA as a QMessageBox with an event loop of its own: the call returns when the box is
// closed, while posted messages, device notifications and socket readiness go on being handled.
#include "platform/msgbox.h"

#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QTimer>

#include <cstdio>

namespace win {
namespace {

constexpr UINT MB_ICONMASK = 0x000000F0;
constexpr UINT MB_ICONQUESTION = 0x00000020;
constexpr UINT MB_ICONWARNING = 0x00000030;
constexpr UINT MB_ICONINFORMATION = 0x00000040;

QMessageBox::Icon Icon(UINT uType) {
    switch (uType & MB_ICONMASK) {
    case MB_ICONERROR:
        return QMessageBox::Critical;
    case MB_ICONQUESTION:
        return QMessageBox::Question;
    case MB_ICONWARNING:
        return QMessageBox::Warning;
    case MB_ICONINFORMATION:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

} // namespace

int MessageBoxA(HWND hWnd, const char* lpText, const char* lpCaption, UINT uType) {
    // The owner is one of our hidden windows, never a widget: the box has no parent either way.
    (void)hWnd;
    const char* Text = lpText == nullptr ? "" : lpText;
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
        std::fprintf(stderr, "gomonets: %s\n", Text);
        return 0; // as Windows does when it cannot show the box
    }
    QMessageBox Box;
    Box.setModal(false); // a message box is modal by default
    Box.setWindowTitle(lpCaption == nullptr ? QStringLiteral("Error")
                                            : QString::fromUtf8(lpCaption));
    Box.setTextFormat(Qt::PlainText);
    Box.setText(QString::fromUtf8(Text));
    Box.setIcon(Icon(uType));
    Box.setStandardButtons(QMessageBox::Ok);
    Box.setDefaultButton(QMessageBox::Ok);
    Box.setEscapeButton(QMessageBox::Ok);
    if ((uType & MB_SETFOREGROUND) != 0) {
        QTimer::singleShot(0, &Box, [&Box] {
            Box.raise();
            Box.activateWindow();
        });
    }
    // Not exec(): that would block the other windows, and a box without an owner leaves them
    // usable.
    QEventLoop Loop;
    QObject::connect(&Box, &QMessageBox::finished, &Loop, &QEventLoop::quit);
    Box.show();
    Loop.exec();
    // One OK button: however the box was closed, that is the answer.
    return IDOK;
}

} // namespace win
