/*
 * Turns the UTF-8 source table into checked rows and writes one language column as XML that
 * CXMLDOMDocument can read back. Parsing splits the text into lines and the lines into cells,
 * takes the languages from the first row and stops at the first problem. The writer checks nothing
 * itself and relies on what parsing refused. Its result is still UTF-16 units, which Utf16LeBytes
 * lays out as bytes.
 */
#include "ui/text/text_table_source.h"

#include <set>

#include "engine/common/text_conversion.h"
#include "ui/text/xml_dom_document.h"

namespace {

// Empty pieces are kept, so an empty cell does not shift the columns after it: splitting "a,,b" at
// the comma gives "a", "" and "b". The pieces are views and must not outlive `text`.
std::vector<std::string_view> SplitAt(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(separator, start);
        pieces.push_back(
            text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) {
            return pieces;
        }
        start = end + 1;
    }
}

// Language names pass through here too; they end up in a file name and an XML attribute, so path
// separators and quotes must stay out.
bool IsKey(std::string_view key) {
    if (key.empty()) {
        return false;
    }
    for (const char c : key) {
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) {
            return false;
        }
    }
    return true;
}

// Why `text` cannot stand in a language file as it is, or empty when it can.
std::string TextProblem(std::string_view utf8, const std::u16string& text) {
    if (text.empty()) {
        return "an empty text";
    }
    // U+FFFD counts as a sign of broken input only when the source bytes do not spell that
    // character out themselves.
    if (text.find(u'\uFFFD') != std::u16string::npos && utf8.find("\xEF\xBF\xBD") == std::string_view::npos) {
        return "malformed UTF-8";
    }
    // Measured before escaping, because the reader counts an entity as one unit. A character
    // outside the basic plane counts as two.
    if (text.size() > CXMLDOMDocument::kMaxTokenUnits) {
        return "a text longer than 2047 UTF-16 units";
    }
    // The reader skips blanks in front of a text and takes a leading "?" for markup, so that
    // element would get no text. Trailing blanks survive.
    if (text.front() == u' ' || text.front() == u'?') {
        return "a text that starts with a blank or \"?\"";
    }
    for (const char16_t unit : text) {
        if (unit < 0x20 || unit == 0x7F) {
            return "a control character in a text";
        }
    }
    return {};
}

// Quotes can stay as they are, since these texts go between tags and not into an attribute.
void AppendEscaped(std::u16string& out, std::u16string_view text) {
    for (const char16_t unit : text) {
        switch (unit) {
            case u'&':
                out += u"&amp;";
                break;
            case u'<':
                out += u"&lt;";
                break;
            case u'>':
                out += u"&gt;";
                break;
            default:
                out += unit;
        }
    }
}

void AppendEntry(std::u16string& out, std::u16string_view key, std::u16string_view value) {
    out += u"    <text><key>";
    AppendEscaped(out, key);
    out += u"</key><value>";
    AppendEscaped(out, value);
    out += u"</value></text>\r\n";
}

}  // namespace

std::optional<TextTableSource> ParseTextTableSource(std::string_view text, std::string& error) {
    TextTableSource source;
    std::set<std::string> keys;
    bool has_header = false;
    int number = 0;
    for (std::string_view line : SplitAt(text, '\n')) {
        // Blank and comment lines are counted as well, so the number in a message is the line in
        // the file.
        ++number;
        // With CRLF line ends the "\r" would otherwise become part of the last cell.
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        const auto fail = [&](const std::string& why) {
            error = "line " + std::to_string(number) + ": " + why;
            return std::nullopt;
        };
        if (line.empty() || line.front() == '#') {
            continue;
        }
        const std::vector<std::string_view> cells = SplitAt(line, '\t');
        if (!has_header) {
            if (cells.size() < 2 || cells[0] != "key") {
                return fail("the first row must be \"key\" and the language names");
            }
            for (std::size_t i = 1; i < cells.size(); ++i) {
                if (!IsKey(cells[i])) {
                    return fail("a language name of letters only is needed");
                }
                source.languages.emplace_back(cells[i]);
            }
            has_header = true;
            continue;
        }
        if (cells.size() != source.languages.size() + 1) {
            return fail("a row needs a key and one text per language");
        }
        if (!IsKey(cells[0]) || cells[0].size() > CXMLDOMDocument::kMaxTokenUnits) {
            return fail("a key of letters, digits and \"_\" is needed");
        }
        if (!keys.insert(std::string(cells[0])).second) {
            return fail("the key " + std::string(cells[0]) + " is given twice");
        }
        TextTableSource::Row row{std::string(cells[0]), {}};
        for (std::size_t i = 1; i < cells.size(); ++i) {
            std::u16string converted = Utf8ToWide(cells[i]);
            const std::string problem = TextProblem(cells[i], converted);
            if (!problem.empty()) {
                // Cell 0 is the key, so cell 2 belongs to languages[1].
                return fail(problem + " (" + row.key + ", " + source.languages[i - 1] + ")");
            }
            row.texts.push_back(std::move(converted));
        }
        source.rows.push_back(std::move(row));
    }
    if (!has_header) {
        error = "no header row";
        return std::nullopt;
    }
    return source;
}

// `language` must be a valid index into source.languages, and each row must hold a text for it.
std::u16string WriteLanguageFile(const TextTableSource& source, std::size_t language) {
    std::u16string out = u"\uFEFF<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<language name=\"";
    out += Utf8ToWide(source.languages[language]);
    out += u"\">\r\n  <texts>\r\n";
    // Fills the header place that the loader steps over; without it the first real row would be
    // lost.
    AppendEntry(out, u"Key", u"Text");
    for (const TextTableSource::Row& row : source.rows) {
        AppendEntry(out, Utf8ToWide(row.key), row.texts[language]);
    }
    out += u"  </texts>\r\n</language>\r\n";
    return out;
}

// Splits units by value, not by memory layout, so the bytes do not depend on the machine: U+FEFF
// gives FF FE.
std::string Utf16LeBytes(std::u16string_view text) {
    std::string bytes;
    bytes.reserve(text.size() * 2);
    for (const char16_t unit : text) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}
