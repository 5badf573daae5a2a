/*
 * Checks in-place trimming, string duplication and byte classification against small tables, and
 * checks that a null text aborts the process.
 */
#include "xml/src/stringutil.h"

#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace {

TEST(StringUtilTest, TrimStringRemovesWhiteSpaceAtBothEnds) {
    struct Case {
        std::string input;
        std::string expected;
    };
    // White space alone trims to nothing even with a form feed in it, because the form feed can go
    // from the tail.
    const Case cases[] = {
        {"", ""},          {" \t\r\n\v\f ", ""},       {"\ta\n", "a"}, {"  a b  ", "a b"},
        {"\fa", "\fa"},                                 // a leading form feed stays
        {"a\f", "a"},                                   // a trailing one goes
        {"\v\r\n a", "a"}, {"\xa0x\xa0", "\xa0x\xa0"},  // bytes from 128 on are not white space
        {"x", "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        // TrimString edits its argument, so each case needs a writable copy. The result is read
        // through c_str() because the std::string keeps its old size.
        std::string buffer = c.input;
        TrimString(buffer.data());
        EXPECT_EQ(std::string(buffer.c_str()), c.expected);
    }
}

TEST(StringUtilTest, DuplicateStringCopiesIntoNewMemory) {
    for (const char* text : {"", "abc", "\xc3\xa9t\xc3\xa9"}) {
        std::unique_ptr<char[]> copy(DuplicateString(text));
        EXPECT_NE(copy.get(), text);
        EXPECT_STREQ(copy.get(), text);
    }
}

TEST(StringUtilTest, ByteTests) {
    struct Case {
        int byte;
        int space;
        int alnum;
    };
    // 8 and 14 lie just outside the run from tab (9) to carriage return (13).
    const Case cases[] = {
        {'\t', 1, 0}, {'\n', 1, 0}, {'\v', 1, 0}, {'\f', 1, 0}, {'\r', 1, 0}, {' ', 1, 0},
        {8, 0, 0},    {14, 0, 0},   {'0', 0, 1},  {'9', 0, 1},  {'A', 0, 1},  {'Z', 0, 1},
        {'a', 0, 1},  {'z', 0, 1},  {'_', 0, 0},  {'-', 0, 0},  {'@', 0, 0},  {0x85, 0, 0},
        {0xA0, 0, 0}, {0xC9, 0, 0}, {0x89, 0, 0}, {0xE1, 0, 0}, {0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.byte);
        EXPECT_EQ(IsSpaceChar(c.byte), c.space);
        EXPECT_EQ(IsAlnumChar(c.byte), c.alnum);
        // The same byte read through a signed char.
        EXPECT_EQ(IsSpaceChar(static_cast<signed char>(c.byte)), c.space);
        // 0xC9 arrives here as -55 and must be classified like 201.
        EXPECT_EQ(IsAlnumChar(static_cast<signed char>(c.byte)), c.alnum);
    }
}

TEST(StringUtilDeathTest, MissingTextStopsTheProgram) {
    // The pattern is matched against what the dying process writes to stderr, so the text of the
    // failed check matters too.
    EXPECT_DEATH(DuplicateString(nullptr), "NULL != src");
    EXPECT_DEATH(TrimString(nullptr), "NULL != src");
}

}  // namespace
