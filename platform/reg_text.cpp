#include "platform/reg_text.h"

#include <cstdio>
#include <optional>

namespace platform {

namespace {

constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";
constexpr std::string_view kRootName = "HKEY_LOCAL_MACHINE";
// Counts the characters before the closing "\", so a wrapped line can be 79 long.
constexpr size_t kWrapColumn = 78;

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// Only `text` is folded, so `prefix` has to be given in folded form, as "DWORD:" is; "dword:" in
// the text then matches it.
bool StartsWithFolded(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && FoldRegistryName(text.substr(0, prefix.size())) == prefix;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// A number of 1 to `max_digits` hex digits filling all of `text`.
std::optional<uint32_t> ParseHexNumber(std::string_view text, size_t max_digits) {
    // Callers pass at most 8 digits, which fill the 32 bits exactly, so the shift below loses
    // nothing.
    if (text.empty() || text.size() > max_digits) {
        return std::nullopt;
    }
    uint32_t value = 0;
    for (const char c : text) {
        const int digit = HexDigit(c);
        if (digit < 0) {
            return std::nullopt;
        }
        // "1f" gives 1 first and then 16 + 15 = 31.
        value = (value << 4) | static_cast<uint32_t>(digit);
    }
    return value;
}

// Every name of a key path is non-empty; one trailing "\" is dropped.
bool NormaliseKeyPath(std::string_view path, std::string& out) {
    if (!path.empty() && path.back() == '\\') {
        path.remove_suffix(1);
    }
    // An empty path passes and means the root itself.
    if (!path.empty()) {
        size_t start = 0;
        while (true) {
            const size_t end = path.find('\\', start);
            // The first test catches a leading or doubled "\". The second catches a separator left
            // at the end: "A\\" loses one "\" above, the rest is "A\", and start reaches 2, its
            // size.
            if (end == start || start == path.size()) {
                return false;
            }
            if (end == std::string_view::npos) {
                break;
            }
            start = end + 1;
        }
    }
    // Written on success alone, so a refused path leaves the caller's string as it was.
    out.assign(path);
    return true;
}

// A path below the root: "HKEY_LOCAL_MACHINE" alone or followed by "\" and the path.
bool StripRoot(std::string_view text, std::string_view root, std::string_view& rest) {
    if (!StartsWithFolded(text, root)) {
        return false;
    }
    text.remove_prefix(root.size());
    if (text.empty()) {
        rest = text;
        return true;
    }
    // Keeps a longer name from passing as the root: "HKEY_LOCAL_MACHINES\A" is refused here.
    if (text.front() != '\\') {
        return false;
    }
    rest = text.substr(1);
    return true;
}

// Holds views into the text, which has to outlive the parser. Run() moves the result out, so one
// parser serves one run.
class Parser {
public:
    explicit Parser(std::string_view text) {
        size_t start = 0;
        // The "<=" lets an empty text, or one ending in a line feed, yield a last empty line, so
        // lines_ has at least one entry. After the last line, start is size + 1 and the loop ends.
        while (start <= text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string_view::npos) {
                end = text.size();
            }
            std::string_view line = text.substr(start, end - start);
            if (!line.empty() && line.back() == '\r') {
                line.remove_suffix(1);
            }
            lines_.push_back(line);
            start = end + 1;
        }
    }

    RegTextParse Run() {
        size_t index = 0;
        while (index < lines_.size() && Trim(lines_[index]).empty()) {
            ++index;
        }
        if (index == lines_.size() || Trim(lines_[index]) != kHeader) {
            SetError(index == lines_.size() ? 1 : static_cast<int>(index) + 1,
                     "expected the header \"" + std::string(kHeader) + "\"");
            return std::move(result_);
        }
        // Uses the member line_ because a hex list moves it over its continuation lines; the loop
        // then goes on behind them.
        for (line_ = index + 1; line_ < lines_.size(); ++line_) {
            const std::string_view line = Trim(lines_[line_]);
            bool ok = true;
            if (line.empty() || line.front() == ';') {
                continue;
            }
            if (line.front() == '[') {
                ok = ParseSection(line);
            } else if (line.front() == '"' || line.front() == '@') {
                ok = ParseValue(line);
            } else {
                ok = Error("expected a [key] or a \"name\"=value line");
            }
            if (!ok) {
                return std::move(result_);
            }
        }
        return std::move(result_);
    }

private:
    int LineNumber() const { return static_cast<int>(line_) + 1; }

    void SetError(int line, std::string message) {
        // Drops the changes collected so far, so an error comes with an empty list.
        result_.changes.clear();
        result_.error_line = line;
        result_.error = std::move(message);
    }

    bool Error(std::string message) {
        SetError(LineNumber(), std::move(message));
        return false;
    }

    // For changes that are complete at once. The reference holds until the next change is added.
    RegTextChange& Add(RegTextChange::Kind kind) {
        RegTextChange& change = result_.changes.emplace_back();
        change.kind = kind;
        change.key = section_;
        change.line = LineNumber();
        return change;
    }

    bool ParseSection(std::string_view line) {
        if (line.back() != ']' || line.size() < 2) {
            return Error("a key line must end with ']'");
        }
        std::string_view inner = line.substr(1, line.size() - 2);
        // "[-HKEY_LOCAL_MACHINE\A]" has its "-" taken off here and becomes the deletion of "A".
        const bool remove = !inner.empty() && inner.front() == '-';
        if (remove) {
            inner.remove_prefix(1);
        }
        std::string_view below;
        if (!StripRoot(inner, kRootName, below)) {
            return Error("only keys of HKEY_LOCAL_MACHINE can be given");
        }
        // section_ receives the path without the root name; for the root itself it is empty.
        if (!NormaliseKeyPath(below, section_)) {
            return Error("the key path has an empty name");
        }
        if (remove && section_.empty()) {
            return Error("HKEY_LOCAL_MACHINE itself cannot be deleted");
        }
        in_section_ = true;
        deleting_ = remove;
        // Recorded even when no values follow, so a bare [key] line creates its key.
        Add(remove ? RegTextChange::Kind::kDeleteKey : RegTextChange::Kind::kCreateKey);
        return true;
    }

    // A quoted text starting at text[0]; `rest` is what follows the closing quote.
    bool ParseQuoted(std::string_view text, std::string& out, std::string_view& rest) {
        out.clear();
        // Starts at 1, behind the opening quote. Text after the closing quote is left in `rest`
        // for the caller to judge.
        for (size_t i = 1; i < text.size(); ++i) {
            const char c = text[i];
            if (c == '"') {
                rest = text.substr(i + 1);
                return true;
            }
            if (c == '\\') {
                // A path has to be written "C:\\x", which gives C:\x; "C:\x" is refused and not
                // taken literally. The size test comes first so that a "\" at the end isn't read
                // past.
                if (i + 1 == text.size() || (text[i + 1] != '\\' && text[i + 1] != '"')) {
                    return Error("only \\\\ and \\\" are escapes in a quoted text");
                }
                ++i;
                out.push_back(text[i]);
                continue;
            }
            out.push_back(c);
        }
        return Error("the quoted text has no closing '\"'");
    }

    bool ParseValue(std::string_view line) {
        if (!in_section_) {
            return Error("a value comes before any [key] line");
        }
        if (deleting_) {
            return Error("a value cannot follow a [-key] line");
        }
        std::string name;
        std::string_view rest;
        // "@" leaves the name empty, which stands for the key's default value.
        if (line.front() == '@') {
            rest = line.substr(1);
        } else if (!ParseQuoted(line, name, rest)) {
            return false;
        }
        rest = Trim(rest);
        if (rest.empty() || rest.front() != '=') {
            return Error("expected '=' after the value name");
        }
        rest = Trim(rest.substr(1));
        // Without quotes this deletes the value; "-" in quotes is an ordinary one-character text.
        if (rest == "-") {
            Add(RegTextChange::Kind::kDeleteValue).name = std::move(name);
            return true;
        }
        RegTextChange change;
        change.kind = RegTextChange::Kind::kSetValue;
        change.key = section_;
        change.name = std::move(name);
        // Taken before the data is parsed, as a hex list moves line_ on; the change keeps the line
        // where the value starts.
        change.line = LineNumber();
        if (!ParseData(rest, change)) {
            return false;
        }
        result_.changes.push_back(std::move(change));
        return true;
    }

    bool ParseData(std::string_view data, RegTextChange& change) {
        if (!data.empty() && data.front() == '"') {
            std::string text;
            std::string_view rest;
            if (!ParseQuoted(data, text, rest)) {
                return false;
            }
            // Blanks may follow the closing quote, but a comment may not.
            if (!Trim(rest).empty()) {
                return Error("unexpected text after the quoted value");
            }
            std::u16string units;
            if (!Utf8ToUtf16(text, units)) {
                return Error("the text is not valid UTF-8");
            }
            change.type = REG_SZ;
            change.data = EncodeRegistryString(units);
            return true;
        }
        if (StartsWithFolded(data, "DWORD:")) {
            const auto value = ParseHexNumber(data.substr(6), 8);
            if (!value) {
                return Error("dword: takes 1 to 8 hex digits");
            }
            change.type = REG_DWORD;
            // Lowest byte first: dword:00000102 becomes 02 01 00 00.
            change.data = {static_cast<uint8_t>(*value), static_cast<uint8_t>(*value >> 8),
                           static_cast<uint8_t>(*value >> 16), static_cast<uint8_t>(*value >> 24)};
            return true;
        }
        if (StartsWithFolded(data, "HEX:")) {
            change.type = REG_BINARY;
            return ParseHexBytes(data.substr(4), change.data);
        }
        if (StartsWithFolded(data, "HEX(")) {
            const size_t close = data.find("):");
            // In "hex(7):" the ")" is at index 5, so one digit is read from index 4 and the bytes
            // start at index 7. "hex():" has no digit and is refused.
            const auto type =
                close == std::string_view::npos ? std::nullopt : ParseHexNumber(data.substr(4, close - 4), 8);
            if (!type) {
                return Error("hex(type): takes a type of 1 to 8 hex digits");
            }
            change.type = *type;
            return ParseHexBytes(data.substr(close + 2), change.data);
        }
        return Error("unknown value data: expected \"text\", dword:, hex:, hex(type): or -");
    }

    // Comma-separated bytes; a line ending with "\" goes on in the next line.
    bool ParseHexBytes(std::string_view text, std::vector<uint8_t>& bytes) {
        while (true) {
            text = Trim(text);
            const bool more = !text.empty() && text.back() == '\\';
            if (more) {
                text = Trim(text.substr(0, text.size() - 1));
            }
            // The comma before a "\" separates this line's last byte from the next line's first,
            // so it goes. Without a "\" it stays, gives an empty item and is refused: "01,02," is
            // an error.
            if (more && !text.empty() && text.back() == ',') {
                text.remove_suffix(1);
            }
            // "hex:" with nothing behind it is accepted and gives a value of no bytes.
            if (!text.empty()) {
                size_t start = 0;
                while (true) {
                    const size_t comma = text.find(',', start);
                    const std::string_view item =
                        Trim(text.substr(start, comma == std::string_view::npos ? comma : comma - start));
                    const auto byte = ParseHexNumber(item, 2);
                    if (!byte) {
                        return Error("expected a byte of two hex digits in the hex list");
                    }
                    bytes.push_back(static_cast<uint8_t>(*byte));
                    if (comma == std::string_view::npos) {
                        break;
                    }
                    start = comma + 1;
                }
            }
            if (!more) {
                return true;
            }
            // Run() skips blank lines, but inside a list one is an error, as it would hide a
            // cut-off list.
            if (line_ + 1 == lines_.size() || Trim(lines_[line_ + 1]).empty()) {
                return Error("the hex list ends with '\\' but no line of bytes follows");
            }
            // Moves the shared line_, so errors name the continuation line and Run() doesn't read
            // it again.
            text = lines_[++line_];
        }
    }

    std::vector<std::string_view> lines_;
    size_t line_ = 0;
    // The current key's path below the root, copied into each change.
    std::string section_;
    bool in_section_ = false;
    bool deleting_ = false;
    RegTextParse result_;
};

// The text of a REG_SZ that can be written in quotes: one terminator at the end, no other NUL, no
// control characters, well-formed UTF-16.
bool PlainString(std::span<const uint8_t> data, std::string& text) {
    // The shortest accepted data is 2 bytes, a lone terminator, which gives an empty text. The
    // test also makes the back() below valid.
    if (data.size() < 2 || data.size() % 2 != 0) {
        return false;
    }
    std::u16string units = DecodeRegistryUnits(data);
    if (units.back() != u'\0') {
        return false;
    }
    units.pop_back();
    for (const char16_t unit : units) {
        // Covers a NUL in the middle as well as line breaks, which would split the quoted text
        // over two lines. Such data is written as a hex list, which keeps its bytes exactly.
        if (unit < 0x20 || unit == 0x7F) {
            return false;
        }
    }
    return Utf16ToUtf8(units, text);
}

// The reverse of ParseQuoted: exactly the two characters it accepts after a "\" get one here.
std::string Quote(std::string_view text) {
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '\\' || c == '"') {
            quoted.push_back('\\');
        }
        quoted.push_back(c);
    }
    quoted.push_back('"');
    return quoted;
}

std::string HexPrefix(uint32_t type) {
    if (type == REG_BINARY) {
        return "hex:";
    }
    // The longest form, "hex(ffffffff):", takes 14 characters and the terminator.
    char prefix[24];
    std::snprintf(prefix, sizeof(prefix), "hex(%x):", type);
    return prefix;
}

std::string HexByte(uint8_t byte) {
    static constexpr char kDigits[] = "0123456789abcdef";
    return {kDigits[byte >> 4], kDigits[byte & 0x0F]};
}

std::string ValueLine(const RegistryValue& value) {
    std::string line = value.name.empty() ? "@=" : Quote(value.name) + "=";
    std::string plain;
    // A REG_DWORD of another size falls through to the hex list, since dword: can hold just 4
    // bytes.
    if ((value.type == REG_SZ && PlainString(value.data, plain)) ||
        (value.type == REG_DWORD && value.data.size() == 4)) {
        return line + FormatRegData(value.type, value.data) + "\n";
    }
    std::string text;
    line += HexPrefix(value.type);
    for (size_t i = 0; i < value.data.size(); ++i) {
        std::string item = HexByte(value.data[i]);
        // The comma counts as part of its byte, so a wrapped line ends with ",\", the form
        // ParseHexBytes takes.
        if (i + 1 < value.data.size()) {
            item.push_back(',');
        }
        // For a value named "a" the line starts with 8 characters. 23 bytes of 3 characters bring
        // it to 77, and the next byte moves to a new line, which has room for 25 after its indent.
        if (line.size() + item.size() > kWrapColumn) {
            text += line + "\\\n";
            line = "  ";
        }
        line += item;
    }
    return text + line + "\n";
}

class Exporter {
public:
    explicit Exporter(RegistryStore& store) : store_(store) {}

    long Key(RegistryStore::KeyId key, const std::string& display, std::string& text) {
        text += "[" + display + "]\n";
        long status = store_.ForEachValue(key, [&text](const RegistryValue& value) {
            text += ValueLine(value);
            return win32_error::kSuccess;
        });
        if (status != win32_error::kSuccess) {
            return status;
        }
        text += "\n";
        std::vector<RegistryStore::SubKey> sub_keys;
        status = store_.ListSubKeys(key, sub_keys);
        for (size_t i = 0; status == win32_error::kSuccess && i < sub_keys.size(); ++i) {
            status = Key(sub_keys[i].id, display + "\\" + sub_keys[i].name, text);
        }
        return status;
    }

private:
    RegistryStore& store_;
};

// Expects a valid code point, which Utf16ToUtf8 makes sure of. U+20AC takes the third branch and
// gives E2 82 AC.
void AppendUtf8(char32_t code, std::string& out) {
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

}  // namespace

bool Utf8ToUtf16(std::string_view text, std::u16string& out) {
    std::u16string units;
    units.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        size_t length = 0;
        char32_t code = 0;
        // The smallest code point that needs this length; a smaller result means an overlong form.
        char32_t minimum = 0;
        if (lead < 0x80) {
            length = 1;
            code = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            code = lead & 0x1F;
            minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            code = lead & 0x0F;
            minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            code = lead & 0x07;
            minimum = 0x10000;
        } else {
            // The byte can't start a character: it is a continuation byte, or F8 and above.
            return false;
        }
        // Checked before the loop below reads the following bytes, so a character cut off at the
        // end isn't read past the text.
        if (i + length > text.size()) {
            return false;
        }
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            code = (code << 6) | (next & 0x3F);
        }
        // C0 80 decodes to 0, below its minimum of 0x80, and is refused. Surrogates are refused
        // too, as they stand for no character of their own.
        if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        if (code >= 0x10000) {
            // U+1F600 leaves 0xF600; its upper bits 0x3D give D83D and its lower ten bits 0x200
            // give DE00.
            code -= 0x10000;
            units.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            units.push_back(static_cast<char16_t>(code));
        }
        i += length;
    }
    // Assigned at the end, so a failed conversion leaves `out` unchanged.
    out = std::move(units);
    return true;
}

bool Utf16ToUtf8(std::u16string_view text, std::string& out) {
    std::string bytes;
    bytes.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t code = text[i];
        if (code >= 0xD800 && code <= 0xDBFF) {
            // A high surrogate needs a low one right behind it; the end of the text is tested
            // before that unit is read.
            if (i + 1 == text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) {
                return false;
            }
            // The ++i consumes the low unit as well, so the loop goes on behind the pair: D83D
            // DE00 gives U+1F600.
            code = 0x10000 + ((code - 0xD800) << 10) + (text[++i] - 0xDC00);
        } else if (code >= 0xDC00 && code <= 0xDFFF) {
            return false;
        }
        AppendUtf8(code, bytes);
    }
    out = std::move(bytes);
    return true;
}

RegTextParse ParseRegText(std::string_view text) {
    // Declared out here because the parser's lines point into it until Run() returns.
    std::string converted;
    if (text.size() >= 2 && static_cast<unsigned char>(text[0]) == 0xFF &&
        static_cast<unsigned char>(text[1]) == 0xFE) {
        const std::u16string units = DecodeRegistryUnits(
            std::span(reinterpret_cast<const uint8_t*>(text.data()) + 2, text.size() - 2));
        if (text.size() % 2 != 0 || !Utf16ToUtf8(units, converted)) {
            RegTextParse failed;
            failed.error_line = 1;
            failed.error = "the UTF-16 text is malformed";
            return failed;
        }
        text = converted;
    } else if (text.starts_with("\xEF\xBB\xBF")) {
        // The mark would otherwise count as part of the first line, and the header would not
        // match.
        text.remove_prefix(3);
    }
    return Parser(text).Run();
}

long ApplyRegText(RegistryStore& store, const std::vector<RegTextChange>& changes, int& failed_line) {
    failed_line = 0;
    return store.Transact(RegistryStore::TransactionKind::kWrite, [&]() -> long {
        // The key the last change made or opened: the values of one key follow each other.
        const std::string* made_path = nullptr;
        RegistryStore::KeyId made_key = 0;
        const auto make_key = [&](const std::string& path, RegistryStore::KeyId& key) {
            if (made_path != nullptr && *made_path == path) {
                key = made_key;
                return win32_error::kSuccess;
            }
            const long status = store.CreateKey(RegistryStore::kLocalMachine, path, key);
            made_path = status == win32_error::kSuccess ? &path : nullptr;
            made_key = key;
            return status;
        };
        for (const RegTextChange& change : changes) {
            RegistryStore::KeyId key = 0;
            long status = win32_error::kSuccess;
            switch (change.kind) {
                case RegTextChange::Kind::kCreateKey:
                    status = make_key(change.key, key);
                    break;
                case RegTextChange::Kind::kDeleteKey:
                    made_path = nullptr;
                    status = store.DeleteTree(RegistryStore::kLocalMachine, change.key);
                    break;
                case RegTextChange::Kind::kSetValue:
                    status = make_key(change.key, key);
                    if (status == win32_error::kSuccess) {
                        status = store.SetValue(key, change.name, change.type, change.data);
                    }
                    break;
                case RegTextChange::Kind::kDeleteValue:
                    status = store.OpenKey(RegistryStore::kLocalMachine, change.key, key);
                    if (status == win32_error::kSuccess) {
                        status = store.DeleteValue(key, change.name);
                    }
                    break;
            }
            if (status == win32_error::kFileNotFound && (change.kind == RegTextChange::Kind::kDeleteKey ||
                                                         change.kind == RegTextChange::Kind::kDeleteValue)) {
                status = win32_error::kSuccess;
            }
            if (status != win32_error::kSuccess) {
                failed_line = change.line;
                return status;
            }
        }
        return win32_error::kSuccess;
    });
}

long ExportRegText(RegistryStore& store, std::string_view key_path, std::string& text) {
    // Collected aside, so a walk that fails halfway leaves the caller's `text` untouched.
    std::string exported;
    const long status = store.Transact(RegistryStore::TransactionKind::kRead, [&]() -> long {
        RegistryStore::KeyId key = 0;
        std::string path;
        long result = store.OpenKey(RegistryStore::kLocalMachine, key_path, key);
        if (result == win32_error::kSuccess) {
            // The path shown comes from the store and not from the caller's spelling in key_path.
            result = store.QueryKeyPath(key, path);
        }
        if (result != win32_error::kSuccess) {
            return result;
        }
        exported = std::string(kHeader) + "\n\n";
        // The root has an empty path and gets no "\" behind its name.
        const std::string display =
            path.empty() ? std::string(kRootName) : std::string(kRootName) + "\\" + path;
        return Exporter(store).Key(key, display, exported);
    });
    if (status == win32_error::kSuccess) {
        text = std::move(exported);
    }
    return status;
}

// Gives the data on one line without wrapping; ValueLine() uses it for the two short forms and
// wraps hex lists itself.
std::string FormatRegData(uint32_t type, std::span<const uint8_t> data) {
    std::string plain;
    if (type == REG_SZ && PlainString(data, plain)) {
        return Quote(plain);
    }
    if (type == REG_DWORD && data.size() == 4) {
        char text[24];
        // The top byte is made unsigned before its shift, as 0x80 and above would reach the sign
        // bit of an int. 02 01 00 00 gives dword:00000102.
        const uint32_t value =
            data[0] | (data[1] << 8) | (data[2] << 16) | (static_cast<uint32_t>(data[3]) << 24);
        std::snprintf(text, sizeof(text), "dword:%08x", value);
        return text;
    }
    std::string text = HexPrefix(type);
    for (size_t i = 0; i < data.size(); ++i) {
        if (i > 0) {
            text.push_back(',');
        }
        text += HexByte(data[i]);
    }
    return text;
}

bool ParseKeyArgument(std::string_view text, std::string& path) {
    // Starts as the whole text and stays so when neither root name matches: "HKLM\SOFTWARE" and
    // "SOFTWARE" both give "SOFTWARE". The second result can be ignored because a failed StripRoot
    // leaves `below` alone.
    std::string_view below = text;
    if (!StripRoot(text, kRootName, below)) {
        StripRoot(text, "HKLM", below);
    }
    return NormaliseKeyPath(below, path);
}

}  // namespace platform
