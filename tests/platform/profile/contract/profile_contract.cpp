// The contract of the profile-string functions, as Windows keeps it: defaults and why they were
// used, the layout read, lists of names, cut values, writing, deleting.
#include "platform/profile/profile.h"
#include "tests/platform/contract/Contract.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace {

using namespace win;

// A directory of this run's own, which every implementation may write.
struct TScratch {
    std::filesystem::path Dir;
    TScratch() {
        Dir = std::filesystem::temp_directory_path() /
              ("gomonets-profile-contract-" + std::to_string(::getpid()));
        std::filesystem::create_directories(Dir);
    }
    ~TScratch() {
        std::error_code Ignored;
        std::filesystem::remove_all(Dir, Ignored);
    }
};

// The full name of a file that does not exist yet; a new one for every call.
std::string ScratchFile() {
    static TScratch Scratch;
    static int Count = 0;
    return (Scratch.Dir / ("case" + std::to_string(++Count) + ".INI")).string();
}

// Puts Bytes into a file as they are: the case's own INI text.
void WriteFile(const std::string& Path, const std::string& Bytes) {
    std::ofstream(Path, std::ios::binary) << Bytes;
}

std::string ReadFile(const std::string& Path) {
    std::ifstream In(Path, std::ios::binary);
    return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
}

class ProfileContract : public ::testing::Test {
protected:
    // The value as read with a buffer of Size bytes; Length gets the result.
    std::string Get(const char* Section, const char* Key, const char* Default = "",
                    DWORD Size = 256) {
        std::string Buffer(Size + 1, '\x7f');
        Length = GetPrivateProfileStringA(Section, Key, Default, Buffer.data(), Size, File.c_str());
        Error = GetLastError();
        return Buffer.substr(0, Length);
    }
    // A list of names (null Section or Key), each with its NUL, with the final NUL.
    std::string List(const char* Section, DWORD Size = 256) {
        std::string Buffer(Size, '\x7f');
        Length = GetPrivateProfileStringA(Section, nullptr, "", Buffer.data(), Size, File.c_str());
        return Buffer.substr(0, Length + 1);
    }
    bool Write(const char* Section, const char* Key, const char* Value) {
        return WritePrivateProfileStringA(Section, Key, Value, File.c_str()) != FALSE;
    }

    std::string File;
    DWORD Length = 0;
    DWORD Error = 0;
};

#define CONTRACT_PROFILE_CASE()                                                                    \
    CONTRACT_CASE();                                                                               \
    File = ScratchFile()

TEST_F(ProfileContract, AbsentFileOrKeyGivesTheDefault) {
    CONTRACT_PROFILE_CASE();
    EXPECT_EQ(Get("Set", "Edit1_Text", "10.0.0.1  "), "10.0.0.1");
    EXPECT_EQ(Length, 8u);
    EXPECT_EQ(Error, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(Get("Set", "Edit1_Text", nullptr), "");
    ASSERT_TRUE(Write("Set", "Other", "x"));
    EXPECT_EQ(Get("Set", "Edit1_Text", "d"), "d");
    EXPECT_EQ(Error, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(Get("Nowhere", "Other", "d"), "d");
}

TEST_F(ProfileContract, WrittenValuesReadBackWhateverTheCase) {
    CONTRACT_PROFILE_CASE();
    ASSERT_TRUE(Write("Set", "Edit1_Text", "10.0.0.1"));
    ASSERT_TRUE(Write("Set", "Form1_Left", "120"));
    ASSERT_TRUE(Write("Other", "Edit1_Text", "elsewhere"));
    EXPECT_EQ(Get("Set", "Edit1_Text"), "10.0.0.1");
    EXPECT_EQ(Error, ERROR_SUCCESS);
    EXPECT_EQ(Get("SET", "edit1_text"), "10.0.0.1");
    EXPECT_EQ(Get("Other", "Edit1_Text"), "elsewhere");
    // A second write replaces the value; the key stays one entry.
    ASSERT_TRUE(Write("set", "EDIT1_TEXT", "10.0.0.2"));
    EXPECT_EQ(Get("Set", "Edit1_Text"), "10.0.0.2");
    EXPECT_EQ(List("Set"), std::string("Edit1_Text\0Form1_Left\0\0", 23));
    EXPECT_EQ(List(nullptr), std::string("Set\0Other\0\0", 11));
    ASSERT_TRUE(Write("Set", "Empty", ""));
    EXPECT_EQ(Get("Set", "Empty", "d"), "");
}

TEST_F(ProfileContract, LayoutReadAsWindowsReadsIt) {
    CONTRACT_PROFILE_CASE();
    WriteFile(File, "; a comment\r\n"
                    "[Set]\r\n"
                    "  Spaced  =  value with blanks  \r\n"
                    "Quoted=\"  kept  \"\r\n"
                    "Single='one'\r\n"
                    ";Hidden=no\r\n"
                    "no equals sign\r\n"
                    "Last=end");
    EXPECT_EQ(Get("Set", "Spaced"), "value with blanks");
    EXPECT_EQ(Get("Set", "Quoted"), "  kept  ");
    EXPECT_EQ(Get("Set", "Single"), "one");
    EXPECT_EQ(Get("Set", "Hidden", "d"), "d");
    EXPECT_EQ(Get("Set", "Last"), "end");
    EXPECT_EQ(List("Set"), std::string("Spaced\0Quoted\0Single\0Last\0\0", 27));
}

TEST_F(ProfileContract, ShortBuffersCutValuesAndLists) {
    CONTRACT_PROFILE_CASE();
    ASSERT_TRUE(Write("Set", "Key", "abcdef"));
    ASSERT_TRUE(Write("Set", "Second", "x"));
    EXPECT_EQ(Get("Set", "Key", "", 4), "abc");
    EXPECT_EQ(Length, 3u);
    // A list cut short ends in two NULs and returns the size less two.
    const std::string Cut = List("Set", 6);
    EXPECT_EQ(Length, 4u);
    EXPECT_EQ(Cut.substr(0, 3), "Key");
}

TEST_F(ProfileContract, NullValueDeletesKeyNullKeyTheSection) {
    CONTRACT_PROFILE_CASE();
    ASSERT_TRUE(Write("Set", "A", "1"));
    ASSERT_TRUE(Write("Set", "B", "2"));
    ASSERT_TRUE(Write("Other", "C", "3"));
    ASSERT_TRUE(Write("Set", "A", nullptr));
    EXPECT_EQ(Get("Set", "A", "gone"), "gone");
    EXPECT_EQ(Get("Set", "B"), "2");
    ASSERT_TRUE(Write("Set", nullptr, nullptr));
    EXPECT_EQ(Get("Set", "B", "gone"), "gone");
    EXPECT_EQ(List(nullptr), std::string("Other\0\0", 7));
    EXPECT_EQ(Get("Other", "C"), "3");
}

TEST_F(ProfileContract, WriteKeepsEveryOtherByteOfTheFile) {
    CONTRACT_PROFILE_CASE();
    WriteFile(File, "; settings\r\n[Set]\r\n  Edit1_Text = 10.0.0.1  \r\nno equals sign\r\n\r\n"
                    "[Other]\nKeep=1\n");
    ASSERT_TRUE(Write("Set", "ComboBox1_Text", "224.0.0.1"));
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, File.c_str());
    EXPECT_EQ(ReadFile(File),
              "; settings\r\n[Set]\r\n  Edit1_Text = 10.0.0.1  \r\n"
              "ComboBox1_Text=224.0.0.1\r\nno equals sign\r\n\r\n[Other]\nKeep=1\n");
}

TEST_F(ProfileContract, ByteOrderMarkIsSkippedAndTheBytesReadAsTheyAre) {
    CONTRACT_PROFILE_CASE();
    WriteFile(File,
              "\xef\xbb\xbf[Set]\r\nComboBox1_Text=\xd0\x9a\xd0\xb0\xd0\xbd\xd0\xb0\xd0\xbb\r\n");
    EXPECT_EQ(Get("Set", "ComboBox1_Text"), "\xd0\x9a\xd0\xb0\xd0\xbd\xd0\xb0\xd0\xbb");
}

} // namespace
