// The form table tool on small Designer files: a file that fits gives a table; one that does
// not gives one clear line naming the place, and leaves the header as it was.
#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace {

// The build passes the tool's path in as a macro. The tests run it as a separate process and see
// only its exit code, its error output and its files.
const QString Tool = QStringLiteral(GOMONETS_MAKE_FORM_TABLE);

const char* const GoodControls = R"(
  <widget class="QLabel" name="Label1">
   <property name="geometry"><rect><x>12</x><y>32</y><width>34</width><height>13</height></rect></property>
   <property name="text"><string>Ваш IP</string></property>
  </widget>
  <widget class="QLineEdit" name="Edit1">
   <property name="geometry"><rect><x>64</x><y>28</y><width>121</width><height>21</height></rect></property>
   <property name="text"><string>"1\2"</string></property>
  </widget>)";

// Only the edit is listed, because a label does not take the focus.
const char* const GoodTabStops = "<tabstops><tabstop>Edit1</tabstop></tabstops>";

// A one-form file of the shape the program's own has, with the given controls and tab stops.
QByteArray Ui(const std::string& Controls, const std::string& TabStops) {
    // Seven lines come before the controls. A line added here shifts every line number in the
    // expected messages.
    const std::string Text = R"(<?xml version="1.0" encoding="UTF-8"?>
<ui version="4.0">
 <class>TForm1</class>
 <widget class="QWidget" name="Form1">
  <property name="geometry"><rect><x>0</x><y>0</y><width>241</width><height>264</height></rect></property>
  <property name="font"><font><family>MS Sans Serif</family><pointsize>8</pointsize></font></property>
  <property name="windowTitle"><string>Гомонец</string></property>)" +
                             Controls + "\n </widget>\n " + TabStops + "\n</ui>\n";
    return QByteArray::fromStdString(Text);
}

struct ToolRun {
    int ExitCode;
    std::string Errors;
};

class MakeFormTableTest : public ::testing::Test {
protected:
    // If the directory could not be made, the paths below would lead nowhere, so the test stops
    // here.
    void SetUp() override { ASSERT_TRUE(Dir.isValid()); }

    // Uses EXPECT throughout, since ASSERT needs a function that returns void.
    ToolRun Make(const QByteArray& Content) {
        QFile In(Input);
        EXPECT_TRUE(In.open(QIODevice::WriteOnly));
        In.write(Content);
        // Closing writes out the buffered content before the tool opens the file.
        In.close();
        QProcess P;
        P.start(Tool, {Input, Output});
        EXPECT_TRUE(P.waitForFinished(30000));
        // A crash gives -1, which no test expects, so it cannot pass for a refusal with code 1 or
        // 2.
        return {P.exitStatus() == QProcess::NormalExit ? P.exitCode() : -1,
                P.readAllStandardError().toStdString()};
    }

    // A header that does not exist reads the same as an empty one.
    QByteArray Header() const {
        QFile F(Output);
        return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
    }

    // Has to stay ahead of Input and Output, whose initialisers use it. The directory and its
    // files go with the test.
    QTemporaryDir Dir;
    QString Input = Dir.filePath(QStringLiteral("Form.ui"));
    QString Output = Dir.filePath(QStringLiteral("Form.h"));
};

TEST_F(MakeFormTableTest, FileThatFitsGivesItsTable) {
    const ToolRun R = Make(Ui(GoodControls, GoodTabStops));
    ASSERT_EQ(R.ExitCode, 0) << R.Errors;
    const QByteArray H = Header();
    // Letters outside ASCII appear as octal escapes of their UTF-8 bytes: the first letter of the
    // label is 0xD0 0x92, written \320\222. An octal escape ends after three digits, so the text
    // after it cannot be read as part of it.
    EXPECT_TRUE(H.contains("inline constexpr TFormDesc Form1Description"));
    EXPECT_TRUE(H.contains("{TControlClass::TLabel, \"Label1\", 12, 32, 34, 13, "
                           "\"\\320\\222\\320\\260\\321\\210 IP\""))
        << H.toStdString();
    // Edit1 names no font in the file, so its row carries the form's.
    EXPECT_TRUE(H.contains("{TControlClass::TEdit, \"Edit1\", 64, 28, 121, 21, "
                           "\"\\\"1\\\\2\\\"\", {\"MS Sans Serif\", 8, 0}, true, clWindowText, 0,"))
        << H.toStdString();
    EXPECT_FALSE(QFile::exists(Output + QStringLiteral(".tmp")));
}

struct BadFile {
    const char* What;
    std::string Controls;
    std::string TabStops;
    const char* Message; // after "<file>:<line>: "
};

TEST_F(MakeFormTableTest, FileThatDoesNotFitIsNamedAndLeavesTheHeaderAsItWas) {
    // The message is searched for within the line, so cases without a line number give only the
    // part they are sure of. The last case cuts the label off inside its geometry, and the closing
    // tags that follow no longer match what is open.
    const BadFile Cases[] = {
        {"unknown class", std::string(GoodControls) + R"(
  <widget class="QSpinBox" name="SpinBox1">
   <property name="geometry"><rect><x>1</x><y>1</y><width>9</width><height>9</height></rect></property>
  </widget>)",
         GoodTabStops, ":16: unknown widget class 'QSpinBox' (SpinBox1)"},
        {"no geometry",
         R"(
  <widget class="QLineEdit" name="Edit1">
   <property name="text"><string>x</string></property>
  </widget>)",
         GoodTabStops, ":8: Edit1 has no geometry"},
        {"geometry without a height",
         R"(
  <widget class="QLineEdit" name="Edit1">
   <property name="geometry"><rect><x>1</x><y>1</y><width>9</width></rect></property>
  </widget>)",
         GoodTabStops, ": Edit1: <height> missing or not a whole number"},
        {"layout", std::string(GoodControls) + "\n  <layout class=\"QVBoxLayout\"/>", GoodTabStops,
         ":16: layouts are not supported"},
        {"tab stop of no control", GoodControls,
         "<tabstops><tabstop>Edit1</tabstop><tabstop>Edit2</tabstop></tabstops>",
         ": tab stop Edit2 names no control"},
        {"edit missing from the tab stops", GoodControls, "<tabstops/>",
         ":12: Edit1 takes the focus but is missing from <tabstops>"},
        {"cut short", std::string(GoodControls).substr(0, 120), "", ": not well-formed XML"},
    };
    // Every case puts an old header in place first. The file is closed by the end of its block,
    // before the tool runs.
    for (const BadFile& C : Cases) {
        SCOPED_TRACE(C.What);
        {
            QFile Old(Output);
            ASSERT_TRUE(Old.open(QIODevice::WriteOnly));
            Old.write("// the last good table\n");
        }
        const ToolRun R = Make(Ui(C.Controls, C.TabStops));
        EXPECT_EQ(R.ExitCode, 1);
        // The line has to begin with the input's path.
        EXPECT_EQ(R.Errors.rfind(Input.toStdString(), 0), 0u) << R.Errors;
        EXPECT_NE(R.Errors.find(C.Message), std::string::npos) << R.Errors;
        // The first line break is also the last character, so there is one line and it is
        // finished.
        EXPECT_EQ(R.Errors.find('\n'), R.Errors.size() - 1) << "one line: " << R.Errors;
        EXPECT_EQ(Header(), QByteArray("// the last good table\n"));
        EXPECT_FALSE(QFile::exists(Output + QStringLiteral(".tmp")));
    }
}

// The two refusals differ in their exit code: 1 for an input that cannot be read, 2 for a wrong
// command line. Neither creates a header.
TEST_F(MakeFormTableTest, MissingFileOrArgumentsAreRefused) {
    QProcess P;
    P.start(Tool, {Dir.filePath(QStringLiteral("absent.ui")), Output});
    ASSERT_TRUE(P.waitForFinished(30000));
    EXPECT_EQ(P.exitCode(), 1);
    EXPECT_NE(P.readAllStandardError().toStdString().find("cannot read"), std::string::npos);
    P.start(Tool, {Input});
    ASSERT_TRUE(P.waitForFinished(30000));
    EXPECT_EQ(P.exitCode(), 2);
    EXPECT_FALSE(QFile::exists(Output));
}

} // namespace
