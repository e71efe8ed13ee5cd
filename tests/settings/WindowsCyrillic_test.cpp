// The Windows Cyrillic code page against the system's own table of it, byte for byte: the C
// library's on Linux, the code page 1251 of Windows (or Wine) itself on Windows.
#include "settings/WindowsCyrillic.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif

namespace {

// The character of one byte as UTF-8, or nothing where the code page leaves it unassigned;
// "no table" where the system has none.
struct TReference {
    bool Available = true;
    std::optional<std::string> Character;
};

TReference SystemCharacter(unsigned char Byte) {
    const char In = static_cast<char>(Byte);
#ifdef _WIN32
    // Windows' table gives the unassigned byte U+0098, which no keyboard types; it reads here
    // as on Linux.
    if (Byte == 0x98)
        return {true, std::nullopt};
    wchar_t Wide[2];
    const int N = ::MultiByteToWideChar(1251, MB_ERR_INVALID_CHARS, &In, 1, Wide, 2);
    if (N <= 0)
        return {::IsValidCodePage(1251) != FALSE, std::nullopt};
    char Out[8];
    const int M = ::WideCharToMultiByte(CP_UTF8, 0, Wide, N, Out, sizeof Out, nullptr, nullptr);
    return {true, std::string(Out, static_cast<std::size_t>(M))};
#else
    iconv_t Converter = iconv_open("UTF-8", "CP1251");
    if (Converter == reinterpret_cast<iconv_t>(-1))
        return {false, std::nullopt};
    char Out[8];
    char* From = const_cast<char*>(&In);
    char* To = Out;
    std::size_t InLeft = 1;
    std::size_t OutLeft = sizeof Out;
    const std::size_t R = iconv(Converter, &From, &InLeft, &To, &OutLeft);
    iconv_close(Converter);
    if (R == static_cast<std::size_t>(-1))
        return {true, std::nullopt};
    return {true, std::string(Out, sizeof Out - OutLeft)};
#endif
}

TEST(WindowsCyrillicTest, EveryByteIsTheCharacterThatTheSystemGivesIt) {
    for (int Byte = 0; Byte < 256; ++Byte) {
        SCOPED_TRACE(Byte);
        const TReference R = SystemCharacter(static_cast<unsigned char>(Byte));
        if (!R.Available)
            GTEST_SKIP() << "the system has no code page 1251";
        const char In = static_cast<char>(Byte);
        // A byte the code page leaves unassigned reads as U+FFFD.
        EXPECT_EQ(FromWindowsCyrillic(std::string_view(&In, 1)),
                  R.Character.value_or("\xef\xbf\xbd"));
    }
}

TEST(WindowsCyrillicTest, Utf8IsToldFromEverythingElse) {
    const std::pair<std::string_view, bool> Cases[] = {
        {"", true},
        {"224.0.0.1", true},
        {"\xd0\x9a\xd0\xb0\xd0\xbd\xd0\xb0\xd0\xbb", true},
        {"\xf0\x9f\x8e\xa4 \xef\xbf\xbf", true}, // four bytes; a noncharacter is still UTF-8
        {"\xca\xe0\xed\xe0\xeb", false},
        {"\xd0", false},             // cut inside a character
        {"\xe2\x84", false},         // cut inside a longer one
        {"\xc0\x80", false},         // an overlong NUL
        {"\xe0\x9f\xbf", false},     // an overlong three-byte form
        {"\xed\xa0\x80", false},     // a surrogate
        {"\xf4\x90\x80\x80", false}, // past U+10FFFF
        {"\xf8\x88\x80\x80\x80", false},
        {"\x80", false},
    };
    for (const auto& [Bytes, Utf8] : Cases)
        EXPECT_EQ(IsUtf8(Bytes), Utf8) << testing::PrintToString(std::string(Bytes));
    EXPECT_EQ(FromWindowsCyrillic("\xca\xe0\xed\xe0\xeb \xb9"
                                  "1"),
              "Канал №1");
}

} // namespace
