// The form storage on Windows: over kernel32's own profile functions and user32's placement of
// a real window, the file that the saves write and what the readings make of it, against the
// same expectations as the Linux file.
#include "settings/FormStorage.h"
#include "tests/settings/win32/PlainForm.h"
#include "tests/support/EventLoop.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <unistd.h>

namespace {

using test::TPlainApplication;
using test::TPlainForm;

// The header names the section the fixture gives the storage. Entries must bring their own line
// ends, and an empty argument leaves a section without keys, so the defaults apply.
std::string Section(const std::string& Entries) {
    return "[Set]\r\n" + Entries;
}

// Count is in copies of S, not in bytes: "Ж" takes two bytes in UTF-8, so 5000 copies make 10000
// bytes.
std::string Repeated(const std::string& S, int Count) {
    std::string Out;
    for (int I = 0; I < Count; ++I)
        Out += S;
    return Out;
}

// Each test drives one form and its storage over a file in the Windows directory, where the
// profile functions look for a bare file name. The storage gets only Name, while the tests read
// and write through the full Path, so both must lead to the same file.
class Win32StorageTest : public ::testing::Test {
protected:
    void SetUp() override {
        char Dir[MAX_PATH];
        // The call returns 0 on failure and the size it needs when the buffer is too small, so
        // only a length below the buffer's size means that Dir was filled.
        const UINT Length = ::GetWindowsDirectoryA(Dir, sizeof Dir);
        ASSERT_TRUE(Length > 0 && Length < sizeof Dir);
        // Of this run alone: other programs in the prefix keep gomonets.INI there.
        Name = "gomonets_storage_" + std::to_string(::getpid()) + ".INI";
        Path = std::string(Dir) + "\\" + Name;
        Clean();
        Screen = "(" + std::to_string(::GetSystemMetrics(SM_CXSCREEN)) + "x" +
                 std::to_string(::GetSystemMetrics(SM_CYSCREEN)) + ")";
        // The handler holds this fixture's address, so TearDown has to take it away before the
        // fixture goes.
        win::SetMessageExceptionHandler(
            [this](const std::exception& E) { Errors.push_back(E.what()); });
        Create();
    }

    // The form goes first, because its destruction may still save or report an error and the
    // handler must be there to record it. The file is removed last, or that save would leave a new
    // one behind.
    void TearDown() override {
        Destroy();
        win::SetMessageExceptionHandler(nullptr);
        Clean();
    }

    // Path is a directory in the test of the unwritable file and a plain file otherwise. Each of
    // the two calls fails without effect on the other kind and on a missing entry.
    void Clean() {
        ::RemoveDirectoryA(Path.c_str());
        std::remove(Path.c_str());
    }

    // The storage is built on a reference to the form, so the form comes first. The names are set
    // before anything is shown, since the showing reads the file.
    void Create() {
        Form = std::make_unique<TPlainForm>(App);
        Storage = std::make_unique<TFormStorage>(nullptr, *Form);
        Storage->SetIniFileName(Name);
        Storage->SetIniSection("Set");
        Storage->SetStoredProps({"Edit1.Text", "ComboBox1.Text"});
    }

    // The hooks run while the storage still exists, as it acts on them; then the storage goes
    // before the form it refers to. Without a form this does nothing, so a test may call it and
    // TearDown may call it again.
    void Destroy() {
        if (!Form)
            return;
        Form->BeforeDestruction();
        Storage.reset();
        Form.reset();
    }

    // A run of the program: shown, closed by the user, destroyed; the next run's form is made.
    void Run() {
        Form->Show();
        Form->Close();
        Restart();
    }

    // Ends the run without a close, then starts the next run.
    void Restart() {
        // App outlives the forms, so its minimised state would pass into the next run unless it is
        // restored here. The new form starts with the designed place and texts, and anything else
        // it shows must come from the file.
        Destroy();
        App.Restore();
        Create();
    }

    std::string ReadFile() const {
        std::ifstream In(Path, std::ios::binary);
        // "(none)" tells a missing file from an empty one. Binary mode keeps the \r\n pairs that
        // the expectations spell out.
        if (!In)
            return "(none)";
        std::stringstream S;
        S << In.rdbuf();
        return S.str();
    }
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // storage reads it.
    void WriteFile(const std::string& Text) const { std::ofstream(Path, std::ios::binary) << Text; }
    // The value of Key in the file, or "(absent)".
    std::string Entry(const std::string& Key) const {
        const std::string Text = ReadFile();
        // The line break before the key and the "=" after it make the match exact: "NormPos" does
        // not find "NormPos(800x600)=". Case counts, the section does not, and a key on the file's
        // very first line is not found.
        const std::string Line = "\r\n" + Key + "=";
        const std::size_t At = Text.find(Line);
        if (At == std::string::npos)
            return "(absent)";
        const std::size_t From = At + Line.size();
        return Text.substr(From, Text.find("\r\n", From) - From);
    }

    // Members are destroyed from the last to the first, so even without TearDown the storage would
    // go before the form and the form before the application.
    TPlainApplication App;
    std::unique_ptr<TPlainForm> Form;
    std::unique_ptr<TFormStorage> Storage;
    std::string Name;
    std::string Path;
    // The screen size as it stands in key names, such as "(800x600)".
    std::string Screen;
    std::vector<std::string> Errors;
};

// NormPos holds left, top, right and bottom: the designed 192,109 plus the 245 by 268 frame gives
// 437,377. After the move to 300,200 the same frame ends at 545,468, which the next run must show.
TEST_F(Win32StorageTest, FirstRunWritesElevenEntriesInOrderAndTheNextOpensWhereItWasLeft) {
    Run();
    EXPECT_EQ(ReadFile(), "[Set]\r\n"
                          "FormVersion=0\r\n"
                          "Flags=0\r\n"
                          "ShowCmd=1\r\n"
                          "PixelsPerInch=96\r\n"
                          "MinMaxPos" +
                              Screen +
                              "=-1,-1,-1,-1\r\n"
                              "MinMaxPos=-1,-1,-1,-1\r\n"
                              "NormPos" +
                              Screen +
                              "=192,109,437,377\r\n"
                              "NormPos=192,109,437,377\r\n"
                              "Visible=0\r\n"
                              "Edit1_Text=169.254.146.31\r\n"
                              "ComboBox1_Text=224.0.0.1\r\n");
    Form->Show();
    Form->Move(300, 200);
    Form->Close();
    Restart();
    Form->Show();
    const RECT R = Form->Frame();
    EXPECT_EQ((std::vector<LONG>{R.left, R.top, R.right, R.bottom}),
              (std::vector<LONG>{300, 200, 545, 468}));
    EXPECT_EQ(Errors, std::vector<std::string>{});
}

TEST_F(Win32StorageTest, TextsComeBackAsTheyWereTyped) {
    struct Case {
        const char* Typed;
        const char* Stored;
        const char* Back;
    };
    // Reading strips one pair of matching outer quotes, so a text that begins and ends with the
    // same quote is stored inside an extra pair. A lone quote counts as both ends and is stored as
    // three, while 'a" has unlike ends and stays bare. A line break would split the entry, so \r
    // and \n each become a space.
    const Case Cases[] = {
        {"  10.0.0.7\t ", "10.0.0.7", "10.0.0.7"},
        {"'224.1.1.1'", "\"'224.1.1.1'\"", "'224.1.1.1'"},
        {"\"224.1.1.1\"", "\"\"224.1.1.1\"\"", "\"224.1.1.1\""},
        {"\"", "\"\"\"", "\""},
        {"'a\"", "'a\"", "'a\""},
        {"a \"b\" c", "a \"b\" c", "a \"b\" c"},
        {"", "", ""},
        {"Канал №1", "Канал №1", "Канал №1"},
        {"10.0.0.1\r\n10.0.0.2", "10.0.0.1  10.0.0.2", "10.0.0.1  10.0.0.2"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Typed);
        Form->Show();
        // The texts are set after the showing, which would otherwise replace them with the stored
        // ones.
        Form->Texts = {{"Edit1", C.Typed}, {"ComboBox1", C.Typed}};
        Form->Close();
        Restart();
        EXPECT_EQ(Entry("Edit1_Text"), C.Stored);
        EXPECT_EQ(Entry("ComboBox1_Text"), C.Stored);
        Form->Show();
        EXPECT_EQ(Form->Texts["Edit1"], C.Back);
        EXPECT_EQ(Form->Texts["ComboBox1"], C.Back);
        // Show does nothing on a visible window, so the next case needs a new, hidden form.
        Restart();
    }
    EXPECT_EQ(Errors, std::vector<std::string>{});
}

TEST_F(Win32StorageTest, StoredTextsAreTrimmedCutAndDefaultOnlyWhenAbsent) {
    // An absent key leaves the form's own text, but a key with an empty value clears it. The cut
    // is at 2047 characters, not bytes: 1500 x and 547 y in one case, and in the last one x with
    // 2046 two-byte letters, 4093 bytes in all.
    const std::pair<std::string, std::string> Cases[] = {
        {"", "169.254.146.31"},
        {"Edit1_Text=\r\n", ""},
        {"Edit1_Text=\"  10.0.0.9  \"\r\n", "10.0.0.9"},
        {"edit1_text='10.0.0.9'\r\n", "10.0.0.9"},
        {"Edit1_Text = 10.0.0.9 \r\n", "10.0.0.9"},
        {"Edit1_Text=" + std::string(3000, 'x') + "\r\n", std::string(2047, 'x')},
        {"Edit1_Text=" + std::string(1500, 'x') + std::string(1500, 'y') + "\r\n",
         std::string(1500, 'x') + std::string(547, 'y')},
        // Longer than the read buffer, which then ends inside a character.
        {"Edit1_Text=x" + Repeated("Ж", 5000) + "\r\n", "x" + Repeated("Ж", 2046)},
    };
    for (const auto& [Line, Back] : Cases) {
        SCOPED_TRACE(Line.substr(0, 40));
        // Written after the previous form is gone, so that a save at its destruction cannot
        // replace the case's text.
        WriteFile(Section(Line));
        Form->Show();
        EXPECT_EQ(Form->Texts["Edit1"], Back);
        EXPECT_EQ(Form->Texts["ComboBox1"], "224.0.0.1");
        Restart();
    }
}

TEST_F(Win32StorageTest, TextThatIsNoUtf8ReadsAsWindowsCyrillicAndIsKeptUntilEdited) {
    // The bytes of "Канал 1" in code page 1251. Saving the untouched box must give back these
    // bytes, without the spaces and quotes around them, while an edited box is stored as UTF-8.
    const std::string Combo = "\xca\xe0\xed\xe0\xeb 1";
    WriteFile(Section("ComboBox1_Text=  '" + Combo + "'\r\n"));
    Form->Show();
    EXPECT_EQ(Form->Texts["ComboBox1"], "Канал 1");
    Form->Close();
    Restart();
    EXPECT_EQ(Entry("ComboBox1_Text"), Combo) << "nobody touched the box";
    Form->Show();
    Form->Texts["ComboBox1"] = "Канал 2";
    Form->Close();
    Restart();
    EXPECT_EQ(Entry("ComboBox1_Text"), "Канал 2");
}

TEST_F(Win32StorageTest, SavesReplaceEntriesWhereTheyStandAndAddTheRestAtTheSectionsEnd) {
    struct Case {
        std::string Before;
        std::string After;
    };
    // A key already present keeps its line and gets a new value; missing keys follow in the order
    // of a first save. In the second case no key exists for this screen size, so the plain NormPos
    // places the window, and the save writes 50,60,295,328 under the screen's own key too.
    const Case Cases[] = {
        // FormVersion -1: nothing restored, everything written anew.
        {"[Other]\r\nKeep=1\r\n[Set]\r\nFormVersion=-1\r\nShowCmd=2\r\nNormPos" + Screen +
             "=300,200,541,464\r\nEdit1_Text=10.1.1.1\r\n",
         "[Other]\r\nKeep=1\r\n[Set]\r\nFormVersion=0\r\nShowCmd=1\r\nNormPos" + Screen +
             "=192,109,437,377\r\nEdit1_Text=169.254.146.31\r\nFlags=0\r\nPixelsPerInch=96\r\n"
             "MinMaxPos" +
             Screen +
             "=-1,-1,-1,-1\r\nMinMaxPos=-1,-1,-1,-1\r\nNormPos=192,109,437,377\r\n"
             "Visible=0\r\nComboBox1_Text=224.0.0.1\r\n"},
        // Another screen size's pair stays; the plain keys take the last save.
        {"[Set]\r\nNormPos(1x1)=50,60,295,328\r\nNormPos=50,60,295,328\r\n",
         "[Set]\r\nNormPos(1x1)=50,60,295,328\r\nNormPos=50,60,295,328\r\nFormVersion=0\r\n"
         "Flags=0\r\nShowCmd=1\r\nPixelsPerInch=96\r\nMinMaxPos" +
             Screen + "=-1,-1,-1,-1\r\nMinMaxPos=-1,-1,-1,-1\r\nNormPos" + Screen +
             "=50,60,295,328\r\nVisible=0\r\nEdit1_Text=169.254.146.31\r\n"
             "ComboBox1_Text=224.0.0.1\r\n"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Before);
        WriteFile(C.Before);
        Run();
        EXPECT_EQ(ReadFile(), C.After);
    }
}

TEST_F(Win32StorageTest, StoredPositionMovesTheWindowButNeverResizesIt) {
    struct Case {
        std::string Entries;
        POINT At;
    };
    // An empty value for this screen falls back to the plain key. Commas and spaces in a row count
    // as one separator, 0x20 is read as 32, and abc is no number, so the top stays 109. A pixel
    // density other than the current 96 leaves the window at its designed place.
    const Case Cases[] = {
        // a larger rectangle: its left and top only; the plain key is not read
        {"NormPos" + Screen + "=300,200,900,700\r\nNormPos=10,10,251,274\r\n", {300, 200}},
        {"NormPos" + Screen + "=\r\nNormPos=10,20,251,284\r\n", {10, 20}},
        {"normpos" + Screen + "=  300 ,, 200  \r\n", {300, 200}},
        {"NormPos" + Screen + "=0x20,abc\r\n", {32, 109}},
        {"PixelsPerInch=120\r\nNormPos" + Screen + "=300,200,545,468\r\n", {192, 109}},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Entries);
        WriteFile(Section(C.Entries));
        Form->Show();
        const RECT R = Form->Frame();
        EXPECT_EQ((std::vector<LONG>{R.left, R.top, R.right - R.left, R.bottom - R.top}),
                  (std::vector<LONG>{C.At.x, C.At.y, 245, 268}));
        Restart();
    }
}

TEST_F(Win32StorageTest, StoredStateMinimisesOnlyAtStartUpAndMaximisesAtTheShowing) {
    WriteFile(Section("ShowCmd=2\r\n"));
    Form->Show();
    EXPECT_TRUE(::IsWindowVisible(Form->Window())) << "shown as usual first";
    test::ProcessPostedMessages();
    // The minimising is posted during the showing, so it takes effect only once messages are
    // processed. The count is static and carries over between tests: 1 holds while nothing earlier
    // in the process has minimised.
    EXPECT_EQ(TPlainApplication::Minimises, 1);
    EXPECT_FALSE(::IsWindowVisible(Form->Window()));
    // Back from the tray: read again, and it stays.
    App.Restore();
    Form->Show();
    test::ProcessPostedMessages();
    EXPECT_EQ(TPlainApplication::Minimises, 1);
    EXPECT_TRUE(::IsWindowVisible(Form->Window()));

    Restart();
    // The file is written after the restart, since the old form's destruction may save its own
    // state.
    WriteFile(Section("ShowCmd=3\r\n"));
    Form->Show();
    EXPECT_TRUE(::IsZoomed(Form->Window()));
    EXPECT_TRUE(::IsWindowVisible(Form->Window()));
    Form->Close();
    EXPECT_EQ(Entry("ShowCmd"), "3");
    EXPECT_EQ(Entry("NormPos"), "192,109,437,377") << "the normal rectangle, not the maximised";
}

TEST_F(Win32StorageTest, SessionEndInTheTraySavesTheMinimisedState) {
    Form->Show();
    Form->Texts["Edit1"] = "10.2.2.2";
    ::PostMessageA(App.Handle(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
    test::ProcessPostedMessages();
    ASSERT_TRUE(::IsIconic(App.Handle()));
    // A refused session end runs no hook, so nothing is written. Once it is allowed, ShowCmd is 2
    // because the application's window is minimised; the form itself is merely hidden.
    Form->AllowClose = false;
    Form->EndSession();
    EXPECT_EQ(ReadFile(), "(none)");
    Form->AllowClose = true;
    Form->EndSession();
    EXPECT_EQ(Entry("ShowCmd"), "2");
    EXPECT_EQ(Entry("Visible"), "0");
    EXPECT_EQ(Entry("Edit1_Text"), "10.2.2.2");
    EXPECT_TRUE(Storage->SettingsSaved());
}

TEST_F(Win32StorageTest, UnwritableFileIsReportedAtTheCloseAndAgainAtTheDestruction) {
    // A directory under the file's name makes every write fail. Destroy is called here, not left
    // to TearDown, so that the second error is in the list when it is compared.
    ASSERT_TRUE(::CreateDirectoryA(Path.c_str(), nullptr));
    Form->Show();
    Form->Close();
    Destroy();
    const std::string Error = "Unable to write to " + Name;
    EXPECT_EQ(Errors, (std::vector<std::string>{Error, Error}));
}

TEST(Win32FormStorageName, IsTheProgramFileNameWithTheExtensionINI) {
    // The name starts after the last backslash, slash or colon, and only a dot within it begins an
    // extension, so the one in "a.b" does not count. The case of the name is kept.
    const std::pair<const char*, const char*> Cases[] = {
        {"C:\\Program Files\\Gomonets\\gomonets.exe", "gomonets.INI"},
        {"C:\\a.b\\GOMONETS.EXE", "GOMONETS.INI"},
        {"C:/tools/prog", "prog.INI"},
        {"D:gomonets.exe", "gomonets.INI"},
    };
    for (const auto& [Program, Ini] : Cases)
        EXPECT_EQ(TFormStorage::DefaultIniFileName(Program), Ini) << Program;
    // The storage's own default comes from the program file: this test's.
    TPlainApplication App;
    TPlainForm Form(App);
    // The expected name is that of the test program, so it changes with the program's. The section
    // defaults to the form's Name().
    EXPECT_EQ(TFormStorage(nullptr, Form).IniFileName(), "settings_test.INI");
    EXPECT_EQ(TFormStorage(nullptr, Form).IniSection(), "TPlainForm");
}

} // namespace
