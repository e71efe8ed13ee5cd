// A form with the main window's two boxes and its form storage, in a configuration directory of
// the test's own, over the real profile functions and the simulated message box.
#pragma once

#include "platform/forms/forms.h"
#include "platform/sim/CallLog.h"
#include "settings/FormStorage.h"
#include "tests/support/EventLoop.h"
#include "tests/support/SettingsFile.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace test {

class TStorageForm : public win::TForm {
public:
    explicit TStorageForm(win::TComponent* AOwner) : TForm(AOwner) {
        setObjectName(QStringLiteral("TStorageForm"));
        setFixedSize(241, 264);
        move(192, 109);
        Edit1 = new QLineEdit(QStringLiteral("169.254.146.31"), this);
        Edit1->setObjectName(QStringLiteral("Edit1"));
        ComboBox1 = new QComboBox(this);
        ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
        ComboBox1->setEditable(true);
        ComboBox1->addItems({QStringLiteral("224.0.0.1"), QStringLiteral("224.0.2.1")});
        FormStorage1 = new TFormStorage(this, *this);
        FormStorage1->SetIniFileName("gomonets.INI");
        FormStorage1->SetIniSection("Set");
        FormStorage1->SetStoredProps({"Edit1.Text", "ComboBox1.Text"});
    }
    ~TStorageForm() override {
        BeforeDestruction();
        delete FormStorage1;
    }

    bool CloseQuery() override { return AllowClose; }

    QLineEdit* Edit1;
    QComboBox* ComboBox1;
    TFormStorage* FormStorage1;
    bool AllowClose = true;
};

class StorageTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Config.isValid());
        setenv("XDG_CONFIG_HOME", Config.path().toUtf8().constData(), 1);
        sim::Log().Clear();
        win::Application->Initialize();
        win::Application->SetTitle("Гомонец");
        // What the tray icon does when the application minimises.
        win::Application->OnMinimize = [] {
            if (win::TForm* Main = win::Application->MainForm())
                Main->hide();
        };
        Create();
    }

    void TearDown() override {
        win::Application->Finalize();
        unsetenv("XDG_CONFIG_HOME");
        sim::Log().Clear();
    }

    void Create() { win::Application->CreateForm(Form); }

    // A run of the program: the window is shown, then closed by the user, then destroyed.
    void Run() {
        QTimer::singleShot(0, [this] { Form->close(); });
        win::Application->Run();
        Form = nullptr;
    }

    // Ends the run without a close, then starts the next run.
    void Restart() {
        win::Application->DestroyForms();
        Create();
    }

    QString Path() const { return Config.filePath(QStringLiteral("gomonets.INI")); }

    void WriteFile(const std::string& Text) const { WriteSettingsFile(Path(), Text); }
    std::string ReadFile() const { return ReadSettingsFile(Path()); }
    // The value of Key in the file as it stands, or "(absent)".
    std::string Entry(const std::string& Key) const { return SettingsEntry(ReadFile(), Key); }

    // The texts of the message boxes shown since the last call.
    static std::vector<std::string> Boxes() {
        std::vector<std::string> Out;
        for (const std::string& Call : sim::Log().Take())
            if (Call.rfind("MessageBoxA(", 0) == 0) {
                const std::size_t From = Call.find('"') + 1;
                Out.push_back(Call.substr(From, Call.find("\", ", From) - From));
            }
        return Out;
    }

    QTemporaryDir Config;
    TStorageForm* Form = nullptr;
};

} // namespace test
