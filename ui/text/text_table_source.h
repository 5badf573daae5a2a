#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The source of the language files: one row per key with its text in every language, written as
// UTF-8 lines "KEY<TAB>text<TAB>text...". The first line that is not a comment ("#") or blank names the
// columns: "key<TAB>english<TAB>korean". Within a text the two characters backslash and "n" stand for a
// line break the windows make.
struct TextTableSource {
    std::vector<std::string> languages;  // lower-case, as the file names use them
    struct Row {
        std::string key;
        std::vector<std::u16string> texts;  // one per language
    };
    std::vector<Row> rows;
};

// Parses and checks a source table. Refused (nullopt, `error` naming the line) are: a row without a
// text for every language, an empty text, a key given twice, malformed UTF-8, a text that starts with a
// blank or with "?" (the reader would drop or misread it), a line break or control character inside a
// text, and a key or text longer than 2047 UTF-16 units.
std::optional<TextTableSource> ParseTextTableSource(std::string_view text, std::string& error);

// The language file of column `language` in the reader's form: UTF-16LE behind a byte-order mark, a
// prolog, a header entry and one entry per row, with "&", "<" and ">" written as entities.
std::u16string WriteLanguageFile(const TextTableSource& source, std::size_t language);

// The bytes of `text` as UTF-16LE.
std::string Utf16LeBytes(std::u16string_view text);
