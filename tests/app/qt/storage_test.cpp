// The main window's form storage: its settings, the file that the window's runs leave, and the
// texts coming back at the next start and from the tray.
#include "tests/app/qt/AppFixture.h"
#include "tests/support/SettingsFile.h"

#include <QSystemTrayIcon>
#include <QTimer>

namespace {

using test::AppTest;

class FormStorageTest : public AppTest {
protected:
    // The program file of the tests is app_test.
    QString Path() const { return Config.filePath(QStringLiteral("app_test.INI")); }

    std::string ReadFile() const { return test::ReadSettingsFile(Path()); }
    void WriteFile(const std::string& Text) const { test::WriteSettingsFile(Path(), Text); }

    // Each line's key, or the whole line when it has none.
    std::vector<std::string> Keys() const {
        std::vector<std::string> Out;
        const std::string Text = ReadFile();
        for (std::size_t At = 0; At < Text.size();) {
            const std::size_t End = std::min(Text.find("\r\n", At), Text.size());
            const std::string Line = Text.substr(At, End - At);
            Out.push_back(Line.substr(0, Line.find('=')));
            At = End + 2;
        }
        return Out;
    }

    std::string Entry(const std::string& Key) const { return test::SettingsEntry(ReadFile(), Key); }

    // The user's close of the window, after Change has run in the loop.
    void RunAndClose(const std::function<void()>& Change = [] {}) {
        QTimer::singleShot(0, [Change] {
            Change();
            Form1->close();
        });
        win::Application->Run();
    }
};

TEST_F(FormStorageTest, FormStorageKeepsTheWindowsSectionInTheProgramsFile) {
    TFormStorage* Storage = Form1->FormStorage1;
    ASSERT_NE(Storage, nullptr);
    EXPECT_EQ(Storage->Owner(), Form1);
    EXPECT_EQ(Storage->IniSection(), "Set");
    EXPECT_EQ(Storage->StoredProps(), (std::vector<std::string>{"Edit1.Text", "ComboBox1.Text"}));
    EXPECT_EQ(Storage->IniFileName(), "app_test.INI");
    EXPECT_FALSE(Storage->SettingsLoaded()) << "nothing is read before the first showing";

    RunAndClose([] {
        Form1->Edit1->setText(QStringLiteral("10.77.0.1"));
        Form1->ComboBox1->setEditText(QStringLiteral(" 224.5.3.2 "));
    });
    const std::string Screen = "(800x800)"; // the offscreen platform's
    EXPECT_EQ(Keys(),
              (std::vector<std::string>{"[Set]", "FormVersion", "Flags", "ShowCmd", "PixelsPerInch",
                                        "MinMaxPos" + Screen, "MinMaxPos", "NormPos" + Screen,
                                        "NormPos", "Visible", "Edit1_Text", "ComboBox1_Text"}));
    EXPECT_EQ(Entry("ShowCmd"), "1");
    EXPECT_EQ(Entry("Visible"), "0");
    EXPECT_EQ(Entry("Edit1_Text"), "10.77.0.1");
    EXPECT_EQ(Entry("ComboBox1_Text"), "224.5.3.2");

    // The next start: the designed texts until the showing, the stored ones from then on.
    win::Application->CreateForm(Form1);
    EXPECT_EQ(Form1->Edit1->text(), QStringLiteral("169.254.146.31"));
    Form1->show();
    EXPECT_EQ(Form1->Edit1->text(), QStringLiteral("10.77.0.1"));
    EXPECT_EQ(Form1->ComboBox1->currentText(), QStringLiteral("224.5.3.2"));
}

TEST_F(FormStorageTest, WindowDestroyedWithoutACloseSavesTheTextsItStillShows) {
    Form1->show();
    Form1->ComboBox1->setEditText(QStringLiteral("224.0.2.9"));
    win::Application->DestroyForms();
    EXPECT_EQ(Entry("Visible"), "1");
    EXPECT_EQ(Entry("ComboBox1_Text"), "224.0.2.9");
}

TEST_F(FormStorageTest, ComingBackFromTheTrayShowsTheChannelOfTheLastClose) {
    WriteFile("[Set]\r\nComboBox1_Text=224.0.2.1\r\n");
    Form1->show();
    Form1->ComboBox1->setEditText(QStringLiteral("224.7.7.7"));
    Form1->Edit1->setText(QStringLiteral("10.0.0.5"));
    win::Application->Minimize();
    Form1->hide(); // as the tray leaves it
    QSystemTrayIcon* Tray = Form1->findChild<QSystemTrayIcon*>();
    ASSERT_NE(Tray, nullptr);
    Q_EMIT Tray->activated(QSystemTrayIcon::Trigger);
    ASSERT_TRUE(Form1->isVisible());
    EXPECT_EQ(Form1->ComboBox1->currentText(), QStringLiteral("224.0.2.1"));
    EXPECT_EQ(Form1->Edit1->text(), QStringLiteral("10.0.0.5")) << "the file holds none";
}

} // namespace
