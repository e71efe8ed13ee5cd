// The form storage on a real X display without a window manager (on_xvfb.sh makes it): the
// window opens where the file says, and a move made on the display is what the close stores.
#include "tests/settings/StorageFixture.h"

#include <QGuiApplication>
#include <QProcess>
#include <QWindow>

namespace {

using test::StorageTest;

// Runs the shared storage tests' fixture against the X server's own view of the window. The
// expected keys need a screen of 800 by 600.
class XcbStorageTest : public StorageTest {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QStringLiteral("xcb"))
            GTEST_SKIP() << "needs an X display; on_xvfb.sh makes one";
        StorageTest::SetUp();
    }

    // TearDown runs even after a skip in SetUp, so the same check keeps it from finalising an
    // application that was never initialised.
    void TearDown() override {
        if (QGuiApplication::platformName() == QStringLiteral("xcb"))
            StorageTest::TearDown();
    }

    // Exposure means the server has put the window on the display; before that its geometry need
    // not be settled.
    void ShowAndWait() {
        Form->show();
        ASSERT_TRUE(test::RunUntil([this] {
            return Form->windowHandle() != nullptr && Form->windowHandle()->isExposed();
        }));
    }

    // A run that fails or takes over five seconds fails the test but does not stop it; OnDisplay
    // then shows "?" for values it cannot find.
    static std::string Xdotool(const QStringList& Arguments) {
        QProcess P;
        P.start(QStringLiteral("xdotool"), Arguments);
        EXPECT_TRUE(P.waitForFinished(5000));
        return P.readAllStandardOutput().toStdString();
    }

    // Where the X server has the window: "x,y wxh".
    std::string OnDisplay() {
        const std::string Shell =
            Xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"),
                     QString::number(Form->winId())});
        // The output has one NAME=value per line: for "X=192" the text after the "=" up to the
        // line's end is "192".
        auto Value = [&](const std::string& Name) {
            const std::size_t At = Shell.find(Name + "=");
            return At == std::string::npos
                       ? std::string("?")
                       : Shell.substr(At + Name.size() + 1,
                                      Shell.find('\n', At) - At - Name.size() - 1);
        };
        return Value("X") + "," + Value("Y") + " " + Value("WIDTH") + "x" + Value("HEIGHT");
    }
};

TEST_F(XcbStorageTest, WindowOpensAtTheStoredPlaceAndAMoveOnTheDisplayIsStored) {
    ShowAndWait();
    EXPECT_EQ(OnDisplay(), "192,109 241x264");
    Xdotool({QStringLiteral("windowmove"), QString::number(Form->winId()), QStringLiteral("300"),
             QStringLiteral("200")});
    // The move reaches Qt as an event, so the close must wait for it or the old place would be
    // stored. Without a frame the stored corner is 300+241, 200+264.
    ASSERT_TRUE(
        test::RunUntil([this] { return Form->frameGeometry().topLeft() == QPoint(300, 200); }));
    Form->close();
    EXPECT_EQ(Entry("NormPos(800x600)"), "300,200,541,464");
    EXPECT_EQ(Entry("ShowCmd"), "1");

    Restart();
    ShowAndWait();
    EXPECT_EQ(OnDisplay(), "300,200 241x264");

    Restart();
    // Written after the restart and before the showing, which reads it. The right and bottom of
    // 900 must not resize the window.
    WriteFile("[Set]\r\nNormPos(800x600)=40,50,900,900\r\nEdit1_Text=10.5.5.5\r\n");
    ShowAndWait();
    EXPECT_EQ(OnDisplay(), "40,50 241x264");
    EXPECT_EQ(Form->Edit1->text(), QStringLiteral("10.5.5.5"));
}

} // namespace
