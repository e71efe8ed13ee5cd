// The Windows Cyrillic code page against the C library's own table of it, byte for byte.
#include "settings/WindowsCyrillic.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <string>

namespace {

TEST(WindowsCyrillicTest, EveryByteIsTheCharacterThatIconvGivesIt) {
    iconv_t Converter = iconv_open("UTF-16LE", "CP1251");
    if (Converter == reinterpret_cast<iconv_t>(-1))
        GTEST_SKIP() << "the C library has no CP1251";
    for (int Byte = 0; Byte < 256; ++Byte) {
        SCOPED_TRACE(Byte);
        char In = static_cast<char>(Byte);
        char16_t Out[2] = {u'\xFFFD', 0};
        char* From = &In;
        char* To = reinterpret_cast<char*>(Out);
        std::size_t InLeft = 1;
        std::size_t OutLeft = sizeof Out;
        iconv(Converter, nullptr, nullptr, nullptr, nullptr);
        // A byte the code page leaves unassigned fails to convert and keeps U+FFFD.
        iconv(Converter, &From, &InLeft, &To, &OutLeft);
        EXPECT_EQ(FromWindowsCyrillic(QByteArrayView(&In, 1)), QString(QChar(Out[0])));
    }
    iconv_close(Converter);
}

TEST(WindowsCyrillicTest, Utf8IsToldFromEverythingElse) {
    EXPECT_TRUE(IsUtf8(""));
    EXPECT_TRUE(IsUtf8("224.0.0.1"));
    EXPECT_TRUE(IsUtf8("\xd0\x9a\xd0\xb0\xd0\xbd\xd0\xb0\xd0\xbb"));
    EXPECT_FALSE(IsUtf8("\xca\xe0\xed\xe0\xeb"));
    EXPECT_FALSE(IsUtf8("\xd0"));         // cut inside a character
    EXPECT_FALSE(IsUtf8("\xc0\x80"));     // an overlong NUL
    EXPECT_FALSE(IsUtf8("\xed\xa0\x80")); // a surrogate
    EXPECT_EQ(FromWindowsCyrillic("\xca\xe0\xed\xe0\xeb \xb9"
                                  "1"),
              QStringLiteral("Канал №1"));
}

} // namespace
