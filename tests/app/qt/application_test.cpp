// The application object: the standard error display, minimising and restoring, the tray
// click, and the form's hooks for the components that follow its life.
#include "tests/app/qt/AppFixture.h"

#include "platform/exception.h"

#include <QSystemTrayIcon>
#include <QTimer>

#include <stdexcept>

namespace {

using test::AppTest;
using test::Calls;

TEST_F(AppTest, ErrorDisplayAddsAFullStopOnlyAfterACharacterThatSortsAfterIt) {
    struct Case {
        const char* Message;
        const char* Shown;
    };
    const Case Cases[] = {
        {"WaveIn-Open The specified resource does not exist.",
         "WaveIn-Open The specified resource does not exist."},
        {"WaveOutOpen raised an unknown error (code #1)",
         "WaveOutOpen raised an unknown error (code #1)"}, // ')' sorts before '.'
        {"Unable to write to gomonets.INI", "Unable to write to gomonets.INI."},
        {"Что-то не так", "Что-то не так."},
        {"Done!", "Done!"},
        {"Why?", "Why?."},
        {"", ""},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Message);
        sim::Log().Clear();
        win::Application->ShowException(win::Exception(C.Message));
        EXPECT_EQ(sim::Log().Take(), Calls{ErrorBox(C.Shown)});
    }
}

TEST_F(AppTest, ExceptionsLeavingHandlersReachTheErrorDisplay) {
    win::HWND Wnd =
        win::AllocateHWnd([](win::TMessage&) { throw std::runtime_error("from a message"); });
    win::PostMessage(Wnd, 960, 0, 0);
    test::ProcessPostedMessages();
    win::DeallocateHWnd(Wnd);
    win::CallHandler([] { throw win::Exception("from a Qt signal"); });
    EXPECT_EQ(sim::Log().Take(),
              (Calls{ErrorBox("from a message."), ErrorBox("from a Qt signal.")}));
}

TEST_F(AppTest, MinimisingWithoutATrayLeavesTheWindowOnTheTaskbarToComeBackFrom) {
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable()) << "the offscreen platform has none";
    Form1->show();
    Form1->showMinimized(); // the window's minimise button
    test::ProcessPostedMessages();
    EXPECT_EQ(win::IsIconic(win::Application->Handle()), win::TRUE);
    EXPECT_TRUE(Form1->isVisible()) << "no tray to bring it back from, so not hidden";
    EXPECT_TRUE(Form1->isMinimized());

    Form1->CoolTrayIcon1Click(Form1->CoolTrayIcon1);
    EXPECT_EQ(win::IsIconic(win::Application->Handle()), win::FALSE);
    EXPECT_TRUE(Form1->isVisible());
    EXPECT_FALSE(Form1->isMinimized());
}

TEST_F(AppTest, ApplicationWindowTakesTheMinimiseAndRestoreCommands) {
    Form1->show();
    win::PostMessage(win::Application->Handle(), win::WM_SYSCOMMAND, win::SC_MINIMIZE, 0);
    test::ProcessPostedMessages();
    EXPECT_EQ(win::IsIconic(win::Application->Handle()), win::TRUE);
    EXPECT_TRUE(Form1->isMinimized());
    // The low bits of the command are the system's and do not change it.
    win::PostMessage(win::Application->Handle(), win::WM_SYSCOMMAND, win::SC_RESTORE | 2, 0);
    test::ProcessPostedMessages();
    EXPECT_EQ(win::IsIconic(win::Application->Handle()), win::FALSE);
    EXPECT_FALSE(Form1->isMinimized());
    EXPECT_TRUE(Form1->isVisible());
}

TEST_F(AppTest, TrayClickShowsTheWindowAgainAndEachShowingRunsTheHookFirst) {
    int Showings = 0;
    bool VisibleInHook = true;
    win::TFormHooks Hooks;
    Hooks.BeforeShow = [&] {
        ++Showings;
        VisibleInHook = Form1->isVisible();
    };
    Form1->AddHooks(&Hooks);
    Form1->show();
    EXPECT_EQ(Showings, 1);
    EXPECT_FALSE(VisibleInHook) << "the hook runs before the window is visible";

    // As the tray leaves it: the application minimised, the window hidden.
    win::Application->Minimize();
    Form1->hide();
    QSystemTrayIcon* Tray = Form1->findChild<QSystemTrayIcon*>();
    ASSERT_NE(Tray, nullptr);
    Q_EMIT Tray->activated(QSystemTrayIcon::Trigger);
    EXPECT_EQ(Showings, 2);
    EXPECT_TRUE(Form1->isVisible());
    EXPECT_FALSE(Form1->isMinimized());
    EXPECT_EQ(win::IsIconic(win::Application->Handle()), win::FALSE);

    // A click while the window is shown brings it to the front and is no new showing.
    Q_EMIT Tray->activated(QSystemTrayIcon::Trigger);
    EXPECT_EQ(Showings, 2);
    Form1->RemoveHooks(&Hooks);
}

TEST_F(AppTest, TrayDoubleClickCountsAsOneClickAndOtherButtonsAsNone) {
    int Clicks = 0;
    Form1->CoolTrayIcon1->OnClick = [&](win::TObject* Sender) {
        EXPECT_EQ(Sender, Form1->CoolTrayIcon1);
        ++Clicks;
    };
    QSystemTrayIcon* Tray = Form1->findChild<QSystemTrayIcon*>();
    ASSERT_NE(Tray, nullptr);
    Q_EMIT Tray->activated(QSystemTrayIcon::Trigger);
    Q_EMIT Tray->activated(QSystemTrayIcon::DoubleClick);
    Q_EMIT Tray->activated(QSystemTrayIcon::Context);
    Q_EMIT Tray->activated(QSystemTrayIcon::MiddleClick);
    EXPECT_EQ(Clicks, 1);
}

TEST_F(AppTest, HooksFollowClosingAndDestructionWhileTheControlsExist) {
    Calls Seen;
    win::TFormHooks Hooks;
    Hooks.CloseAllowed = [&] { Seen.push_back("close " + Form1->Edit1->text().toStdString()); };
    Hooks.Destroying = [&] {
        Seen.push_back("destroy " + Form1->ComboBox1->currentText().toStdString());
        throw win::Exception("Unable to write to gomonets.INI");
    };
    Form1->AddHooks(&Hooks);
    QTimer::singleShot(0, [] { Form1->close(); });
    win::Application->Run();
    EXPECT_EQ(Seen, (Calls{"close 169.254.146.31", "destroy 224.0.0.1"}));
    EXPECT_EQ(Form1, nullptr);
    // The error from the destruction is shown, and the destruction goes on.
    Calls Boxes = Take({"MessageBoxA"});
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_NE(Boxes[0].find("\"Unable to write to gomonets.INI.\", \"Гомонец\", 0x10)"),
              std::string::npos);
}

} // namespace
