// The real message box: its title, text, button and icon, its owner, and messages handled while
// it is open.
#include "platform/forms/forms.h"
#include "platform/messages/messages.h"
#include "platform/msgbox/msgbox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Filled in by InspectAndClose while the box is open and read by the test after MessageBoxA has
// returned. Several defaults are values that the tests do not expect, such as no buttons, blocking
// others and application modality, so a field left unset fails its check.
struct Seen {
    bool Found = false;
    QString Title, Text;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
    int Buttons = 0;
    bool OkButton = false;
    bool ModalBlocksOthers = true;
    int MessagesWhileOpen = 0;
    QWidget* Parent = nullptr;
    Qt::WindowModality Modality = Qt::ApplicationModal;
};

// Looks for the open box from inside its own event loop, notes what it shows, and presses OK.
void InspectAndClose(Seen& S, const int& Messages) {
    for (QWidget* W : QApplication::topLevelWidgets()) {
        auto* Box = qobject_cast<QMessageBox*>(W);
        // A box that exists but is not shown yet is passed over and looked for again on a later
        // try.
        if (Box == nullptr || !Box->isVisible())
            continue;
        S.Found = true;
        S.Title = Box->windowTitle();
        S.Text = Box->text();
        S.Icon = Box->icon();
        S.Buttons = static_cast<int>(Box->buttons().size());
        S.OkButton = Box->button(QMessageBox::Ok) != nullptr;
        S.ModalBlocksOthers = QApplication::activeModalWidget() != nullptr;
        // Messages is a reference to the test's counter, so this is the count at the moment of
        // inspection, before the box closes.
        S.MessagesWhileOpen = Messages;
        S.Parent = Box->parentWidget();
        S.Modality = Box->windowModality();
        // The click ends the box and lets MessageBoxA return, so everything wanted from Box is
        // read before it.
        Box->button(QMessageBox::Ok)->click();
        return;
    }
    // No visible box yet: try again in 10 ms. The timer keeps references to the test's locals,
    // which stay alive because the test is still inside MessageBoxA.
    QTimer::singleShot(10, [&S, &Messages] { InspectAndClose(S, Messages); });
}

TEST(MessageBox, ShowsItsTextAndOneOkButtonWhileMessagesGoOn) {
    struct Case {
        const char* Caption;
        win::UINT Style;
        QString Title;
        QMessageBox::Icon Icon;
    };
    // A null caption gives the title "Error", and a style without an icon flag gives no icon; the
    // second row has both a caption and an icon of its own.
    const Case Cases[] = {
        {nullptr, win::MB_SETFOREGROUND, QStringLiteral("Error"), QMessageBox::NoIcon},
        {"Гомонец", win::MB_OK | win::MB_ICONERROR, QStringLiteral("Гомонец"),
         QMessageBox::Critical},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Title.toStdString());
        int Messages = 0;
        win::HWND Wnd = win::AllocateHWnd([&](win::TMessage&) { ++Messages; });
        // Posted before the box opens and not processed in between, so only the box's own loop can
        // bring Messages to 1.
        win::PostMessage(Wnd, win::WM_USER + 11, 0, 0);
        Seen S;
        // Has to be started before MessageBoxA, which blocks until the button is pressed; the
        // timer then fires inside the box's loop.
        QTimer::singleShot(20, [&S, &Messages] { InspectAndClose(S, Messages); });
        EXPECT_EQ(win::MessageBoxA(nullptr, "Server error: -1", C.Caption, C.Style), win::IDOK);
        // Done before the ASSERT below, which leaves the test on failure: the handler refers to
        // Messages, a local of this pass.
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

// Notes the blocking of a window by a modal one, which is how Qt disables a window for input.
class BlockWatch : public QObject {
public:
    bool eventFilter(QObject*, QEvent* E) override {
        if (E->type() == QEvent::WindowBlocked)
            Blocked = true;
        if (E->type() == QEvent::WindowUnblocked)
            Blocked = false;
        // False lets the event go on to the form, so watching does not change how the form
        // behaves.
        return false;
    }
    bool Blocked = false;
};

TEST(MessageBox, AFormAsOwnerIsDisabledWhileItsBoxIsOpenAndOtherOwnersBlockNothing) {
    win::TForm Form(nullptr);
    Form.show();
    win::HWND Hidden = win::AllocateHWnd([](win::TMessage&) {});
    struct Case {
        const char* Name;
        win::HWND Owner;
        QWidget* Parent;
        Qt::WindowModality Modality;
    };
    // Only a form becomes the box's parent, and the box is then modal to that window alone. A
    // hidden window is a valid handle with no widget behind it, so it is expected to act just like
    // no owner.
    const Case Cases[] = {
        {"the form", Form.Handle(), &Form, Qt::WindowModal},
        {"no owner", nullptr, nullptr, Qt::NonModal},
        {"a hidden window", Hidden, nullptr, Qt::NonModal},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        // A new watch for each row, so that a block noted in one row cannot pass for one in the
        // next; it is taken off the form again at the end of the row.
        BlockWatch Watch;
        Form.installEventFilter(&Watch);
        bool BlockedWhileOpen = false;
        // Looked at once the box has been shown and Qt has told the blocked windows.
        QTimer::singleShot(50, [&] { BlockedWhileOpen = Watch.Blocked; });
        Seen S;
        int Messages = 0;
        // Later than the 50 ms look at the watch, because InspectAndClose closes the box and the
        // form would be unblocked by then.
        QTimer::singleShot(60, [&S, &Messages] { InspectAndClose(S, Messages); });
        EXPECT_EQ(win::MessageBoxA(C.Owner, "WaveOutOpen Unsupported audio format.", "Гомонец",
                                   win::MB_OK | win::MB_ICONERROR),
                  win::IDOK);
        ASSERT_TRUE(S.Found);
        EXPECT_EQ(S.Parent, C.Parent);
        EXPECT_EQ(S.Modality, C.Modality);
        // True for the form's row only. In the other two the form is still shown and watched, but
        // nothing may block it.
        EXPECT_EQ(BlockedWhileOpen, C.Parent != nullptr);
        // Gives events still waiting after the close a chance to reach the watch before it is
        // read.
        QApplication::processEvents();
        EXPECT_FALSE(Watch.Blocked) << "the owner is usable again once the box is closed";
        Form.removeEventFilter(&Watch);
    }
    win::DeallocateHWnd(Hidden);
}

TEST(MessageBox, AnOwnerDestroyedWhileItsBoxIsOpenEndsTheBox) {
    // A bare pointer, since the timer below deletes the form while MessageBoxA is still running;
    // nothing may use Form after that call.
    auto* Form = new win::TForm(nullptr);
    Form->show();
    QTimer::singleShot(20, [Form] { delete Form; });
    // The handle is taken before the box opens, while the form still exists. Nobody presses the
    // button here: the owner's end alone must make the call return, and it still answers IDOK.
    EXPECT_EQ(win::MessageBoxA(Form->Handle(), "x", nullptr, win::MB_OK), win::IDOK);
    for (QWidget* W : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<QMessageBox*>(W), nullptr) << "the box went with its owner";
}

} // namespace
