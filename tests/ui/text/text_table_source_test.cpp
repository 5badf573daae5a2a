#include "ui/text/text_table_source.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/ui/text/language_test_helpers.h"
#include "ui/text/language_file.h"

namespace {

struct RefusedCase {
    const char* label;
    std::string table;
    const char* error;  // part of the message
};

TEST(TextTableSourceTest, RefusesRowsTheReaderCouldNotGiveBackWhole) {
    const std::string header = "key\tenglish\tkorean\n";
    const RefusedCase cases[] = {
        {"no header", "", "no header"},
        {"a header without languages", "key\n", "first row"},
        {"a missing text", header + "STR_A\tonly one\n", "line 2"},
        {"an extra text", header + "STR_A\ta\tb\tc\n", "one text per language"},
        {"an empty text", header + "STR_A\t\t가\n", "empty text"},
        {"a key given twice", header + "STR_A\ta\t가\n# note\nSTR_A\tb\t나\n",
         "line 4: the key STR_A is given twice"},
        {"a text starting with a blank", header + "STR_A\t a\t가\n", "starts with a blank"},
        {"a text starting with a question mark", header + "STR_A\t?a\t가\n", "starts with a blank or \"?\""},
        {"a control character", header + "STR_A\ta\x01\t가\n", "control character"},
        {"malformed UTF-8", header + "STR_A\ta\t\xC3\n", "malformed UTF-8"},
        {"a key with a blank", header + "STR A\ta\t가\n", "a key of letters"},
        {"a text over 2047 units", header + "STR_A\t" + std::string(2048, 'x') + "\t가\n",
         "longer than 2047"},
    };
    for (const RefusedCase& c : cases) {
        std::string error;
        EXPECT_FALSE(ParseTextTableSource(c.table, error)) << c.label;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.label << ": " << error;
    }
}

TEST(TextTableSourceTest, TheWrittenFileGivesEveryTextBackAsWritten) {
    const std::string table =
        "# comment\r\n"
        "key\tenglish\tkorean\r\n"
        "\r\n"
        "STR_MARKUP\t<b> & \"quotes\" 'n' a > b\t<굵게> & \"따옴표\"\r\n"
        "STR_BREAK\tone\\ntwo\t하나\\n둘\n"
        "STR_NBSP\t\u00A0update(s)\t개\n"
        "STR_LONG\t" +
        std::string(2047, 'x') + "\t가\n";
    std::string error;
    const std::optional<TextTableSource> source = ParseTextTableSource(table, error);
    ASSERT_TRUE(source) << error;
    ASSERT_EQ(source->languages, (std::vector<std::string>{"english", "korean"}));
    const language_test::TempFolder folder;
    for (std::size_t language = 0; language < source->languages.size(); ++language) {
        const std::string name = "TavMain_" + source->languages[language] + ".dat";
        const std::u16string text = WriteLanguageFile(*source, language);
        ASSERT_EQ(text.front(), u'\uFEFF');
        language_test::WriteUtf16File(folder.Path() / name, std::u16string_view(text).substr(1));
        MessageContents loaded;
        language_test::RecordingReporter reporter;
        LoadLanguageFileFrom(loaded, folder.Path(), language == 0 ? "ENGLISH" : "KOREAN",
                             kClientLanguageFiles, reporter);
        EXPECT_TRUE(reporter.reasons.empty());
        ASSERT_EQ(loaded.Size(), source->rows.size());
        for (const TextTableSource::Row& row : source->rows) {
            EXPECT_EQ(loaded.LookupUiText(std::u16string(row.key.begin(), row.key.end())),
                      row.texts[language])
                << row.key;
        }
    }
}

}  // namespace
