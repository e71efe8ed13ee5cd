// The form storage over a form of its own: the file a save writes, what a reading makes of
// every shape of file, when it reads and writes, and what happens when the file cannot be
// written.
#include "tests/settings/StorageFixture.h"

#include "platform/placement/placement.h"

#include <QDir>
#include <QGuiApplication>
#include <QMetaMethod>

namespace {

using test::StorageTest;

// The screen of the offscreen platform that the tests run on: 800 by 800 pixels, and a frame
// of 2 pixels round every window once it has been shown.
const std::string Screen = "(800x800)";
// The outer size, border included: a form of 241 by 264 with 2 pixels on each side. Saved
// rectangles use it too, so a window at 192,109 is stored with right 192 + 245 = 437 and bottom
// 109 + 268 = 377.
const QSize Frame(245, 268);

// Entries must bring their own CR LF line ends; an empty string gives a file with the section and
// no entries.
std::string Section(const std::string& Entries) {
    return "[Set]\r\n" + Entries;
}

QPoint FramePosition(QWidget* W) {
    return W->frameGeometry().topLeft();
}

// With no file to read, the form keeps its designed place and texts, and the close creates the
// file. The whole content is compared, so the order of the entries and the line ends are checked
// as well as the values.
TEST_F(StorageTest, FirstRunKeepsTheDesignAndItsCloseWritesElevenEntriesInOrder) {
    QPoint Shown;
    QString Texts;
    win::TFormHooks Look;
    // The form is gone once Run returns, so the place and the texts are picked up in the close
    // hook, while it still exists. The hook object and what it captures have to outlive Run.
    Look.CloseAllowed = [&] {
        Shown = FramePosition(Form);
        Texts = Form->Edit1->text() + u' ' + Form->ComboBox1->currentText();
    };
    Form->AddHooks(&Look);
    Run();
    EXPECT_EQ(Shown, QPoint(192, 109));
    EXPECT_EQ(Texts, QStringLiteral("169.254.146.31 224.0.0.1"));
    // Each rectangle is stored twice, under a key with the screen size and under a plain one;
    // -1,-1,-1,-1 stands where no minimised or maximised place is known.
    EXPECT_EQ(ReadFile(), "[Set]\r\n"
                          "FormVersion=0\r\n"
                          "Flags=0\r\n"
                          "ShowCmd=1\r\n"
                          "PixelsPerInch=96\r\n"
                          "MinMaxPos(800x800)=-1,-1,-1,-1\r\n"
                          "MinMaxPos=-1,-1,-1,-1\r\n"
                          "NormPos(800x800)=192,109,437,377\r\n"
                          "NormPos=192,109,437,377\r\n"
                          "Visible=0\r\n"
                          "Edit1_Text=169.254.146.31\r\n"
                          "ComboBox1_Text=224.0.0.1\r\n");
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
}

TEST_F(StorageTest, MovedWindowOpensAtItsNewPlaceWithItsOwnSize) {
    Form->show();
    Form->move(300, 200);
    Run();
    Create();
    Form->show();
    // Only the left and top come from the file; the size is that of the new form.
    EXPECT_EQ(Form->frameGeometry(), QRect(QPoint(300, 200), Frame));
}

TEST_F(StorageTest, TextsComeBackAsTheyWereTyped) {
    struct Case {
        const char* Typed;
        const char* Stored; // the entry's value in the file
        const char* Back;
    };
    // A value whose first and last characters are the same quote is stored inside one more pair of
    // double quotes, because reading strips one pair. A lone quote is its own first and last
    // character, so it is wrapped too and becomes three. Unlike ends, as in 'a", need no wrapping.
    // Blanks at the ends are lost on saving, and CR and LF each turn into a space, since an entry
    // is one line.
    const Case Cases[] = {
        {"  10.0.0.7\t ", "10.0.0.7", "10.0.0.7"},
        {"'224.1.1.1'", "\"'224.1.1.1'\"", "'224.1.1.1'"},
        {"\"224.1.1.1\"", "\"\"224.1.1.1\"\"", "\"224.1.1.1\""},
        {"\"", "\"\"\"", "\""},
        {"'a\"", "'a\"", "'a\""},
        {"a \"b\" c", "a \"b\" c", "a \"b\" c"},
        {"", "", ""}, // an emptied box stays empty, not the designed text
        {"Канал №1", "Канал №1", "Канал №1"},
        {"10.0.0.1\r\n10.0.0.2", "10.0.0.1  10.0.0.2", "10.0.0.1  10.0.0.2"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Typed);
        Form->show();
        // The texts are set after the showing, because the showing reads the file and would put
        // the previous round's text over them.
        Form->Edit1->setText(QString::fromUtf8(C.Typed));
        Form->ComboBox1->setCurrentText(QString::fromUtf8(C.Typed));
        Run();
        EXPECT_EQ(Entry("Edit1_Text"), C.Stored);
        EXPECT_EQ(Entry("ComboBox1_Text"), C.Stored);
        Create();
        Form->show();
        EXPECT_EQ(Form->Edit1->text(), QString::fromUtf8(C.Back));
        EXPECT_EQ(Form->ComboBox1->currentText(), QString::fromUtf8(C.Back));
        Restart();
    }
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
}

TEST_F(StorageTest, StoredTextsAreTrimmedCutAndDefaultOnlyWhenAbsent) {
    struct Case {
        std::string Entry; // the file's Edit1_Text line, or none
        QString Back;
    };
    // An absent entry leaves the designed text, while an entry with nothing after the equals sign
    // empties the box. Blanks inside the quotes go as well, and the key matches in either case. A
    // long value is cut to 2047 characters from its start: 1500 of x leave room for 547 of y.
    const Case Cases[] = {
        {"", QStringLiteral("169.254.146.31")},
        {"Edit1_Text=\r\n", QString()},
        {"Edit1_Text=\"  10.0.0.9  \"\r\n", QStringLiteral("10.0.0.9")},
        {"edit1_text='10.0.0.9'\r\n", QStringLiteral("10.0.0.9")},
        {"Edit1_Text=" + std::string(3000, 'x') + "\r\n", QString(2047, u'x')},
        {"Edit1_Text=" + std::string(1500, 'x') + std::string(1500, 'y') + "\r\n",
         QString(1500, u'x') + QString(547, u'y')},
    };
    for (const Case& C : Cases) {
        // The first 40 characters are enough to name the case; some entries run to 3000.
        SCOPED_TRACE(C.Entry.substr(0, 40));
        WriteFile(Section(C.Entry));
        Form->show();
        EXPECT_EQ(Form->Edit1->text(), C.Back);
        EXPECT_EQ(Form->ComboBox1->currentText(), QStringLiteral("224.0.0.1"));
        Restart();
    }
    // Two bytes to a character: still 2047 characters.
    const QString Long = QString(3000, QChar(0x0416));
    WriteFile(Section("Edit1_Text=" + Long.toStdString() + "\r\n"));
    Form->show();
    EXPECT_EQ(Form->Edit1->text(), QString(2047, QChar(0x0416)));
}

// Text that is not valid UTF-8 is decoded as code page 1251, where ff, fe and c3 are я, ю and Г.
// As long as the box still shows the decoded text, a save writes the file's bytes back rather than
// UTF-8, so a station that reads the file in that code page still understands it.
TEST_F(StorageTest, TextThatIsNoUtf8ReadsAsWindowsCyrillicAndIsKeptUntilEdited) {
    // A Windows station's file, in its ANSI code page: "Канал 1", and bytes that no code page
    // of the kind would make into an address.
    const std::string Edit1 = "\xff\xfe"
                              "10.99.0.1\xc3";
    const std::string Combo = "\xca\xe0\xed\xe0\xeb 1";
    // The blanks and apostrophes round the second value belong to the line, not to the text: the
    // save below writes the bare bytes back without them.
    WriteFile(Section("Edit1_Text=" + Edit1 + "\r\nComboBox1_Text=  '" + Combo + "'\r\n"));
    Form->show();
    EXPECT_EQ(Form->Edit1->text(), QStringLiteral("яю10.99.0.1Г"));
    EXPECT_EQ(Form->ComboBox1->currentText(), QStringLiteral("Канал 1"));
    Run();
    EXPECT_EQ(Entry("Edit1_Text"), Edit1) << "nobody touched the box";
    EXPECT_EQ(Entry("ComboBox1_Text"), Combo);

    // Edited, a text is written as every text of this program is, in UTF-8; the other stays.
    Create();
    Form->show();
    EXPECT_EQ(Form->ComboBox1->currentText(), QStringLiteral("Канал 1"));
    // Only this box changes, which shows that the choice between UTF-8 and the old bytes is made
    // for each entry separately.
    Form->Edit1->setText(QStringLiteral("Канал 2"));
    Run();
    EXPECT_EQ(Entry("Edit1_Text"), "Канал 2");
    EXPECT_EQ(Entry("ComboBox1_Text"), Combo);
    // Typed back to what the file held, it is the file's again.
    Create();
    Form->show();
    // Two changes that end at the text first read: what counts is the text at the time of saving,
    // not whether the box was ever edited.
    Form->ComboBox1->setCurrentText(QStringLiteral("x"));
    Form->ComboBox1->setCurrentText(QStringLiteral("Канал 1"));
    Run();
    EXPECT_EQ(Entry("ComboBox1_Text"), Combo);
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
}

TEST_F(StorageTest, StoredPositionMovesTheWindowButNeverResizesIt) {
    struct Case {
        std::string Entries;
        QPoint At;
    };
    // The key for the present screen size wins over the plain one unless its value is empty. A
    // lone comma is not empty, so the plain key stays unread and both numbers take their defaults.
    // Numbers may be hex (0x20 is 32), and a run of commas and blanks counts as one separator. One
    // that is no number or does not fit in 32 bits keeps the designed coordinate, without harm to
    // the other: abc,77 gives 192,77. A place beyond the screen is pulled in to 800 - 241 = 559
    // and 800 - 264 = 536, but a small overhang such as -5 stays.
    const Case Cases[] = {
        // a larger rectangle: its left and top only; the plain key is not read
        {"NormPos" + Screen + "=300,200,900,700\r\nNormPos=10,10,251,274\r\n", {300, 200}},
        {"NormPos=10,20,251,284\r\n", {10, 20}},
        {"NormPos" + Screen + "=\r\nNormPos=10,20,251,284\r\n", {10, 20}},
        {"NormPos(1024x768)=50,60,291,324\r\nNormPos=70,80,311,344\r\n", {70, 80}},
        {"normpos" + Screen + "=  300 ,, 200  \r\n", {300, 200}},
        {"NormPos" + Screen + "=0x20,0X30,1,1\r\n", {32, 48}},
        {"NormPos" + Screen + "=abc,77\r\n", {192, 77}},
        {"NormPos" + Screen + "=,\r\nNormPos=10,20\r\n", {192, 109}},
        {"MinMaxPos" + Screen + "=1,2,3,4\r\n", {192, 109}},
        {"NormPos" + Screen + "=99999999999,-5,0,0\r\n", {192, -5}},
        // a screen that is gone: brought back where it can be reached (placed before the
        // first showing, when the frame is not known yet)
        {"NormPos" + Screen + "=5000,5000,5241,5264\r\n", {800 - 241, 800 - 264}},
        {"NormPos" + Screen + "=-2147483648,2147483647,2147483647,0\r\n", {0, 800 - 264}},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Entries);
        // Each round has to write its file after the previous Restart: destroying a form that was
        // shown but not closed saves its own position.
        WriteFile(Section(C.Entries));
        Form->show();
        EXPECT_EQ(Form->frameGeometry(), QRect(C.At, Frame));
        Restart();
    }
}

TEST_F(StorageTest, ChangedPixelsPerInchKeepsTheDesignedPlaceButRestoresStateAndTexts) {
    // Asked of the platform, so that the stored value is sure to differ from it by 24 in the first
    // half and to equal it in the second.
    const int Now = win::GetDeviceCaps(win::GetDC(nullptr), win::LOGPIXELSY);
    ASSERT_GT(Now, 0);
    WriteFile(Section("PixelsPerInch=" + std::to_string(Now + 24) + "\r\nShowCmd=2\r\nNormPos" +
                      Screen + "=300,200,541,464\r\nEdit1_Text=10.1.1.1\r\n"));
    Form->show();
    // The minimising of ShowCmd=2 is only posted by the showing, so the messages must run before
    // the state is checked.
    test::ProcessPostedMessages();
    EXPECT_EQ(FramePosition(Form), QPoint(192, 109));
    EXPECT_EQ(Form->Edit1->text(), QStringLiteral("10.1.1.1"));
    EXPECT_EQ(win::IsIconic(win::Application->Handle()), win::TRUE);

    // The first form was shown and not closed, so its destruction writes the file; the second file
    // must come after it.
    Restart();
    WriteFile(Section("PixelsPerInch=" + std::to_string(Now) + "\r\nNormPos" + Screen +
                      "=300,200,541,464\r\n"));
    Form->show();
    EXPECT_EQ(FramePosition(Form), QPoint(300, 200));
}

// A negative version makes the reading ignore every other entry, so position, texts and minimised
// state all stay as designed. The save then replaces values in the lines where they stand and
// appends the entries that were not there, which explains the mixed order below; the section
// before it is left as it was.
TEST_F(StorageTest, FormVersionBelowZeroRestoresNothingAndTheCloseWritesEverythingAnew) {
    WriteFile("[Other]\r\nKeep=1\r\n[Set]\r\nFormVersion=-1\r\nShowCmd=2\r\nNormPos" + Screen +
              "=300,200,541,464\r\nEdit1_Text=10.1.1.1\r\nComboBox1_Text=224.9.9.9\r\n");
    QPoint Shown;
    win::TFormHooks Look;
    Look.CloseAllowed = [&] { Shown = FramePosition(Form); };
    Form->AddHooks(&Look);
    Run();
    EXPECT_EQ(Shown, QPoint(192, 109));
    EXPECT_EQ(ReadFile(), "[Other]\r\nKeep=1\r\n[Set]\r\n"
                          "FormVersion=0\r\n"
                          "ShowCmd=1\r\n"
                          "NormPos(800x800)=192,109,437,377\r\n"
                          "Edit1_Text=169.254.146.31\r\n"
                          "ComboBox1_Text=224.0.0.1\r\n"
                          "Flags=0\r\n"
                          "PixelsPerInch=96\r\n"
                          "MinMaxPos(800x800)=-1,-1,-1,-1\r\n"
                          "MinMaxPos=-1,-1,-1,-1\r\n"
                          "NormPos=192,109,437,377\r\n"
                          "Visible=0\r\n");
}

TEST_F(StorageTest, IntegersAreDecimalOrHexAndAnythingElseTakesTheDefault) {
    struct Case {
        const char* FormVersion;
        bool Applied;
    };
    // The version serves as a probe: a value read as negative blocks the restoring, and one that
    // is no integer takes a default that does not. Thus -0x1 is -1 and blocks, while "- 1" and 1.5
    // are no integers. 0xFFFFFFFF is too large for a signed 32-bit number and takes the default
    // instead of wrapping round to -1.
    const Case Cases[] = {
        {"0", true},   {"3", true},          {"+1", true},    {"0x0", true},
        {"", true},    {"abc", true},        {"1.5", true},   {"99999999999", true},
        {"0x", true},  {"-1", false},        {"-0x1", false}, {"-2147483648", false},
        {"- 1", true}, {"0xFFFFFFFF", true},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.FormVersion);
        WriteFile(
            Section(std::string("FormVersion=") + C.FormVersion + "\r\nEdit1_Text=10.1.1.1\r\n"));
        Form->show();
        EXPECT_EQ(Form->Edit1->text(),
                  C.Applied ? QStringLiteral("10.1.1.1") : QStringLiteral("169.254.146.31"));
        // A refused version still counts as a reading, which matters because a form whose file was
        // not read does not save.
        EXPECT_TRUE(Form->FormStorage1->SettingsLoaded());
        Restart();
    }
}

TEST_F(StorageTest, StoredStateMinimisesOnlyAtStartUpAndMaximisesAtEveryShowing) {
    struct Case {
        const char* ShowCmd;
        bool Tray;
        bool Maximised;
    };
    // 2, 6 and 7 are the minimised states and 3 the maximised one; other numbers, and text that is
    // no number, show the window normally. Hex is accepted here as well, but -2 is not taken for
    // 2.
    const Case Cases[] = {
        {"2", true, false},  {"6", true, false},  {"7", true, false},  {"0x2", true, false},
        {"3", false, true},  {"1", false, false}, {"5", false, false}, {"9", false, false},
        {"0", false, false}, {"4", false, false}, {"x", false, false}, {"-2", false, false},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.ShowCmd);
        WriteFile(Section(std::string("ShowCmd=") + C.ShowCmd + "\r\n"));
        Form->show();
        EXPECT_TRUE(Form->isVisible()) << "shown as usual first";
        // It is the application that gets minimised, not the form: afterwards the form is hidden
        // and IsIconic is true for the application's window.
        EXPECT_FALSE(Form->isMinimized());
        test::ProcessPostedMessages();
        EXPECT_EQ(win::IsIconic(win::Application->Handle()), C.Tray ? win::TRUE : win::FALSE);
        EXPECT_EQ(Form->isVisible(), !C.Tray);
        EXPECT_EQ(Form->isMaximized(), C.Maximised);
        Restart();
    }
}

// Each showing reads the file again, yet a stored minimised state acts only on the first one.
// Otherwise a click on the tray icon would send the window straight back to the tray.
TEST_F(StorageTest, ComingBackFromTheTrayReadsTheFileButStaysShown) {
    WriteFile(Section("ShowCmd=2\r\nComboBox1_Text=224.5.3.2\r\n"));
    Form->show();
    test::ProcessPostedMessages();
    ASSERT_FALSE(Form->isVisible());
    // The second trip shows that the state is ignored at later showings too, not just once.
    for (int Trip = 0; Trip < 2; ++Trip) {
        SCOPED_TRACE(Trip);
        Form->ComboBox1->setCurrentText(QStringLiteral("224.3.2.4"));
        // The tray icon's click.
        win::Application->Restore();
        Form->show();
        // A minimising posted by the showing would take effect here, so the checks below have to
        // follow it.
        test::ProcessPostedMessages();
        EXPECT_TRUE(Form->isVisible());
        EXPECT_EQ(win::IsIconic(win::Application->Handle()), win::FALSE);
        EXPECT_EQ(Form->ComboBox1->currentText(), QStringLiteral("224.5.3.2"));
        win::Application->Minimize();
        test::ProcessPostedMessages();
        EXPECT_FALSE(Form->isVisible());
    }
    // Without an entry the typed text stays.
    WriteFile(Section("ShowCmd=2\r\n"));
    Form->ComboBox1->setCurrentText(QStringLiteral("224.3.2.4"));
    win::Application->Restore();
    Form->show();
    EXPECT_EQ(Form->ComboBox1->currentText(), QStringLiteral("224.3.2.4"));
}

// Qt makes the session manager that the signal carries, and the storage never looks at it.
void EndSession() {
    QObject Manager;
    // The signal is raised through its meta-method, because a QSessionManager cannot be
    // constructed here. The type name and the address are passed separately, so a plain QObject
    // can take its place as long as no receiver uses it as the named class. The direct connection
    // means that the save is finished when the call returns.
    QMetaMethod::fromSignal(&QGuiApplication::commitDataRequest)
        .invoke(qApp, Qt::DirectConnection, QGenericArgument("QSessionManager&", &Manager));
}

TEST_F(StorageTest, SessionEndInTheTraySavesTheMinimisedStateForTheNextStart) {
    Form->show();
    Form->Edit1->setText(QStringLiteral("10.2.2.2"));
    win::Application->Minimize();
    test::ProcessPostedMessages();
    ASSERT_FALSE(Form->isVisible());
    EndSession();
    // ShowCmd carries the minimised state, while NormPos keeps the place of the normal window, so
    // a later restore still knows where to put it.
    EXPECT_EQ(Entry("ShowCmd"), "2");
    EXPECT_EQ(Entry("Visible"), "0");
    EXPECT_EQ(Entry("Edit1_Text"), "10.2.2.2");
    EXPECT_EQ(Entry("NormPos"), "192,109,437,377");
    // With this mark set, the destruction in Restart does not save a second time.
    EXPECT_TRUE(Form->FormStorage1->SettingsSaved());

    // The session ended and the process with it; the next start goes to the tray.
    Restart();
    Form->show();
    test::ProcessPostedMessages();
    EXPECT_FALSE(Form->isVisible());
    EXPECT_EQ(win::IsIconic(win::Application->Handle()), win::TRUE);
    EXPECT_EQ(Form->Edit1->text(), QStringLiteral("10.2.2.2"));
}

TEST_F(StorageTest, SessionEndSavesOnlyWhenTheFormAllowsAndTheFileWasRead) {
    // Started minimised and never shown: neither read nor written.
    EndSession();
    // A form that was not shown has not read its file, and saving it would write designed values
    // over stored ones. Neither the session end nor the destruction in Restart creates a file.
    EXPECT_EQ(ReadFile(), "(none)");
    Restart();
    EXPECT_EQ(ReadFile(), "(none)");

    Form->show();
    // The session end asks the form just as a close does; a refusal leaves the disk untouched, and
    // the next request can still save.
    Form->AllowClose = false;
    EndSession();
    EXPECT_EQ(ReadFile(), "(none)");
    Form->AllowClose = true;
    EndSession();
    EXPECT_EQ(Entry("ShowCmd"), "1");
}

TEST_F(StorageTest, ClosingAtAnotherScreenSizeAddsItsPairAndLeavesTheOthers) {
    // The file comes from a 1024x768 screen and has no pair for 800x800, so the plain NormPos
    // places the window at 50,60.
    WriteFile(Section("FormVersion=0\r\nMinMaxPos(1024x768)=-1,-1,-1,-1\r\nNormPos(1024x768)=50,"
                      "60,291,324\r\nNormPos=50,60,291,324\r\nVisible=1\r\n"));
    Run();
    // The pair for the other screen is unchanged. The plain key and the new pair hold this form's
    // outer size: 50 + 245 = 295 and 60 + 268 = 328, where the file had 291 and 324.
    EXPECT_EQ(ReadFile(), "[Set]\r\n"
                          "FormVersion=0\r\n"
                          "MinMaxPos(1024x768)=-1,-1,-1,-1\r\n"
                          "NormPos(1024x768)=50,60,291,324\r\n"
                          "NormPos=50,60,295,328\r\n"
                          "Visible=0\r\n"
                          "Flags=0\r\n"
                          "ShowCmd=1\r\n"
                          "PixelsPerInch=96\r\n"
                          "MinMaxPos(800x800)=-1,-1,-1,-1\r\n"
                          "MinMaxPos=-1,-1,-1,-1\r\n"
                          "NormPos(800x800)=50,60,295,328\r\n"
                          "Edit1_Text=169.254.146.31\r\n"
                          "ComboBox1_Text=224.0.0.1\r\n");
}

// Visible tells which save wrote last: a close writes 0, and the destruction of a form still on
// screen writes 1.
TEST_F(StorageTest, DestructionSavesOnlyWithoutAnAllowedCloseSinceTheLastReading) {
    Form->show();
    Form->close();
    EXPECT_EQ(Entry("Visible"), "0");
    Form->show(); // a new reading clears the saved mark
    Form->Edit1->setText(QStringLiteral("10.3.3.3"));
    Restart();
    EXPECT_EQ(Entry("Visible"), "1");
    EXPECT_EQ(Entry("Edit1_Text"), "10.3.3.3");

    Form->show();
    // A refused close neither saves nor sets the mark, so the form is still due to be saved later.
    Form->AllowClose = false;
    Form->close();
    EXPECT_TRUE(Form->isVisible());
    EXPECT_FALSE(Form->FormStorage1->SettingsSaved());
    Form->AllowClose = true;
    Form->close();
    EXPECT_EQ(Entry("Visible"), "0");
    // Typed after the saved close and with no new showing, this text is lost at the destruction.
    Form->Edit1->setText(QStringLiteral("10.4.4.4"));
    Restart();
    EXPECT_EQ(Entry("Edit1_Text"), "10.3.3.3") << "saved at the close, not again";
}

TEST_F(StorageTest, UnwritableFileIsReportedTwiceAndTheProgramStillEnds) {
    // A directory in the file's place: no one can write it, root included.
    ASSERT_TRUE(QDir(Config.path()).mkdir(QStringLiteral("gomonets.INI")));
    // The close fails to save and so does not set the saved mark; the destruction therefore tries
    // again, which gives the second message.
    Run();
    EXPECT_EQ(win::Application->MainForm(), nullptr) << "Run returned and the form is gone";
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"Unable to write to gomonets.INI.",
                                                 "Unable to write to gomonets.INI."}));
    // The failed saves have not replaced or removed the directory.
    EXPECT_TRUE(QFileInfo(Path()).isDir());
}

TEST_F(StorageTest, FailedWriteKeepsTheEntriesBeforeItAndTheDestructionTriesAgain) {
    // A key that the profile functions refuse stops the save in the middle.
    auto* Odd = new QLineEdit(QStringLiteral("odd"), Form);
    // The equals sign would end up inside the key, where it separates key from value.
    Odd->setObjectName(QStringLiteral("Odd=Name"));
    // The order matters: Edit1.Text is written before the refused key and ComboBox1.Text would
    // come after it. The three entries between that name no component, no known property or no
    // property at all are skipped without a message, so they cannot be what stops the save.
    Form->FormStorage1->SetStoredProps({"Edit1.Text", "Missing.Text", "Edit1.NoSuchProperty",
                                        "Edit1", "Odd=Name.Text", "ComboBox1.Text"});
    WriteFile("[Other]\r\nKeep=1\r\n");
    Form->show();
    Form->close();
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Unable to write to gomonets.INI."});
    EXPECT_FALSE(Form->FormStorage1->SettingsSaved());
    // Entries are written one by one and not undone on failure: those before the bad key are in
    // the file, the later one is absent, and the foreign section is kept.
    EXPECT_EQ(Entry("Keep"), "1");
    EXPECT_EQ(Entry("Visible"), "0");
    EXPECT_EQ(Entry("Edit1_Text"), "169.254.146.31");
    EXPECT_EQ(Entry("Missing_Text"), "(absent)");
    EXPECT_EQ(Entry("ComboBox1_Text"), "(absent)");
    Restart();
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Unable to write to gomonets.INI."});
    // The value changed from 0 to 1, so the second attempt really wrote its first entries before
    // it stopped at the same key.
    EXPECT_EQ(Entry("Visible"), "1");
}

TEST(FormStorageName, IsTheProgramFileNameWithTheExtensionINI) {
    // Only the part after the last dot of the file name is replaced, so archive.tar.gz keeps its
    // .tar. Dots in directory names do not count, a leading dot starts a name and not an
    // extension, and a trailing dot is an empty extension. The case of the name is kept.
    const std::pair<const char*, const char*> Cases[] = {
        {"/usr/bin/gomonets", "gomonets.INI"}, {"/opt/Gomonets/GOMONETS.EXE", "GOMONETS.INI"},
        {"/home/u/a.b/prog", "prog.INI"},      {"/tmp/archive.tar.gz", "archive.tar.INI"},
        {"/home/u/.hidden", ".hidden.INI"},    {"gomonets.", "gomonets.INI"},
    };
    for (const auto& [Program, Ini] : Cases)
        EXPECT_EQ(TFormStorage::DefaultIniFileName(Program), Ini) << Program;
}

} // namespace
