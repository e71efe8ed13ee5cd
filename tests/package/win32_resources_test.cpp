// The resources that every program of the Windows build carries (app/win32/resources), as the
// system finds them in a program that links them: the icon the shell and the window show, the
// version information, and the manifest with what it turns on and what it leaves to the system.
#include <windows.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

#pragma pack(push, 2)
struct TIconFileEntry { // an image's entry in an .ico file
    BYTE Width, Height, ColorCount, Reserved;
    WORD Planes, BitCount;
    DWORD BytesInRes, ImageOffset;
};
struct TIconGroupEntry { // the same entry in an RT_GROUP_ICON resource
    BYTE Width, Height, ColorCount, Reserved;
    WORD Planes, BitCount;
    DWORD BytesInRes;
    WORD Id;
};
#pragma pack(pop)

std::vector<BYTE> FileBytes(const char* Path) {
    std::vector<BYTE> Bytes;
    if (std::FILE* File = std::fopen(Path, "rb")) {
        BYTE Buffer[4096];
        for (size_t N; (N = std::fread(Buffer, 1, sizeof Buffer, File)) > 0;)
            Bytes.insert(Bytes.end(), Buffer, Buffer + N);
        std::fclose(File);
    }
    return Bytes;
}

const LPCSTR RtGroupIcon = MAKEINTRESOURCEA(14), RtIcon = MAKEINTRESOURCEA(3),
             RtVersion = MAKEINTRESOURCEA(16), RtManifest = MAKEINTRESOURCEA(24);

// The resource's bytes in Module (this program when null); empty when it has none.
std::vector<BYTE> ResourceBytes(LPCSTR Name, LPCSTR Type, HMODULE Module = nullptr) {
    HRSRC Found = ::FindResourceA(Module, Name, Type);
    if (!Found)
        return {};
    const BYTE* Data = static_cast<const BYTE*>(::LockResource(::LoadResource(Module, Found)));
    return {Data, Data + ::SizeofResource(Module, Found)};
}

// Both names of the main icon hold the program icon's two images, byte for byte as in the .ico.
TEST(Resources, MainIconIsTheProgramIconWhole) {
    const std::vector<BYTE> Ico = FileBytes(GOMONETS_ICON_FILE);
    ASSERT_EQ(Ico.size(), 1078u) << GOMONETS_ICON_FILE;
    const WORD Count = *reinterpret_cast<const WORD*>(&Ico[4]);
    ASSERT_EQ(Count, 2);
    const auto* FileEntries = reinterpret_cast<const TIconFileEntry*>(&Ico[6]);

    for (LPCSTR Name :
         {static_cast<LPCSTR>("MAINICON"), static_cast<LPCSTR>(MAKEINTRESOURCEA(1))}) {
        SCOPED_TRACE(IS_INTRESOURCE(Name) ? "1" : Name);
        const std::vector<BYTE> Group = ResourceBytes(Name, RtGroupIcon);
        ASSERT_EQ(Group.size(), 6u + Count * sizeof(TIconGroupEntry));
        ASSERT_EQ(*reinterpret_cast<const WORD*>(&Group[4]), Count);
        const auto* Entries = reinterpret_cast<const TIconGroupEntry*>(&Group[6]);
        for (WORD I = 0; I < Count; ++I) {
            const TIconFileEntry& Want = FileEntries[I];
            EXPECT_EQ(Entries[I].Width, Want.Width);
            EXPECT_EQ(Entries[I].ColorCount, 16);
            const std::vector<BYTE> Image = ResourceBytes(MAKEINTRESOURCEA(Entries[I].Id), RtIcon);
            EXPECT_EQ(Image, std::vector<BYTE>(&Ico[Want.ImageOffset],
                                               &Ico[Want.ImageOffset + Want.BytesInRes]));
        }
        // As a window's icon and the tray's: the system picks the image of each size.
        for (int Size : {32, 16}) {
            HICON Icon = static_cast<HICON>(
                ::LoadImageA(::GetModuleHandleA(nullptr), Name, IMAGE_ICON, Size, Size, 0));
            ASSERT_NE(Icon, nullptr) << Size;
            ICONINFO Info{};
            ASSERT_TRUE(::GetIconInfo(Icon, &Info));
            BITMAP Mask{};
            ::GetObjectA(Info.hbmMask, sizeof Mask, &Mask);
            EXPECT_EQ(Mask.bmWidth, Size);
            ::DeleteObject(Info.hbmMask);
            ::DeleteObject(Info.hbmColor);
            ::DestroyIcon(Icon);
        }
    }
    EXPECT_NE(::LoadIconA(::GetModuleHandleA(nullptr), "MAINICON"), nullptr);
}

TEST(Resources, VersionIsTheProjectsVersion) {
    char Path[MAX_PATH];
    ASSERT_GT(::GetModuleFileNameA(nullptr, Path, MAX_PATH), 0u);
    DWORD Ignored = 0;
    const DWORD Size = ::GetFileVersionInfoSizeA(Path, &Ignored);
    ASSERT_GT(Size, 0u);
    std::vector<BYTE> Info(Size);
    ASSERT_TRUE(::GetFileVersionInfoA(Path, 0, Size, Info.data()));
    VS_FIXEDFILEINFO* Fixed = nullptr;
    UINT Length = 0;
    ASSERT_TRUE(::VerQueryValueA(Info.data(), "\\", reinterpret_cast<void**>(&Fixed), &Length));
    EXPECT_EQ(Fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(Fixed->dwFileVersionMS, DWORD{GOMONETS_VERSION_MAJOR} << 16 | GOMONETS_VERSION_MINOR);
    EXPECT_EQ(Fixed->dwFileVersionLS, DWORD{GOMONETS_VERSION_PATCH} << 16);
    EXPECT_EQ(Fixed->dwFileType, DWORD{VFT_APP});
    char* Text = nullptr;
    ASSERT_TRUE(::VerQueryValueA(Info.data(), "\\StringFileInfo\\041904E3\\ProductVersion",
                                 reinterpret_cast<void**>(&Text), &Length));
    EXPECT_STREQ(Text, GOMONETS_VERSION);
    wchar_t* Name = nullptr;
    ASSERT_TRUE(::VerQueryValueW(Info.data(), L"\\StringFileInfo\\041904E3\\ProductName",
                                 reinterpret_cast<void**>(&Name), &Length));
    EXPECT_STREQ(Name, L"\u0413\u043e\u043c\u043e\u043d\u0435\u0446"); // Гомонец
}

// The manifest is the one the loader applies: comctl32 comes from the side-by-side assembly of
// version 6 of the common controls (Wine's says 5.81 to DllGetVersion, so its folder is what
// tells).
TEST(Resources, ManifestTurnsOnVisualStyles) {
    const std::vector<BYTE> Manifest = ResourceBytes(MAKEINTRESOURCEA(1), RtManifest);
    ASSERT_FALSE(Manifest.empty());
    const std::string Text(Manifest.begin(), Manifest.end());
    // Left out on purpose: the settings file's directory needs the 32-bit program virtualised.
    EXPECT_EQ(Text.find("<trustInfo"), std::string::npos);
    EXPECT_EQ(Text.find("<requestedExecutionLevel"), std::string::npos);

    HMODULE Controls = ::LoadLibraryA("comctl32.dll");
    ASSERT_NE(Controls, nullptr);
    char Path[MAX_PATH] = "";
    ASSERT_GT(::GetModuleFileNameA(Controls, Path, MAX_PATH), 0u);
    std::string Loaded(Path);
    for (char& C : Loaded)
        C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
    EXPECT_NE(Loaded.find("microsoft.windows.common-controls_6595b64144ccf1df_6."),
              std::string::npos)
        << Path;
}

// Under the code page the manifest leaves to the system, the profile functions pass the
// settings file's bytes through both ways: a Windows-1251 text of an earlier run, UTF-8, and
// 0x98 (unassigned in 1251), read as they are, written as they are, and the other lines kept
// byte for byte when one key is written. GOMONETS_TEST_ACP, when set, is the code page the run
// must have.
TEST(Resources, ProfileFunctionsKeepTheSettingsFilesBytes) {
    if (const char* Acp = std::getenv("GOMONETS_TEST_ACP")) {
        ASSERT_EQ(::GetACP(), static_cast<UINT>(std::atoi(Acp)));
    }
    // Runs of this test in one prefix at once each have a file of their own.
    const std::string OwnName =
        "gomonets_resources_test." + std::to_string(::GetCurrentProcessId()) + ".INI";
    const char* Name = OwnName.c_str();
    char Path[MAX_PATH];
    ASSERT_GT(::GetWindowsDirectoryA(Path, MAX_PATH), 0u);
    const std::string File = std::string(Path) + "\\" + Name;
    const std::string Cp1251 = "\xcf\xf0\xe8\xe2\xe5\xf2", Utf8 = "\xd0\x9f\xd1\x80\xd0\xb8",
                      Unassigned = "x\x98y";
    auto Write = [&](const std::string& Bytes) {
        std::FILE* F = std::fopen(File.c_str(), "wb");
        ASSERT_NE(F, nullptr);
        std::fwrite(Bytes.data(), 1, Bytes.size(), F);
        std::fclose(F);
    };
    Write("[Other]\r\nName=" + Cp1251 + "\r\n[Set]\r\nEdit1=" + Utf8 + "\r\nCombo=" + Unassigned +
          "\r\n");
    for (const auto& [Section, Key, Want] :
         {std::tuple{"Other", "Name", Cp1251}, std::tuple{"Set", "Edit1", Utf8},
          std::tuple{"Set", "Combo", Unassigned}}) {
        char Got[64] = "";
        ::GetPrivateProfileStringA(Section, Key, "", Got, sizeof Got, Name);
        EXPECT_EQ(Got, Want) << Key;
    }
    ASSERT_TRUE(::WritePrivateProfileStringA("Set", "Edit1", Cp1251.c_str(), Name));
    ::WritePrivateProfileStringA(nullptr, nullptr, nullptr, Name); // the flush; its result varies
    const std::vector<BYTE> Bytes = FileBytes(File.c_str());
    EXPECT_EQ(std::string(Bytes.begin(), Bytes.end()), "[Other]\r\nName=" + Cp1251 +
                                                           "\r\n[Set]\r\nEdit1=" + Cp1251 +
                                                           "\r\nCombo=" + Unassigned + "\r\n");
    ::DeleteFileA(File.c_str());
}

// The program itself carries the same resources, byte for byte: it links them too.
TEST(Resources, TheProgramCarriesThem) {
#ifndef GOMONETS_PROGRAM
    GTEST_SKIP() << "this build has no gomonets.exe";
#else
    HMODULE Program = ::LoadLibraryExA(GOMONETS_PROGRAM, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(Program, nullptr) << GOMONETS_PROGRAM;
    std::vector<std::pair<LPCSTR, LPCSTR>> Names = {{"MAINICON", RtGroupIcon},
                                                    {MAKEINTRESOURCEA(1), RtGroupIcon},
                                                    {MAKEINTRESOURCEA(1), RtVersion},
                                                    {MAKEINTRESOURCEA(1), RtManifest}};
    for (LPCSTR Group : {Names[0].first, Names[1].first}) {
        const std::vector<BYTE> Entries = ResourceBytes(Group, RtGroupIcon);
        ASSERT_GE(Entries.size(), 6u);
        for (WORD I = 0; I < *reinterpret_cast<const WORD*>(&Entries[4]); ++I)
            Names.emplace_back(
                MAKEINTRESOURCEA(reinterpret_cast<const TIconGroupEntry*>(&Entries[6])[I].Id),
                RtIcon);
    }
    for (const auto& [Name, Type] : Names) {
        SCOPED_TRACE(reinterpret_cast<ULONG_PTR>(Type));
        const std::vector<BYTE> Own = ResourceBytes(Name, Type);
        ASSERT_FALSE(Own.empty());
        EXPECT_EQ(ResourceBytes(Name, Type, Program), Own);
    }
    ::FreeLibrary(Program);
#endif
}

} // namespace
