// The INI text rules in memory: where a write puts its line, what a deletion takes away, and how
// values are found and cut.
#include "platform/profile/posix/IniText.h"

#include <gtest/gtest.h>

#include <string>

using namespace std::string_literals;

namespace {

struct TWriteCase {
    const char* Name;
    std::string Before;
    std::string After; // with Key=v written in section Set
};

class IniWithValue : public ::testing::TestWithParam<TWriteCase> {};

TEST_P(IniWithValue, PutsTheLineWhereWindowsWould) {
    EXPECT_EQ(ini::WithValue(GetParam().Before, "Set", "Key", "v"), GetParam().After);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, IniWithValue,
    ::testing::Values(
        TWriteCase{"EmptyText", "", "[Set]\r\nKey=v\r\n"},
        TWriteCase{"OnlyAByteOrderMark", "\xEF\xBB\xBF", "\xEF\xBB\xBF[Set]\r\nKey=v\r\n"},
        TWriteCase{"NoFinalLineEnd", "[Set]\nA=1", "[Set]\nA=1\r\nKey=v\r\n"},
        TWriteCase{"EndsInACarriageReturn", "[Set]\r", "[Set]\r\nKey=v\r\n"},
        TWriteCase{"AfterTheLastEntry", "[Set]\r\nA=1\r\n\r\n[Other]\r\nKey=x\r\n",
                   "[Set]\r\nA=1\r\nKey=v\r\n\r\n[Other]\r\nKey=x\r\n"},
        TWriteCase{"InPlaceKeepingTheKeysSpelling", "[set]\n  KEY = old value\nB=2\n",
                   "[set]\n  KEY=v\nB=2\n"},
        TWriteCase{"FirstSectionOfTheName", "[Set]\r\n[Set]\r\nKey=x\r\n",
                   "[Set]\r\nKey=v\r\n[Set]\r\nKey=x\r\n"},
        TWriteCase{"CommentIsNoEntry", "[Set]\r\n;Key=x\r\n", "[Set]\r\nKey=v\r\n;Key=x\r\n"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(IniText, DeletionTakesEveryEntryOrSectionOfTheName) {
    const std::string Text = "[Set]\r\nKey=1\r\nA=2\r\n[Other]\r\nKey=3\r\n[SET]\r\nkey=4\r\n";
    EXPECT_EQ(ini::WithoutEntries(Text, "Set", "Key"s),
              "[Set]\r\nA=2\r\n[Other]\r\nKey=3\r\n[SET]\r\n");
    EXPECT_EQ(ini::WithoutEntries(Text, "Set", std::nullopt), "[Other]\r\nKey=3\r\n");
    EXPECT_EQ(ini::WithoutEntries(Text, "Set", "Absent"s), std::nullopt);
    EXPECT_EQ(ini::WithoutEntries(Text, "Absent", std::nullopt), std::nullopt);
}

TEST(IniText, ValuesAndListsAsRead) {
    const std::string Text = "\xEF\xBB\xBF[Set]\r\nA = \"quoted\" \r\nB=x\0y\r\n[set]\r\nC=3\r\n"s;
    bool Found = false;
    EXPECT_EQ(ini::ReadValue(Text, "SET", "a", "d", Found), "quoted");
    EXPECT_TRUE(Found);
    EXPECT_EQ(ini::ReadValue(Text, "Set", "C", "d  ", Found), "d");
    EXPECT_FALSE(Found);
    EXPECT_EQ(ini::ListNames(Text, std::nullopt, 100), "Set\0set\0"s);
    EXPECT_EQ(ini::ListNames(Text, std::string_view("Set"), 100), "A\0B\0"s);
}

TEST(IniText, CopiesCutBeforeAWholeCharacter) {
    char Out[8];
    // "Канал": two bytes a letter; six bytes of room hold two letters and the terminator.
    EXPECT_EQ(ini::CopyText("\xD0\x9A\xD0\xB0\xD0\xBD\xD0\xB0\xD0\xBB", Out, 6), 4u);
    EXPECT_EQ(std::string(Out), "\xD0\x9A\xD0\xB0");
    EXPECT_EQ(ini::CopyText("ab\0cd"s, Out, sizeof Out), 2u);
    EXPECT_EQ(ini::CopyList("A\0Bcdef\0"s, Out, 5), 3u);
    EXPECT_EQ(std::string(Out, 5), "A\0B\0\0"s);
}

} // namespace
