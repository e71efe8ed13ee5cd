// The real message box: its title, text, button and icon, and messages handled while it is open.
#include "platform/messages.h"
#include "platform/msgbox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// What the inspection found, filled in while MessageBoxA is still blocking its caller.
// ModalBlocksOthers starts as true, the failing value, so that a box never inspected cannot pass
// for one that leaves other windows usable.
struct Seen {
    bool Found = false;
    QString Title, Text;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
    int Buttons = 0;
    bool OkButton = false;
    bool ModalBlocksOthers = true;
    int MessagesWhileOpen = 0;
};

// Looks for the open box from inside its own event loop, notes what it shows, and presses OK.
void InspectAndClose(Seen& S, const int& Messages) {
    for (QWidget* W : QApplication::topLevelWidgets()) {
        auto* Box = qobject_cast<QMessageBox*>(W);
        if (Box == nullptr || !Box->isVisible())
            continue;
        S.Found = true;
        S.Title = Box->windowTitle();
        S.Text = Box->text();
        S.Icon = Box->icon();
        S.Buttons = static_cast<int>(Box->buttons().size());
        S.OkButton = Box->button(QMessageBox::Ok) != nullptr;
        S.ModalBlocksOthers = QApplication::activeModalWidget() != nullptr;
        S.MessagesWhileOpen = Messages;
        // The click ends the box and lets MessageBoxA return, so everything is noted before it.
        Box->button(QMessageBox::Ok)->click();
        return;
    }
    // No box is visible yet, so look again in 10 ms.
    QTimer::singleShot(10, [&S, &Messages] { InspectAndClose(S, Messages); });
}

TEST(MessageBox, ShowsItsTextAndOneOkButtonWhileMessagesGoOn) {
    struct Case {
        const char* Caption;
        win::UINT Style;
        QString Title;
        QMessageBox::Icon Icon;
    };
    // A null caption gives the title "Error", and a style without icon bits gives no icon.
    const Case Cases[] = {
        {nullptr, win::MB_SETFOREGROUND, QStringLiteral("Error"), QMessageBox::NoIcon},
        {"Гомонец", win::MB_OK | win::MB_ICONERROR, QStringLiteral("Гомонец"),
         QMessageBox::Critical},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Title.toStdString());
        int Messages = 0;
        win::HWND Wnd = win::AllocateHWnd([&](win::TMessage&) { ++Messages; });
        // Posted before the box opens and not dispatched here, so a count of 1 at the inspection
        // shows that the box's own loop serves other windows too.
        win::PostMessage(Wnd, win::WM_USER + 11, 0, 0);
        Seen S;
        // Set before the call, since MessageBoxA does not return until the box is closed, and the
        // inspection is what closes it.
        QTimer::singleShot(20, [&S, &Messages] { InspectAndClose(S, Messages); });
        EXPECT_EQ(win::MessageBoxA(nullptr, "Server error: -1", C.Caption, C.Style), win::IDOK);
        win::DeallocateHWnd(Wnd);
        ASSERT_TRUE(S.Found);
        EXPECT_EQ(S.Title, C.Title);
        EXPECT_EQ(S.Text, QStringLiteral("Server error: -1"));
        EXPECT_EQ(S.Icon, C.Icon);
        EXPECT_EQ(S.Buttons, 1);
        EXPECT_TRUE(S.OkButton);
        EXPECT_FALSE(S.ModalBlocksOthers) << "a box without an owner leaves the windows usable";
        EXPECT_EQ(S.MessagesWhileOpen, 1) << "the posted message is handled while the box is open";
    }
}

} // namespace
