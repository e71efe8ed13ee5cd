// The tray on a real X display with a tray host: minimising hides the window there, a click on
// the icon brings it back, and the icon returns when the tray host restarts. Run by
// on_xvfb.sh, which makes the display; wmctl stands in for the window manager.
#include "tests/app/qt/AppFixture.h"

#include <QGuiApplication>
#include <QProcess>
#include <QSystemTrayIcon>
#include <QThread>

#include <memory>

namespace {

using test::AppTest;

class TrayTest : public AppTest {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QStringLiteral("xcb"))
            GTEST_SKIP() << "needs an X display; on_xvfb.sh makes one";
        StartTrayHost();
        AppTest::SetUp();
        Form1->show();
        Icon = Form1->findChild<QSystemTrayIcon*>();
        ASSERT_NE(Icon, nullptr);
    }

    void TearDown() override {
        if (QGuiApplication::platformName() != QStringLiteral("xcb"))
            return;
        AppTest::TearDown();
        StopTrayHost();
    }

    void StartTrayHost() {
        TrayHost = std::make_unique<QProcess>();
        TrayHost->start(
            QStringLiteral("trayer"),
            {QStringLiteral("--edge"), QStringLiteral("bottom"), QStringLiteral("--align"),
             QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("pixel"),
             QStringLiteral("--width"), QStringLiteral("100"), QStringLiteral("--heighttype"),
             QStringLiteral("pixel"), QStringLiteral("--height"), QStringLiteral("24")});
        ASSERT_TRUE(TrayHost->waitForStarted()) << "trayer is missing";
        ASSERT_TRUE(test::RunUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }));
    }

    void StopTrayHost() {
        TrayHost->kill();
        TrayHost->waitForFinished();
        TrayHost.reset();
        test::RunUntil([] { return !QSystemTrayIcon::isSystemTrayAvailable(); });
    }

    // Clicks the icon where the tray shows it until the window is back; false if it never is.
    bool ClickIconUntilShown() {
        for (int Try = 0; Try < 20; ++Try) {
            const QRect Where = Icon->geometry();
            if (Where.isValid()) {
                const QPoint At = Where.center();
                QProcess::execute(QStringLiteral("xdotool"),
                                  {QStringLiteral("mousemove"), QString::number(At.x()),
                                   QString::number(At.y()), QStringLiteral("click"),
                                   QStringLiteral("1")});
            }
            if (test::RunUntil([] { return Form1->isVisible(); }, std::chrono::milliseconds(250)))
                return true;
        }
        return false;
    }

    // The window's minimise button, answered as a window manager answers it: the display runs
    // none. A window minimised by Qt alone stays minimised for Qt until a window manager says
    // otherwise, and on a busy display Qt reported the window's next showing as one more minimise.
    static void MinimiseButton() {
        ASSERT_EQ(QProcess::execute(QStringLiteral(GOMONETS_WMCTL),
                                    {QStringLiteral("iconify"), QString::number(Form1->winId())}),
                  0);
    }

    void MinimiseAndComeBack() {
        MinimiseButton();
        EXPECT_TRUE(test::RunUntil([] { return !Form1->isVisible(); }))
            << "hidden in the tray, its taskbar entry with it";
        test::ProcessPostedMessages();
        EXPECT_EQ(win::IsIconic(win::Application->Handle()), win::TRUE);
        EXPECT_TRUE(Icon->isVisible());

        ASSERT_TRUE(ClickIconUntilShown());
        // The X server reports the state change back some time after the click; on a loaded
        // machine later than the window becomes visible.
        EXPECT_TRUE(test::RunUntil([] { return !Form1->isMinimized(); }));
        test::ProcessPostedMessages();
        EXPECT_TRUE(Form1->isVisible());
        EXPECT_FALSE(Form1->isMinimized());
        EXPECT_EQ(win::IsIconic(win::Application->Handle()), win::FALSE);
    }

    std::unique_ptr<QProcess> TrayHost;
    QSystemTrayIcon* Icon = nullptr;
};

TEST_F(TrayTest, MinimisingHidesInTheTrayAndAClickOnTheIconBringsTheWindowBack) {
    EXPECT_EQ(Icon->toolTip(), QStringLiteral("Гомонец"));
    MinimiseAndComeBack();
}

TEST_F(TrayTest, IconComesBackWhenTheTrayHostRestarts) {
    StopTrayHost();
    StartTrayHost();
    MinimiseAndComeBack();
}

} // namespace
