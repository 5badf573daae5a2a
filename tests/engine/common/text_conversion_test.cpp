/*
 * Checks conversion between UTF-8 and UTF-16, above all what becomes of malformed input. One table
 * of decode cases serves two tests: direct decoding, and narrowing followed by decoding, which
 * must agree. The other direction has its own table for surrogates.
 */
#include "engine/common/text_conversion.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Utf8Case {
    const char* label;
    std::string utf8;
    std::u16string utf16;
};

// Malformed input is replaced by U+FFFD, not dropped. A truncated but so far valid sequence gives
// one mark, as E2 82 does; bytes that can never form a character give one each, so ED A0 80 gives
// three.
const Utf8Case kDecodeCases[] = {
    {"ascii", "MODEL_NAME:A1", u"MODEL_NAME:A1"},
    {"empty", "", u""},
    {"embedded nul", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
    {"korean", "\xEB\xB0\xB1\xEA\xB7\xB8\xEB\x9D\xBC\xEC\x9A\xB4\xEB\x93\x9C",
     u"\uBC31\uADF8\uB77C\uC6B4\uB4DC"},
    {"astral", "\xF0\x9F\x98\x80", u"\U0001F600"},
    {"lone continuation", "a\x80z", u"a\uFFFDz"},
    {"overlong slash", "\xC0\xAF", u"\uFFFD\uFFFD"},
    {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
    {"truncated at end", "ab\xE2\x82", u"ab\uFFFD"},
    {"truncated before ascii", "\xE2\x82x", u"\uFFFDx"},
    {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"invalid lead", "\xFF", u"\uFFFD"},
};

TEST(TextConversionTest, AnsiToWideDecodesAndReplacesMalformedInput) {
    for (const auto& c : kDecodeCases) {
        EXPECT_EQ(AnsiToWide(c.utf8), c.utf16) << c.label;
        EXPECT_EQ(Utf8ToWide(c.utf8), c.utf16) << c.label;
    }
}

TEST(TextConversionTest, NarrowFormsAreValidUtf8AfterConversion) {
    for (const auto& c : kDecodeCases) {
        const std::string ansi = Utf8ToAnsi(c.utf8);
        EXPECT_EQ(AnsiToWide(ansi), c.utf16) << c.label;
        // Converting a second time must change nothing, since the replacement marks are valid
        // UTF-8 themselves.
        EXPECT_EQ(Utf8ToAnsi(ansi), ansi) << c.label << ": conversion is not stable";
    }
}

TEST(TextConversionTest, WideToAnsiEncodesPairsAndReplacesLoneSurrogates) {
    const struct {
        const char* label;
        std::u16string utf16;
        std::string utf8;
    } cases[] = {
        {"empty", u"", ""},
        {"bmp", u"T-CHINESE \u7E41", "T-CHINESE \xE7\xB9\x81"},
        {"pair", u"\U0001F600", "\xF0\x9F\x98\x80"},
        {"lone high", std::u16string(1, char16_t(0xD800)) + u"x", "\xEF\xBF\xBDx"},
        {"lone low", std::u16string(1, char16_t(0xDC00)), "\xEF\xBF\xBD"},
        {"high at end", u"a" + std::u16string(1, char16_t(0xDBFF)), "a\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WideToAnsi(c.utf16), c.utf8) << c.label;
    }
}

TEST(TextConversionTest, LongTextIsConvertedWhole) {
    const std::string text(5000, 'x');
    // ASCII gives one unit per byte, so a smaller size would mean that the text was cut.
    EXPECT_EQ(Utf8ToWide(text).size(), 5000u);
    EXPECT_EQ(WideToAnsi(Utf8ToWide(text)), text);
}

}  // namespace
