/*
 * Turns the bytes of an INF file into the few fields a driver installation needs. DecodeInfText
 * yields UTF-8, then ParseInfDriver splits it into sections, loads the string table, reads the
 * version section and at last follows the manufacturer entries to their models sections. Section
 * names and keys match without regard to ASCII case, while values keep theirs.
 * CompareDriverVersions stands apart and works on version texts alone. No state is kept between
 * calls.
 */
#include "platform/device_database_inf.h"

#include <algorithm>
#include <charconv>
#include <map>

#include "platform/reg_text.h"

namespace platform {

namespace {

struct InfEntry {
    std::string key;  // empty for a line without '='
    // Trimmed text after '=', or the whole line when there is none; quotes and %tokens% are still
    // in it.
    std::string value;
};

using InfSections = std::map<std::string, std::vector<InfEntry>>;

// Folds ASCII letters only, whatever the locale, so the bytes of multi-byte UTF-8 characters pass
// unchanged.
std::string Lower(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return result;
}

// The result is a view into the caller's text. '\r' counts as blank because lines are cut at '\n'
// alone, which would leave it at the end of CRLF lines.
std::string_view Trim(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// The line without its comment; a ';' inside double quotes belongs to the text.
std::string_view StripComment(std::string_view line) {
    // Starts afresh for each line, so an unclosed quote shields semicolons only up to the line's
    // end.
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"') {
            quoted = !quoted;
        } else if (line[i] == ';' && !quoted) {
            return line.substr(0, i);
        }
    }
    return line;
}

std::string Unquote(std::string_view text) {
    text = Trim(text);
    // One outer pair goes and blanks inside it stay. The size test keeps a single '"' from serving
    // as both ends.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
        text = text.substr(1, text.size() - 2);
    }
    return std::string(text);
}

// Entries keep their file order, and a section header that occurs twice adds to the same list.
InfSections SplitSections(std::string_view text) {
    InfSections sections;
    // Null before the first header and after a header without ']', which drops the lines that
    // follow. Inserting into a std::map does not move its elements, so the pointer stays good as
    // sections are added.
    std::vector<InfEntry>* current = nullptr;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = Trim(StripComment(text.substr(0, end)));
        // The last line may lack a '\n'; the text then becomes empty and ends the loop.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.empty()) {
            continue;
        }
        if (line.front() == '[') {
            const std::size_t close = line.find(']');
            current =
                close == std::string_view::npos ? nullptr : &sections[Lower(Trim(line.substr(1, close - 1)))];
            continue;
        }
        if (current == nullptr) {
            continue;
        }
        // The first '=' splits, so "a = b=c" gives key "a" and value "b=c".
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            current->push_back(InfEntry{"", std::string(line)});
        } else {
            current->push_back(InfEntry{std::string(Trim(line.substr(0, equals))),
                                        std::string(Trim(line.substr(equals + 1)))});
        }
    }
    return sections;
}

// Replaces each %token% by its [Strings] text; unknown tokens stay as they are.
std::string Resolve(const std::string& value, const std::map<std::string, std::string>& strings) {
    std::string result;
    std::size_t pos = 0;
    while (pos < value.size()) {
        const std::size_t open = value.find('%', pos);
        const std::size_t close = open == std::string::npos ? std::string::npos : value.find('%', open + 1);
        // No pair of percent signs is left, so the rest, a lone '%' included, is copied as it is.
        if (close == std::string::npos) {
            result.append(value, pos, std::string::npos);
            break;
        }
        result.append(value, pos, open - pos);
        const auto found = strings.find(Lower(std::string_view(value).substr(open + 1, close - open - 1)));
        if (found != strings.end()) {
            // Inserted text is not scanned again, so a string that contains a token cannot cause
            // endless replacement. With x = 1, "a%x%b" becomes "a1b".
            result += found->second;
        } else {
            result.append(value, open, close - open + 1);
        }
        pos = close + 1;
    }
    return result;
}

// Gives at least one field, so callers may read fields[0] unchecked. Empty fields are kept: "a,,b"
// gives "a", "" and "b".
std::vector<std::string> SplitFields(std::string_view value) {
    std::vector<std::string> fields;
    while (true) {
        const std::size_t comma = value.find(',');
        fields.push_back(Unquote(value.substr(0, comma)));
        if (comma == std::string_view::npos) {
            return fields;
        }
        value.remove_prefix(comma + 1);
    }
}

// The whole trimmed text must be one decimal number that fits an int; "12x" fails because parsing
// stops before the 'x'. A minus sign is accepted, so callers check the range. On failure, out may
// still have been changed.
bool ParseNumber(std::string_view text, int& out) {
    text = Trim(text);
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

// "mm/dd/yyyy" into year, month, day.
bool ParseDriverDate(std::string_view text, std::array<int, 3>& date) {
    const std::size_t first = text.find('/');
    // Without a first slash this is npos too, so one test covers both. A third slash ends up in
    // the year part and fails there as a number.
    const std::size_t second = first == std::string_view::npos ? first : text.find('/', first + 1);
    if (second == std::string_view::npos) {
        return false;
    }
    int month = 0;
    int day = 0;
    int year = 0;
    if (!ParseNumber(text.substr(0, first), month) ||
        !ParseNumber(text.substr(first + 1, second - first - 1), day) ||
        !ParseNumber(text.substr(second + 1), year)) {
        return false;
    }
    if (month < 1 || month > 12 || day < 1 || day > 31 || year < 1980 || year > 9999) {
        return false;
    }
    // Written only once all three parts have passed, so a refused text leaves the caller's date
    // alone.
    date = {year, month, day};
    return true;
}

// Accepts one to four parts of 0 to 65535 each. "10.0.19041.1" passes; "1." fails on its empty
// second part.
bool IsDriverVersion(std::string_view text) {
    int parts = 0;
    while (true) {
        const std::size_t dot = text.find('.');
        int number = 0;
        if (!ParseNumber(text.substr(0, dot), number) || number < 0 || number > 65535) {
            return false;
        }
        ++parts;
        if (dot == std::string_view::npos) {
            return parts <= 4;
        }
        text.remove_prefix(dot + 1);
    }
}

// The pointer leads into `sections` and lasts no longer than that map. Null means the section is
// absent; an empty section gives an empty list.
const std::vector<InfEntry>* Section(const InfSections& sections, std::string_view name) {
    const auto found = sections.find(Lower(name));
    return found == sections.end() ? nullptr : &found->second;
}

}  // namespace

std::string DecodeInfText(std::string_view bytes) {
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        std::u16string units;
        // Low byte first: 0x41 0x00 gives 'A'. The casts to unsigned char stop bytes above 0x7F
        // from being sign-extended into the other half. An odd byte at the end is ignored.
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
            units.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                                  (static_cast<unsigned char>(bytes[i + 1]) << 8)));
        }
        std::string text;
        // Text that cannot be converted becomes empty, and ParseInfDriver then finds no version
        // section and returns none.
        if (!Utf16ToUtf8(units, text)) {
            return {};
        }
        return text;
    }
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        bytes.remove_prefix(3);
    }
    return std::string(bytes);
}

std::optional<InfDriver> ParseInfDriver(std::string_view text) {
    const InfSections sections = SplitSections(text);

    std::map<std::string, std::string> strings;
    if (const auto* entries = Section(sections, "Strings")) {
        for (const InfEntry& entry : *entries) {
            // Lower-case keys match the lookup in Resolve. When a key occurs twice, the later text
            // wins.
            strings[Lower(entry.key)] = Unquote(entry.value);
        }
    }

    const auto* version = Section(sections, "Version");
    if (version == nullptr) {
        return std::nullopt;
    }
    InfDriver driver;
    bool dated = false;
    for (const InfEntry& entry : *version) {
        const std::string key = Lower(entry.key);
        // Tokens are replaced before the quotes go, so a quoted "%x%" ends as the bare text of x.
        // A repeated key overwrites the earlier value.
        const std::string value = Unquote(Resolve(entry.value, strings));
        if (key == "class") {
            driver.class_name = value;
        } else if (key == "classguid") {
            driver.class_guid = value;
        } else if (key == "provider") {
            driver.provider = value;
        } else if (key == "driverver") {
            const std::vector<std::string> fields = SplitFields(value);
            // Follows the last DriverVer line seen. The date may be stored before the version
            // fails, but `dated` is then false and, unless a later line is good, the whole driver
            // is dropped.
            dated =
                fields.size() == 2 && ParseDriverDate(fields[0], driver.date) && IsDriverVersion(fields[1]);
            if (dated) {
                driver.version = std::string(Trim(fields[1]));
            }
        }
    }
    // 38 is a GUID's 36 characters plus two braces. The inner characters are not checked for hex
    // digits, only for path separators.
    const bool guid_ok = driver.class_guid.size() == 38 && driver.class_guid.front() == '{' &&
                         driver.class_guid.back() == '}' &&
                         driver.class_guid.find_first_of("\\/") == std::string::npos;
    if (!dated || !guid_ok) {
        return std::nullopt;
    }

    if (const auto* manufacturers = Section(sections, "Manufacturer")) {
        for (const InfEntry& manufacturer : *manufacturers) {
            const std::vector<std::string> fields = SplitFields(manufacturer.value);
            // The first field names the models section and each later one is a suffix to it:
            // "Models,NTamd64" looks up "Models" and "Models.NTamd64". Names without a section are
            // skipped.
            std::vector<std::string> models{fields[0]};
            for (std::size_t i = 1; i < fields.size(); ++i) {
                models.push_back(fields[0] + "." + fields[i]);
            }
            for (const std::string& name : models) {
                const auto* entries = Section(sections, name);
                if (entries == nullptr) {
                    continue;
                }
                for (const InfEntry& entry : *entries) {
                    const std::vector<std::string> ids = SplitFields(entry.value);
                    // Field 0 is the install section, so the IDs start at 1. Empty fields are left
                    // out, but an ID listed twice stays twice.
                    for (std::size_t i = 1; i < ids.size(); ++i) {
                        if (!ids[i].empty()) {
                            driver.device_ids.push_back(ids[i]);
                        }
                    }
                }
            }
        }
    }
    // A file without usable models still gives a driver, with an empty ID list.
    return driver;
}

int CompareDriverVersions(std::string_view left, std::string_view right) {
    const auto parts = [](std::string_view text) {
        // The zeros matter: from_chars leaves a number untouched when it finds no digits, so a
        // missing or unreadable part counts as 0. Parts after the fourth are ignored.
        std::array<long, 4> numbers{};
        for (long& number : numbers) {
            const std::size_t dot = text.find('.');
            const std::string_view part = Trim(text.substr(0, dot));
            std::from_chars(part.data(), part.data() + part.size(), number);
            text = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
        }
        return numbers;
    };
    const auto a = parts(left);
    const auto b = parts(right);
    return a < b ? -1 : (a > b ? 1 : 0);
}

}  // namespace platform
