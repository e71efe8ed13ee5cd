// The application object's toolkit-free half, through the forms of the toolkit that the build
// has: which forms it owns and in which order it destroys them, and when the minimise and restore
// events run.
#include "platform/forms/forms.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string>& Log() {
    static std::vector<std::string> Entries;
    return Entries;
}

// A form that says when it goes, by the letter that it was made with.
class TLetterForm : public win::TForm {
public:
    explicit TLetterForm(win::TComponent* AOwner) : TForm(AOwner), FLetter(NextLetter()++) {}
    ~TLetterForm() override {
        BeforeDestruction();
        Log().push_back(std::string("destroyed ") + FLetter);
    }

    static char& NextLetter() {
        static char Letter = 'A';
        return Letter;
    }

private:
    char FLetter;
};

class ApplicationTest : public ::testing::Test {
protected:
    void SetUp() override {
        Log().clear();
        TLetterForm::NextLetter() = 'A';
        win::Application->Initialize();
    }
    void TearDown() override { win::Application->Finalize(); }

    static void Event(const char* What) { Log().push_back(What); }
};

TEST_F(ApplicationTest, DestroyFormsTakesTheLastCreatedFirstAndLeavesOutAFormAlreadyGone) {
    TLetterForm* A = nullptr;
    TLetterForm* B = nullptr;
    TLetterForm* C = nullptr;
    win::Application->CreateForm(A);
    win::Application->CreateForm(B);
    win::Application->CreateForm(C);
    EXPECT_EQ(win::Application->MainForm(), A) << "the first form created is the main form";
    delete B;
    win::Application->DestroyForms();
    EXPECT_EQ(Log(), (std::vector<std::string>{"destroyed B", "destroyed C", "destroyed A"}));
    EXPECT_EQ(win::Application->MainForm(), nullptr);

    // The next form created is the main form again, as at a restart.
    TLetterForm* D = nullptr;
    win::Application->CreateForm(D);
    EXPECT_EQ(win::Application->MainForm(), D);
    // A main form that goes by itself leaves no main form behind.
    delete D;
    EXPECT_EQ(win::Application->MainForm(), nullptr);
}

TEST_F(ApplicationTest, MinimiseAndRestoreEventsRunOnlyWhereTheStateChanges) {
    TLetterForm* Main = nullptr;
    win::Application->CreateForm(Main); // never shown, so only the state and the events change
    win::Application->OnMinimize = [] { Event("minimize"); };
    win::Application->OnRestore = [] { Event("restore"); };

    win::Application->Restore();
    win::Application->Minimize();
    win::Application->Minimize();
    EXPECT_TRUE(win::Application->Minimized());
    win::Application->Restore();
    win::Application->Restore();
    EXPECT_FALSE(win::Application->Minimized());
    win::Application->Minimize();
    // Destroying the forms leaves the state without telling OnRestore: there is nothing left
    // to restore.
    win::Application->DestroyForms();
    EXPECT_FALSE(win::Application->Minimized());
    win::Application->Restore();
    EXPECT_EQ(Log(), (std::vector<std::string>{"minimize", "restore", "minimize", "destroyed A"}));

    // Finalize forgets the events: a later run of the application starts without them.
    Log().clear();
    win::Application->Finalize();
    win::Application->Initialize();
    win::Application->Minimize();
    win::Application->Restore();
    EXPECT_TRUE(Log().empty());
}

} // namespace
