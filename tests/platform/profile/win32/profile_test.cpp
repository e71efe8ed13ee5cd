// kernel32's profile functions as the form storage relies on them: a bare file name lies in the
// Windows directory, entries written come back, and deleting one leaves the others.
#include "platform/profile/profile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

// Every case works on a file named after its own process, in the real Windows directory, removed
// both before and after so that each case starts with the file absent.
class ProfileTest : public ::testing::Test {
protected:
    void SetUp() override {
        char Dir[260];
        const win::UINT Length = win::GetWindowsDirectoryA(Dir, sizeof(Dir));
        // The call returns 0 on failure and the size it needs when the buffer is too short, so
        // only a length strictly between 0 and 260 means that Dir holds a path.
        ASSERT_GT(Length, 0u);
        ASSERT_LT(Length, sizeof(Dir));
        Name = "gomonets_test_" + std::to_string(getpid()) + ".INI";
        Path = std::string(Dir) + "\\" + Name;
        std::remove(Path.c_str());
    }
    void TearDown() override { std::remove(Path.c_str()); }

    std::string Read(const char* Key, const char* Default = "none") {
        char Buffer[64];
        // The count returned leaves out the terminating null, so it is the length of the string.
        const win::DWORD N = win::GetPrivateProfileStringA("Set", Key, Default, Buffer,
                                                           sizeof(Buffer), Name.c_str());
        return std::string(Buffer, N);
    }
    std::string FileBytes() {
        // Binary mode keeps the carriage returns, which the first case compares byte for byte.
        std::ifstream In(Path, std::ios::binary);
        std::stringstream S;
        S << In.rdbuf();
        return S.str();
    }

    std::string Name;
    std::string Path;
};

TEST_F(ProfileTest, BareNameIsAFileInTheWindowsDirectoryWithCrlfLines) {
    ASSERT_TRUE(win::WritePrivateProfileStringA("Set", "Edit1_Text", "10.0.0.1", Name.c_str()));
    ASSERT_TRUE(
        win::WritePrivateProfileStringA("Set", "ComboBox1_Text", "234.5.5.5", Name.c_str()));
    EXPECT_EQ(FileBytes(), "[Set]\r\nEdit1_Text=10.0.0.1\r\nComboBox1_Text=234.5.5.5\r\n");
    EXPECT_EQ(Read("Edit1_Text"), "10.0.0.1");
    EXPECT_EQ(Read("edit1_text"), "10.0.0.1"); // keys match without regard to case
}

TEST_F(ProfileTest, AbsentFileOrKeyGivesTheDefault) {
    EXPECT_EQ(Read("Edit1_Text", "127.0.0.1"), "127.0.0.1");
    ASSERT_TRUE(win::WritePrivateProfileStringA("Set", "Edit1_Text", "10.0.0.1", Name.c_str()));
    EXPECT_EQ(Read("Missing", "dflt"), "dflt");
    // A null default counts as an empty string.
    EXPECT_EQ(Read("Missing", nullptr), "");
}

TEST_F(ProfileTest, DeletingAKeyKeepsTheOthers) {
    ASSERT_TRUE(win::WritePrivateProfileStringA("Set", "A", "1", Name.c_str()));
    ASSERT_TRUE(win::WritePrivateProfileStringA("Set", "B", "2", Name.c_str()));
    // A null value removes the key itself, so the read of "A" below falls back to the default.
    ASSERT_TRUE(win::WritePrivateProfileStringA("Set", "A", nullptr, Name.c_str()));
    EXPECT_EQ(Read("A"), "none");
    EXPECT_EQ(Read("B"), "2");
}

TEST_F(ProfileTest, LongValueIsCutToTheBuffer) {
    const std::string Long(100, 'x');
    ASSERT_TRUE(win::WritePrivateProfileStringA("Set", "L", Long.c_str(), Name.c_str()));
    // Read offers 64 bytes, which hold 63 characters and the terminating null.
    EXPECT_EQ(Read("L"), std::string(63, 'x'));
}

} // namespace
