// The profile-string functions over real files in a configuration directory of the test's own:
// what reads back from INI texts of every shape, and what a write leaves in the file, byte for
// byte.
#include "platform/profile/profile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace win;
namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

constexpr const char* IniName = "gomonets.INI";

std::string Slurp(const fs::path& Path) {
    std::ifstream In(Path, std::ios::binary);
    return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
}

void Spill(const fs::path& Path, const std::string& Bytes) {
    std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
    Out.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
    ASSERT_TRUE(Out.good()) << Path;
}

std::vector<std::string> Listing(const fs::path& Dir) {
    std::vector<std::string> Names;
    for (const auto& E : fs::directory_iterator(Dir))
        Names.push_back(E.path().filename().string());
    std::sort(Names.begin(), Names.end());
    return Names;
}

class EnvVar {
public:
    explicit EnvVar(const char* Name) : FName(Name) {
        if (const char* V = std::getenv(Name))
            FOld = V;
    }
    ~EnvVar() {
        if (FOld)
            setenv(FName, FOld->c_str(), 1);
        else
            unsetenv(FName);
    }
    void Set(const std::string& Value) { setenv(FName, Value.c_str(), 1); }
    void Unset() { unsetenv(FName); }

private:
    const char* FName;
    std::optional<std::string> FOld;
};

// A fresh configuration directory for every test.
class Profile : public ::testing::Test {
protected:
    void SetUp() override {
        char Template[] = "/tmp/profile_test.XXXXXX";
        ASSERT_NE(mkdtemp(Template), nullptr);
        Root = Template;
        Dir = Root / "config";
        fs::create_directory(Dir);
        Xdg.Set(Dir.string());
    }
    void TearDown() override {
        std::error_code Ignored;
        fs::permissions(Root, fs::perms::owner_all, fs::perm_options::add, Ignored);
        fs::remove_all(Root, Ignored);
    }

    fs::path Ini() const { return Dir / IniName; }

    std::string Read(const char* App, const char* Key, const char* Default = "?", DWORD Size = 2048,
                     DWORD* Returned = nullptr) {
        std::vector<char> Buffer(Size + 1, '#');
        DWORD N = GetPrivateProfileStringA(App, Key, Default, Buffer.data(), Size, IniName);
        if (Returned)
            *Returned = N;
        EXPECT_LT(N, Size);
        EXPECT_EQ(Buffer[N], '\0');
        EXPECT_EQ(Buffer[Size], '#') << "wrote past the buffer";
        return std::string(Buffer.data(), N);
    }

    EnvVar Xdg{"XDG_CONFIG_HOME"};
    EnvVar Home{"HOME"};
    fs::path Root;
    fs::path Dir;
};

struct ReadCase {
    const char* Name;
    std::string File;
    const char* App;
    const char* Key;
    const char* Default;
    std::string Expected;
};

TEST_F(Profile, ReadsValuesAsWindowsDoes) {
    const std::string Long(3000, 'a');
    const ReadCase Cases[] = {
        {"blanks around =", "[Set]\r\n  Key \t=  va lue \t \r\n", "Set", "Key", "?", "va lue"},
        {"double quotes", "[Set]\r\nKey=\" a b \"\r\n", "Set", "Key", "?", " a b "},
        {"single quotes", "[Set]\r\nKey='x'\r\n", "Set", "Key", "?", "x"},
        {"quotes inside blanks", "[Set]\r\nKey=  \"x\"  \r\n", "Set", "Key", "?", "x"},
        {"one pair only", "[Set]\r\nKey=\"\"x\"\"\r\n", "Set", "Key", "?", "\"x\""},
        {"mismatched quotes", "[Set]\r\nKey=\"x'\r\n", "Set", "Key", "?", "\"x'"},
        {"lone quote", "[Set]\r\nKey=\"\r\n", "Set", "Key", "?", "\""},
        {"quote at one end", "[Set]\r\nKey=x\"\r\n", "Set", "Key", "?", "x\""},
        {"empty quotes", "[Set]\r\nKey=\"\"\r\n", "Set", "Key", "?", ""},
        {"empty value", "[Set]\r\nKey=\r\n", "Set", "Key", "?", ""},
        {"blank value", "[Set]\r\nKey=  \t\r\n", "Set", "Key", "?", ""},
        {"= in value", "[Set]\r\nKey=a=b\r\n", "Set", "Key", "?", "a=b"},
        {"line without =", "[Set]\r\nKey\r\n", "Set", "Key", "dflt", "dflt"},
        {"comment", "[Set]\r\n;Key=x\r\n", "Set", "Key", "dflt", "dflt"},
        {"case of names", "[sEt]\r\nKEY=v\r\n", "SET", "key", "?", "v"},
        {"blanks around section", "  [ Set ]  junk\r\nKey=v\r\n", "Set", "Key", "?", "v"},
        {"absent key", "[Set]\r\nOther=v\r\n", "Set", "Key", "dflt", "dflt"},
        {"key of another section", "[Set]\r\n[Net]\r\nKey=v\r\n", "Set", "Key", "d", "d"},
        {"entry before any section", "Key=v\r\n[Set]\r\n", "Set", "Key", "d", "d"},
        {"prefix of a longer key", "[Set]\r\nNormPos(800x600)=1\r\n", "Set", "NormPos", "d", "d"},
        {"absent section", "[Net]\r\nKey=v\r\n", "Set", "Key", "d", "d"},
        {"default's trailing blanks", "", "Set", "Key", " d e \t ", " d e"},
        {"null default", "", "Set", "Key", nullptr, ""},
        {"first entry of a key", "[Set]\r\nKey=1\r\nkey=2\r\n", "Set", "Key", "?", "1"},
        {"first section of a name", "[Set]\r\n[set]\r\nKey=2\r\n", "Set", "Key", "d", "d"},
        {"LF line ends, no last", "[Set]\nA=1\nKey=v", "Set", "Key", "?", "v"},
        {"byte-order mark", "\xEF\xBB\xBF[Set]\r\nKey=v\r\n", "Set", "Key", "?", "v"},
        {"NUL in the value", "[Set]\r\nKey=ab\0cd\r\n"s, "Set", "Key", "?", "ab"},
        {"NUL in a key", "[Set]\r\nK\0ey=x\r\nKey=v\r\n"s, "Set", "Key", "?", "v"},
        {"UTF-8 text", "[Set]\r\nKey=Гомонец\r\n", "Set", "Key", "?", "Гомонец"},
        {"truncated", "[Set]\r\nKey=" + Long + "\r\n", "Set", "Key", "?", Long.substr(0, 2047)},
    };
    for (const ReadCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        Spill(Ini(), C.File);
        EXPECT_EQ(Read(C.App, C.Key, C.Default), C.Expected);
    }
}

TEST_F(Profile, ReturnsTheLengthAndCutsWholeCharacters) {
    // "ab" and a two-byte letter in a buffer of 4: the letter does not fit whole.
    Spill(Ini(), "[Set]\r\nKey=abж\r\nAscii=abcdef\r\n");
    DWORD N = 0;
    EXPECT_EQ(Read("Set", "Key", "?", 4, &N), "ab");
    EXPECT_EQ(N, 2u);
    EXPECT_EQ(Read("Set", "Key", "?", 5, &N), "abж");
    EXPECT_EQ(N, 4u);
    EXPECT_EQ(Read("Set", "Ascii", "?", 4, &N), "abc");
    EXPECT_EQ(N, 3u);
    EXPECT_EQ(Read("Set", "Absent", "default", 4, &N), "def");
    EXPECT_EQ(Read("Set", "Ascii", "?", 1, &N), "");
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);

    char Byte = 'x';
    EXPECT_EQ(GetPrivateProfileStringA("Set", "Ascii", "", &Byte, 0, IniName), 0u);
    EXPECT_EQ(Byte, 'x');
}

TEST_F(Profile, MissingFileGivesDefaultsAndFileNotFound) {
    EXPECT_EQ(Read("Set", "Edit1_Text", "169.254.146.31"), "169.254.146.31");
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(fs::exists(Ini())) << "reading must not create the file";
}

TEST_F(Profile, ListsSectionsAndKeys) {
    Spill(Ini(), "[Set]\r\nA=1\r\nBb=2\r\n;C=3\r\n[Net]\r\nPort=1\r\n");
    auto List = [&](const char* App, DWORD Size, DWORD& N) {
        std::vector<char> Buffer(Size, '#');
        N = GetPrivateProfileStringA(App, nullptr, "dflt", Buffer.data(), Size, IniName);
        return std::string(Buffer.data(), Size);
    };
    DWORD N = 0;
    EXPECT_EQ(List(nullptr, 12, N), "Set\0Net\0\0###"s.substr(0, 12));
    EXPECT_EQ(N, 8u);
    EXPECT_EQ(List("set", 8, N), "A\0Bb\0\0##"s);
    EXPECT_EQ(N, 5u);
    EXPECT_EQ(List("Set", 5, N), "A\0B\0\0"s) << "cut short: the last name cut, two NULs";
    EXPECT_EQ(N, 3u);
    EXPECT_EQ(List("Absent", 4, N), "\0\0##"s);
    EXPECT_EQ(N, 0u);
}

struct Write {
    const char* App;
    const char* Key;
    const char* Value;
};

struct GoldenCase {
    const char* Name; // testdata/<Name>.in.ini (when there is one) and <Name>.out.ini
    std::vector<Write> Writes;
};

TEST_F(Profile, WritesLeaveExactlyTheGoldenFile) {
    const GoldenCase Cases[] = {
        {"first_save",
         {{"Set", "FormVersion", "0"},
          {"Set", "Flags", "0"},
          {"Set", "ShowCmd", "1"},
          {"Set", "PixelsPerInch", "96"},
          {"Set", "MinMaxPos(1920x1080)", "-1,-1,-1,-1"},
          {"Set", "MinMaxPos", "-1,-1,-1,-1"},
          {"Set", "NormPos(1920x1080)", "192,109,592,409"},
          {"Set", "NormPos", "192,109,592,409"},
          {"Set", "Visible", "0"},
          {"Set", "Edit1_Text", "169.254.146.31"},
          {"Set", "ComboBox1_Text", "224.0.0.1"}}},
        {"resave",
         {{"Set", "ShowCmd", "2"},
          {"Set", "NormPos", "10,20,410,320"},
          {"Set", "Visible", "1"},
          {"Set", "edit1_text", ""},
          {"Set", "ComboBox1_Text", "\"\"224.0.0.1\"\""},
          {"Set", "NormPos(800x600)", "10,20,410,320"}}},
        {"new_key", {{"Set", "Visible", "0"}, {"Net", "TTL", "3"}, {"Empty", "K", "v"}}},
        {"new_section", {{"Set", "Edit1_Text", "x"}}},
        {"no_final_line_end", {{"Set", "B", "2"}}},
        {"kept_bytes",
         {{"Set", "Edit1_Text", "10.0.0.1"},
          {"Set", "ComboBox1_Text", "224.0.0.2"},
          {"Other", "New", "x"},
          {"Fresh", "Key", "v"}}},
        {"delete", {{"Set", "B", nullptr}, {"Gone", nullptr, nullptr}, {"Set", "Absent", nullptr}}},
    };
    const fs::path Data = PROFILE_TESTDATA;
    for (const GoldenCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        fs::remove(Ini());
        fs::path In = Data / (std::string(C.Name) + ".in.ini");
        if (fs::exists(In))
            fs::copy_file(In, Ini());
        for (const Write& W : C.Writes) {
            EXPECT_EQ(WritePrivateProfileStringA(W.App, W.Key, W.Value, IniName), TRUE)
                << W.App << "/" << (W.Key ? W.Key : "(null)");
            EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
        }
        EXPECT_EQ(Slurp(Ini()), Slurp(Data / (std::string(C.Name) + ".out.ini")));
        for (const Write& W : C.Writes) {
            if (W.Key && W.Value && W.Value[0] != '"') {
                EXPECT_EQ(Read(W.App, W.Key), W.Value) << W.Key;
            }
        }
        EXPECT_EQ(Listing(Dir), std::vector<std::string>{IniName}) << "no file left beside it";
    }
}

TEST_F(Profile, FirstWriteMakesTheConfigurationDirectory) {
    Home.Set((Root / "home").string());
    fs::create_directory(Root / "home");
    Xdg.Unset();
    ASSERT_EQ(WritePrivateProfileStringA("Set", "FormVersion", "0", IniName), TRUE);
    EXPECT_EQ(Slurp(Root / "home/.config" / IniName), "[Set]\r\nFormVersion=0\r\n");
    EXPECT_EQ(fs::status(Root / "home/.config").permissions(), fs::perms::owner_all);

    Xdg.Set((Root / "deep/er/config").string());
    ASSERT_EQ(WritePrivateProfileStringA("Set", "FormVersion", "0", IniName), TRUE);
    EXPECT_TRUE(fs::is_regular_file(Root / "deep/er/config" / IniName));
}

TEST_F(Profile, WindowsDirectoryIsTheConfigurationDirectory) {
    Home.Set("/home/someone/");
    const struct {
        std::optional<std::string> Xdg;
        std::string Expected;
    } Cases[] = {
        {"/tmp/cfg/", "/tmp/cfg"},
        {std::nullopt, "/home/someone/.config"},
        {"", "/home/someone/.config"},
        {"relative/cfg", "/home/someone/.config"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Expected);
        if (C.Xdg)
            Xdg.Set(*C.Xdg);
        else
            Xdg.Unset();
        char Buffer[64];
        UINT N = GetWindowsDirectoryA(Buffer, sizeof Buffer);
        EXPECT_EQ(std::string(Buffer, N), C.Expected);
        EXPECT_EQ(Buffer[N], '\0');
        EXPECT_EQ(GetWindowsDirectoryA(Buffer, N), N + 1) << "too small: the size needed";
    }
}

TEST_F(Profile, NamesWithADirectoryAreUsedAsTheyAre) {
    const std::string Path = (Root / "other.ini").string();
    ASSERT_EQ(WritePrivateProfileStringA("Set", "Key", "v", Path.c_str()), TRUE);
    EXPECT_EQ(Slurp(Path), "[Set]\r\nKey=v\r\n");
    char Buffer[8];
    EXPECT_EQ(GetPrivateProfileStringA("Set", "Key", "", Buffer, 8, Path.c_str()), 1u);
    EXPECT_FALSE(fs::exists(Ini()));
}

TEST_F(Profile, WriteKeepsALinkAndTheFileMode) {
    fs::create_directory(Root / "dotfiles");
    const fs::path Target = Root / "dotfiles/gomonets.ini";
    Spill(Target, "[Set]\r\nKey=old\r\n");
    fs::permissions(Target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink(Target, Ini());

    ASSERT_EQ(WritePrivateProfileStringA("Set", "Key", "new", IniName), TRUE);
    EXPECT_TRUE(fs::is_symlink(Ini()));
    EXPECT_EQ(Slurp(Target), "[Set]\r\nKey=new\r\n");
    EXPECT_EQ(fs::status(Target).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(Listing(Root / "dotfiles"), std::vector<std::string>{"gomonets.ini"});
}

TEST_F(Profile, FlushChangesNothingAndReportsFalseAsWindowsDoes) {
    SetLastError(ERROR_ACCESS_DENIED);
    EXPECT_EQ(WritePrivateProfileStringA(nullptr, nullptr, nullptr, IniName), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    EXPECT_TRUE(Listing(Dir).empty());
}

// A full disk, simulated by a file-size limit, which binds root as well.
TEST_F(Profile, FailedWriteLeavesTheOldFileWhole) {
    const std::string Old = "[Set]\r\nEdit1_Text=169.254.146.31\r\n; mine\r\n";
    Spill(Ini(), Old);
    rlimit Saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &Saved), 0);
    auto OldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit Small = Saved;
    Small.rlim_cur = Old.size() + 8;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &Small), 0);
    const std::string Value(64, 'x');
    BOOL Ok = WritePrivateProfileStringA("Set", "Edit1_Text", Value.c_str(), IniName);
    DWORD Error = GetLastError();
    setrlimit(RLIMIT_FSIZE, &Saved);
    std::signal(SIGXFSZ, OldHandler);

    EXPECT_EQ(Ok, FALSE);
    EXPECT_EQ(Error, ERROR_FILE_TOO_LARGE);
    EXPECT_EQ(Slurp(Ini()), Old);
    EXPECT_EQ(Listing(Dir), std::vector<std::string>{IniName}) << "the new file is removed";
}

// A save killed before its rename leaves ".gomonets.INI.<pid>.<n>" beside the file; the next save
// takes away those of processes that no longer run, and nothing else.
TEST_F(Profile, SaveRemovesTemporaryFilesOfEndedProcesses) {
    const pid_t Child = fork();
    ASSERT_GE(Child, 0);
    if (Child == 0)
        _exit(0);
    ASSERT_EQ(waitpid(Child, nullptr, 0), Child);
    const std::string Dead = std::to_string(Child);
    const std::string Live = std::to_string(getppid());
    const std::vector<std::string> Stale = {"." + std::string(IniName) + "." + Dead + ".0",
                                            "." + std::string(IniName) + "." + Dead + ".17"};
    std::vector<std::string> Kept = {
        "." + std::string(IniName) + "." + Live + ".0", // a save under way elsewhere
        "." + std::string(IniName) + "." + Dead + ".0.bak",
        "." + std::string(IniName) + "." + Dead + ".",
        "." + std::string(IniName) + ".x" + Dead + ".0",
        ".other.INI." + Dead + ".0",
        std::string(IniName) + "." + Dead + ".0",
    };
    for (const auto& Name : Stale)
        Spill(Dir / Name, std::string(100000, 'x'));
    for (const auto& Name : Kept)
        Spill(Dir / Name, "keep");
    // Nor is a directory of the pattern touched.
    const std::string DirName = "." + std::string(IniName) + "." + Dead + ".1";
    fs::create_directory(Dir / DirName);
    Kept.push_back(DirName);

    ASSERT_TRUE(WritePrivateProfileStringA("Set", "Edit1_Text", "10.0.0.1", IniName));

    Kept.push_back(IniName);
    std::sort(Kept.begin(), Kept.end());
    EXPECT_EQ(Listing(Dir), Kept);
}

// Saves of a 10 MB file killed at any moment: the file is always the old one or the new one,
// whole, and the next save leaves nothing else in the directory.
TEST_F(Profile, KilledSavesLeaveTheFileWholeAndTheNextSaveCleansUp) {
    const std::string Big(10u << 20, 'x');
    ASSERT_TRUE(WritePrivateProfileStringA("Set", "Big", Big.c_str(), IniName));
    int LeftBehind = 0;
    for (int Round = 0; Round < 6; ++Round) {
        const pid_t Saver = fork();
        ASSERT_GE(Saver, 0);
        if (Saver == 0) {
            for (int N = 0;; ++N)
                WritePrivateProfileStringA("Set", "Edit1_Text", N % 2 ? "10.0.0.1" : "10.0.0.2",
                                           IniName);
        }
        usleep(static_cast<useconds_t>(20000 + 15000 * Round));
        kill(Saver, SIGKILL);
        ASSERT_EQ(waitpid(Saver, nullptr, 0), Saver);
        LeftBehind += Listing(Dir).size() > 1 ? 1 : 0;
        EXPECT_EQ(fs::file_size(Ini()) / (1u << 20), 10u);
        EXPECT_EQ(Read("Set", "Big", "", static_cast<DWORD>(Big.size() + 1)), Big);
    }
    ASSERT_TRUE(WritePrivateProfileStringA("Set", "Edit1_Text", "10.0.0.3", IniName));
    EXPECT_EQ(Listing(Dir), std::vector<std::string>{IniName});
    EXPECT_EQ(Read("Set", "Edit1_Text"), "10.0.0.3");
    std::printf("kills that left a temporary file behind: %d of 6\n", LeftBehind);
}

TEST_F(Profile, WriteFailsWhereNoFileCanBe) {
    Spill(Root / "plain", "not a directory");
    const std::string Huge(PROFILE_MAX_FILE_SIZE + 1, 'x');
    const struct {
        const char* Name;
        std::function<void()> Prepare;
        std::string File; // given to the call
        DWORD Error;
    } Cases[] = {
        {"configuration directory is a file", [&] { Xdg.Set((Root / "plain").string()); }, IniName,
         ERROR_PATH_NOT_FOUND},
        {"directory of the path is a file", [] {}, (Root / "plain/x.ini").string(),
         ERROR_PATH_NOT_FOUND},
        {"directory of the path is missing", [] {}, (Root / "none/x.ini").string(),
         ERROR_PATH_NOT_FOUND},
        {"file is a directory", [&] { fs::create_directory(Ini()); }, IniName, ERROR_ACCESS_DENIED},
        {"file is a FIFO", [&] { ASSERT_EQ(mkfifo(Ini().c_str(), 0600), 0); }, IniName,
         ERROR_ACCESS_DENIED},
        {"file is too large to read", [&] { Spill(Ini(), Huge); }, IniName, ERROR_FILE_TOO_LARGE},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        Xdg.Set(Dir.string());
        fs::remove_all(Dir);
        fs::create_directory(Dir);
        C.Prepare();
        const auto Before = Listing(Dir);
        EXPECT_EQ(WritePrivateProfileStringA("Set", "Key", "v", C.File.c_str()), FALSE);
        EXPECT_EQ(GetLastError(), C.Error);
        char Buffer[8];
        EXPECT_EQ(GetPrivateProfileStringA("Set", "Key", "d", Buffer, 8, C.File.c_str()), 1u);
        EXPECT_STREQ(Buffer, "d");
        EXPECT_EQ(Listing(Dir), Before);
    }
    EXPECT_EQ(Slurp(Root / "plain"), "not a directory");
    EXPECT_EQ(fs::file_size(Ini()), Huge.size());
}

TEST_F(Profile, RefusesTextsThatWouldBreakTheLayout) {
    const std::string Old = "[Set]\r\nKey=v\r\n";
    Spill(Ini(), Old);
    const Write Cases[] = {
        {"Set", "Key", "a\r\n[Other]\r\nKey=b"},
        {"Set", "Key", "a\nb"},
        {"Se]t", "Key", "v"},
        {"Set\n", "Key", "v"},
        {"Set", "K=ey", "v"},
        {"Set", "[Key", "v"},
        {"Set", ";Key", "v"},
        {"Set", "  ", "v"},
        {nullptr, "Key", "v"},
    };
    for (const Write& W : Cases) {
        SCOPED_TRACE(std::string(W.App ? W.App : "(null)") + "/" + W.Key + "=" + W.Value);
        EXPECT_EQ(WritePrivateProfileStringA(W.App, W.Key, W.Value, IniName), FALSE);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
    EXPECT_EQ(Slurp(Ini()), Old);
}

TEST_F(Profile, NamesAreTrimmedBeforeUse) {
    ASSERT_EQ(WritePrivateProfileStringA(" Set ", " Key\t", "v", IniName), TRUE);
    ASSERT_EQ(WritePrivateProfileStringA("Set", "Key", "w", IniName), TRUE);
    EXPECT_EQ(Slurp(Ini()), "[Set]\r\nKey=w\r\n");
    EXPECT_EQ(Read(" set", "key "), "w");
}

// Files of any shape are read and written through without harm: bytes that
// are no text, NULs, one very long line, ten thousand keys in a section.
TEST_F(Profile, LargeAndStrangeFilesKeepEveryOtherByte) {
    std::mt19937 Random(1035);
    std::string Garbage(256 * 1024, '\0');
    for (char& C : Garbage) {
        C = static_cast<char>(Random());
        if (C == '[')
            C = '(';
    }
    Spill(Ini(), Garbage);
    EXPECT_EQ(Read("Set", "Key", "d"), "d");
    ASSERT_EQ(WritePrivateProfileStringA("Set", "Key", "v", IniName), TRUE);
    const std::string LineEnd = Garbage.back() == '\n'   ? ""
                                : Garbage.back() == '\r' ? "\n"
                                                         : "\r\n";
    EXPECT_EQ(Slurp(Ini()), Garbage + LineEnd + "[Set]\r\nKey=v\r\n");
    EXPECT_EQ(Read("Set", "Key"), "v");

    std::string Many = "[Set]\r\n" + std::string(4 << 20, 'L') + "\r\n";
    for (int I = 0; I < 10000; ++I)
        Many += "K" + std::to_string(I) + "=" + std::to_string(I) + "\r\n";
    Many += "[Other]\r\nK9999=other\r\n";
    Spill(Ini(), Many);
    EXPECT_EQ(Read("Set", "K9999"), "9999");
    EXPECT_EQ(Read("Other", "K9999"), "other");
    ASSERT_EQ(WritePrivateProfileStringA("Set", "K5000", "x", IniName), TRUE);
    ASSERT_EQ(WritePrivateProfileStringA("Set", "New", "y", IniName), TRUE);
    std::string Expected = Many;
    Expected.replace(Expected.find("K5000=5000"), 10, "K5000=x");
    Expected.insert(Expected.find("[Other]"), "New=y\r\n");
    EXPECT_EQ(Slurp(Ini()), Expected);
}

// Run by the next test in a copy of this program whose file it removes first, as an upgrade
// replaces the program's file under a running program.
TEST(ProgramFile, ChildPrintsItsNameAfterItsFileIsGone) {
    if (std::getenv("GOMONETS_PROGRAM_FILE_CHILD") == nullptr)
        GTEST_SKIP() << "run by ProgramFile.IsTheProgramsPathAlsoWhenItIsGone";
    char Self[4096];
    ASSERT_GT(GetModuleFileNameA(nullptr, Self, sizeof Self), 0u);
    ASSERT_EQ(::unlink(Self), 0);
    ASSERT_GT(GetModuleFileNameA(nullptr, Self, sizeof Self), 0u);
    std::printf("program file: %s\n", Self);
}

TEST(ProgramFile, IsTheProgramsPathAlsoWhenItIsGone) {
    char Self[4096];
    const DWORD N = GetModuleFileNameA(nullptr, Self, sizeof Self);
    ASSERT_GT(N, 0u);
    EXPECT_EQ(std::string(Self, N), fs::canonical("/proc/self/exe").string());
    // Cut short: nSize - 1 bytes and the terminator.
    char Short[5] = "xxxx";
    EXPECT_EQ(GetModuleFileNameA(nullptr, Short, sizeof Short), sizeof Short);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(std::string(Short), std::string(Self, 4));
    EXPECT_EQ(GetModuleFileNameA(reinterpret_cast<HMODULE>(Self), Self, sizeof Self), 0u);

    const fs::path Dir = fs::temp_directory_path() / ("gomonets-exe-" + std::to_string(getpid()));
    fs::create_directories(Dir);
    const fs::path Copy = Dir / "gomonets";
    fs::copy_file("/proc/self/exe", Copy);
    fs::permissions(Copy, fs::perms::owner_all);
    const std::string Out = (Dir / "out").string();
    const std::string Command = "GOMONETS_PROGRAM_FILE_CHILD=1 '" + Copy.string() +
                                "' --gtest_filter=ProgramFile.Child* >'" + Out + "' 2>&1";
    EXPECT_EQ(std::system(Command.c_str()), 0) << Slurp(Out);
    EXPECT_NE(Slurp(Out).find("program file: " + Copy.string() + "\n"), std::string::npos)
        << Slurp(Out);
    fs::remove_all(Dir);
}

} // namespace
