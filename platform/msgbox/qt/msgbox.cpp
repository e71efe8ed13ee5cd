// MessageBoxA as a QMessageBox with an event loop of its own: the call returns when the box is
// closed, while posted messages, device notifications and socket readiness go on being handled.
#include "platform/msgbox/msgbox.h"
#include "platform/msgbox/qt/EndBoxes.h"

#include "platform/forms/forms.h"

#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <cstdio>
#include <vector>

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

// The loops of the boxes that are open, the innermost last; all on the main thread.
std::vector<QEventLoop*> GOpenBoxes;
bool GEnded = false;

} // namespace

void EndMessageBoxes() {
    GEnded = true;
    for (QEventLoop* Loop : GOpenBoxes)
        Loop->quit();
}

int MessageBoxA(HWND hWnd, const char* lpText, const char* lpCaption, UINT uType) {
    const char* Text = lpText == nullptr ? "" : lpText;
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
        std::fprintf(stderr, "gomonets: %s\n", Text);
        return 0; // as Windows does when it cannot show the box
    }
    if (GEnded) {
        std::fprintf(stderr, "gomonets: %s\n", Text);
        return IDOK;
    }
    // A form as owner is disabled while its box is open, as Windows disables a box's owner; a
    // box without one (or owned by a hidden window, which takes no input anyway) blocks nothing.
    QWidget* Owner = FindControl(hWnd);
    // On the heap: an owner destroyed while the box is open takes its child box with it.
    QPointer<QMessageBox> Box = new QMessageBox(Owner);
    Box->setWindowModality(Owner != nullptr ? Qt::WindowModal : Qt::NonModal);
    // A box without an owner sits in no window's layer: below any window that stays on top,
    // such as the main form of another copy of the program, which would hide it. It stays on
    // top itself, as the newest window of that layer.
    if (Owner == nullptr)
        Box->setWindowFlag(Qt::WindowStaysOnTopHint);
    Box->setWindowTitle(lpCaption == nullptr ? QStringLiteral("Error")
                                             : QString::fromUtf8(lpCaption));
    Box->setTextFormat(Qt::PlainText);
    Box->setText(QString::fromUtf8(Text));
    Box->setIcon(Icon(uType));
    Box->setStandardButtons(QMessageBox::Ok);
    Box->setDefaultButton(QMessageBox::Ok);
    Box->setEscapeButton(QMessageBox::Ok);
    if ((uType & MB_SETFOREGROUND) != 0) {
        QMessageBox* Shown = Box;
        QTimer::singleShot(0, Shown, [Shown] {
            Shown->raise();
            Shown->activateWindow();
        });
    }
    // Not exec(): that would block every window, and a box without an owner leaves them usable.
    QEventLoop Loop;
    QObject::connect(Box, &QMessageBox::finished, &Loop, &QEventLoop::quit);
    QObject::connect(Box, &QObject::destroyed, &Loop, &QEventLoop::quit);
    Box->show();
    GOpenBoxes.push_back(&Loop);
    Loop.exec();
    std::erase(GOpenBoxes, &Loop);
    delete Box.data();
    // One OK button: however the box was closed, that is the answer.
    return IDOK;
}

} // namespace win
