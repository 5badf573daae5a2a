/*
 * Checks the conversion between registry text and a registry store in both directions.
 * ParseRegText turns text into a list of changes, or into an error with its line, ApplyRegText
 * carries the changes out on a store, and ExportRegText writes a store back as text. The parsing
 * and formatting tests need no store. The fixture tests open stores in a temporary folder and
 * compare snapshots of them, so that an export imported into a second store must give the same
 * snapshot.
 */
#include "platform/reg_text.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using platform::RegistryStore;
using platform::RegistryValue;
using platform::RegTextChange;
namespace win32_error = platform::win32_error;

constexpr const char* kHeader = "Windows Registry Editor Version 5.00\n";

// Every value of a store: "key path" -> the values in enumeration order.
using Snapshot = std::map<std::string, std::vector<RegistryValue>>;

// Walks the tree depth first. Paths are folded, so snapshots do not differ by the case of key
// names, while value names keep theirs.
void Collect(RegistryStore& store, RegistryStore::KeyId key, const std::string& path, Snapshot& snapshot) {
    // Looking the path up creates its entry, so a key without values is still in the snapshot and
    // contains() can prove that it exists.
    auto& values = snapshot[platform::FoldRegistryName(path)];
    RegistryValue value;
    // The index runs until the call stops succeeding, so another error would end the list just as
    // kNoMoreItems does.
    for (uint32_t i = 0; store.EnumValue(key, i, value) == win32_error::kSuccess; ++i) {
        values.push_back(value);
    }
    std::string name;
    for (uint32_t i = 0; store.EnumSubKey(key, i, name) == win32_error::kSuccess; ++i) {
        RegistryStore::KeyId child = 0;
        ASSERT_EQ(store.OpenKey(key, name, child), win32_error::kSuccess);
        // The starting key has an empty path, and its children get no leading backslash.
        Collect(store, child, path.empty() ? name : path + "\\" + name, snapshot);
    }
}

class RegTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "pw reg text-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        base_ = pattern;
    }
    void TearDown() override {
        // With an error code remove_all does not throw, so a failed cleanup does not fail the
        // test.
        std::error_code error;
        std::filesystem::remove_all(base_, error);
    }

    // A store gets a folder of its own by name. Only base_ exists at this point, so Open has to
    // create that folder.
    std::unique_ptr<RegistryStore> NewStore(const std::string& name) {
        // Starts as a failure value, so that Open must set the status itself to pass.
        long status = -1;
        auto store = RegistryStore::Open(base_ / name / "registry.db", status);
        EXPECT_EQ(status, win32_error::kSuccess);
        return store;
    }

    // An error_line of 0 means that the text parsed, as lines count from 1. A failed assertion
    // leaves only this helper, and the calling test goes on.
    void Import(RegistryStore& store, const std::string& text) {
        const auto parsed = platform::ParseRegText(text);
        ASSERT_EQ(parsed.error_line, 0) << parsed.error;
        int line = 0;
        ASSERT_EQ(platform::ApplyRegText(store, parsed.changes, line), win32_error::kSuccess) << line;
    }

    Snapshot Take(RegistryStore& store) {
        Snapshot snapshot;
        Collect(store, RegistryStore::kLocalMachine, "", snapshot);
        return snapshot;
    }

    std::filesystem::path base_;
};

// Reads from the source tree, whose path the build passes in as a macro. A file that cannot be
// opened gives an empty string, which the caller has to check for.
std::string ReadProfile() {
    std::ifstream input(std::string(PATCHWELL_SOURCE_DIR) + "/resources/machine-profile.reg",
                        std::ios::binary);
    std::ostringstream text;
    text << input.rdbuf();
    return text.str();
}

TEST(RegTextParse, ValueForms) {
    struct Case {
        const char* line;
        std::string name;
        uint32_t type;
        std::vector<uint8_t> data;
    };
    // Numbers and string units are stored low byte first, so dword:00000064 becomes 64 00 00 00.
    // Quoted strings gain a two-byte terminator, while hex data is taken as it stands. The UTF-8
    // bytes F0 9F 98 80 are U+1F600, which needs the surrogate pair D83D DE00 and so becomes 3D D8
    // 00 DE.
    const Case cases[] = {
        {"\"Count\"=dword:00000064", "Count", platform::REG_DWORD, {0x64, 0, 0, 0}},
        {"\"Short\" = DWORD:1", "Short", platform::REG_DWORD, {1, 0, 0, 0}},
        {"@=\"x\"", "", platform::REG_SZ, {'x', 0, 0, 0}},
        {"\"Path\"=\"C:\\\\Dir \\\"q\\\"\"", "Path", platform::REG_SZ,
         platform::EncodeRegistryString(u"C:\\Dir \"q\"")},
        {"\"Empty\"=\"\"", "Empty", platform::REG_SZ, {0, 0}},
        {"\"Umlaut\"=\"\xC3\xA4\xF0\x9F\x98\x80\"",
         "Umlaut",
         platform::REG_SZ,
         {0xE4, 0, 0x3D, 0xD8, 0x00, 0xDE, 0, 0}},
        {"\"Bin\"=hex:00,ff,7F", "Bin", platform::REG_BINARY, {0, 0xFF, 0x7F}},
        {"\"Multi\"=hex(7):41,00,00,00", "Multi", platform::REG_MULTI_SZ, {'A', 0, 0, 0}},
        {"\"None\"=hex(7):", "None", platform::REG_MULTI_SZ, {}},
        {"\"Wrapped\"=hex(2):25,00,\\\n  41,00,\\\n  00,00",
         "Wrapped",
         platform::REG_EXPAND_SZ,
         {'%', 0, 'A', 0, 0, 0}},
        {"\"Qword\"=hex(b):01,00,00,00,00,00,00,00", "Qword", 11, {1, 0, 0, 0, 0, 0, 0, 0}},
        {"\"Esc\\\\\\\"aped\"=dword:0", "Esc\\\"aped", platform::REG_DWORD, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const auto parsed =
            platform::ParseRegText(std::string(kHeader) + "[HKEY_LOCAL_MACHINE\\K]\n" + c.line + "\n");
        ASSERT_EQ(parsed.error_line, 0) << c.line << ": " << parsed.error;
        ASSERT_EQ(parsed.changes.size(), 2u) << c.line;
        // The first change is the key line itself, the second is the value under test.
        const RegTextChange& change = parsed.changes[1];
        EXPECT_EQ(change.kind, RegTextChange::Kind::kSetValue) << c.line;
        // Changes name keys below the root, without HKEY_LOCAL_MACHINE.
        EXPECT_EQ(change.key, "K");
        EXPECT_EQ(change.name, c.name) << c.line;
        EXPECT_EQ(change.type, c.type) << c.line;
        EXPECT_EQ(change.data, c.data) << c.line;
        EXPECT_EQ(change.line, 3);
    }
}

TEST(RegTextParse, MalformedTextGivesItsLine) {
    struct Case {
        std::string text;
        int line;
    };
    const std::string key = "[HKEY_LOCAL_MACHINE\\K]\n";
    const Case cases[] = {
        {"", 1},
        {"REGEDIT4\n", 1},
        {"\n\nWindows Registry Editor Version 4.00\n", 3},
        {std::string(kHeader) + "\"v\"=dword:1\n", 2},  // value before any key
        {std::string(kHeader) + "[HKEY_CURRENT_USER\\K]\n", 2},
        {std::string(kHeader) + "[HKEY_LOCAL_MACHINE\\A\\\\B]\n", 2},
        {std::string(kHeader) + "[HKEY_LOCAL_MACHINE\\K\n", 2},
        {std::string(kHeader) + "[-HKEY_LOCAL_MACHINE]\n", 2},
        {std::string(kHeader) + key + "\"v\"=dword:123456789\n", 3},
        {std::string(kHeader) + key + "\"v\"=dword:\n", 3},
        {std::string(kHeader) + key + "\"v\"=\"open\n", 3},
        {std::string(kHeader) + key + "\"v\"=\"a\\n\"\n", 3},
        {std::string(kHeader) + key + "\"v\"=\"a\" trailing\n", 3},
        {std::string(kHeader) + key + "\"v\"dword:1\n", 3},
        {std::string(kHeader) + key + "\"v\"=qword:1\n", 3},
        {std::string(kHeader) + key + "\"v\"=hex:1,2,\n", 3},
        {std::string(kHeader) + key + "\"v\"=hex:100\n", 3},
        {std::string(kHeader) + key + "\"v\"=hex(x):00\n", 3},
        {std::string(kHeader) + key + "\"v\"=hex:00,\\\n  zz\n", 4},
        {std::string(kHeader) + key + "\"v\"=hex:00,\\\n", 3},
        {std::string(kHeader) + key + "\"v\"=\"\xC3\"\n", 3},
        {std::string(kHeader) + key + "\n\nplain words\n", 5},
        {std::string(kHeader) + "[-HKEY_LOCAL_MACHINE\\K]\n\"v\"=-\n", 3},
    };
    for (const Case& c : cases) {
        const auto parsed = platform::ParseRegText(c.text);
        EXPECT_EQ(parsed.error_line, c.line) << c.text;
        EXPECT_FALSE(parsed.error.empty()) << c.text;
        // Even where the key line before the error was good, no change comes back, so a caller
        // cannot apply half a text.
        EXPECT_TRUE(parsed.changes.empty()) << c.text;
    }
}

// The header ends in a bare line feed and the body in carriage return and line feed, so one text
// covers both line ends.
TEST(RegTextParse, ByteOrderMarksAndLineEnds) {
    const std::string body = "[HKEY_LOCAL_MACHINE\\K]\r\n\"v\"=\"t\"\r\n";
    std::string utf16 = "\xFF\xFE";
    // The text is plain ASCII, so a zero byte after each character is enough to make it UTF-16
    // with the low byte first, as the mark FF FE announces.
    for (const char c : std::string(kHeader) + body) {
        utf16.push_back(c);
        utf16.push_back('\0');
    }
    for (const std::string& text : {"\xEF\xBB\xBF" + std::string(kHeader) + body, utf16}) {
        const auto parsed = platform::ParseRegText(text);
        ASSERT_EQ(parsed.error_line, 0) << parsed.error;
        ASSERT_EQ(parsed.changes.size(), 2u);
        EXPECT_EQ(parsed.changes[1].data, (std::vector<uint8_t>{'t', 0, 0, 0}));
    }
}

TEST_F(RegTextTest, ProfileImportsAndExportsTheSameValues) {
    const std::string profile = ReadProfile();
    ASSERT_FALSE(profile.empty());
    auto store = NewStore("first");
    Import(*store, profile);

    // The values the profile names, read back from the store.
    const auto parsed = platform::ParseRegText(profile);
    ASSERT_EQ(parsed.error_line, 0) << parsed.error;
    // Built from the parsed changes alone, in file order. This matches the store only while the
    // profile sets a value once and deletes none that it has set.
    Snapshot expected;
    for (const RegTextChange& change : parsed.changes) {
        // Key lines make an entry too, so keys without values are also looked for in the store.
        auto& values = expected[platform::FoldRegistryName(change.key)];
        if (change.kind == RegTextChange::Kind::kSetValue) {
            values.push_back({change.name, change.type, change.data});
        }
    }
    const Snapshot imported = Take(*store);
    // Compared in this direction only, because the import also creates parent keys that the
    // profile may not name.
    for (const auto& [key, values] : expected) {
        ASSERT_TRUE(imported.contains(key)) << key;
        EXPECT_EQ(imported.at(key), values) << key;
    }
    // Snapshot paths are folded, so the key is looked up in upper case.
    EXPECT_TRUE(imported.contains("SOFTWARE\\NORVANE\\NORVANE PATCHWELL"));

    std::string exported;
    ASSERT_EQ(platform::ExportRegText(*store, "", exported), win32_error::kSuccess);
    auto copy = NewStore("second");
    Import(*copy, exported);
    // Here the whole snapshots must match, with parent keys and the order of values.
    EXPECT_EQ(Take(*copy), imported);
}

TEST_F(RegTextTest, ExportKeepsEveryByte) {
    auto store = NewStore("first");
    RegistryStore::KeyId key = 0;
    ASSERT_EQ(store->CreateKey(RegistryStore::kLocalMachine, "SOFTWARE\\Odd \"Key\"", key),
              win32_error::kSuccess);
    // Longer than 256, so the cast wraps and every byte value occurs: index 256 gives 0 again. It
    // also needs far more than one line of 80 characters.
    std::vector<uint8_t> long_data(300);
    for (size_t i = 0; i < long_data.size(); ++i) {
        long_data[i] = static_cast<uint8_t>(i);
    }
    // Several of these have a type that a plain quoted or dword form cannot carry: a string
    // without terminator, a lone surrogate, a dword of two bytes. The export must find a form that
    // brings back the same bytes.
    const std::vector<RegistryValue> values = {
        {"", platform::REG_SZ, platform::EncodeRegistryString(u"unnamed")},
        {"quote\"back\\slash", platform::REG_SZ, platform::EncodeRegistryString(u"a\\\"b\u00e4")},
        {"line break", platform::REG_SZ, platform::EncodeRegistryString(u"a\nb")},
        {"no terminator", platform::REG_SZ, {'a', 0}},
        {"lone surrogate", platform::REG_SZ, {0x00, 0xD8, 0, 0}},
        {"short dword", platform::REG_DWORD, {1, 2}},
        {"empty multi", platform::REG_MULTI_SZ, {}},
        {"odd", platform::REG_BINARY, {1, 2, 3}},
        {"long", platform::REG_BINARY, long_data},
        {"none", platform::REG_NONE, {}},
    };
    for (const RegistryValue& value : values) {
        ASSERT_EQ(store->SetValue(key, value.name, value.type, value.data), win32_error::kSuccess);
    }
    std::string exported;
    // Asked for in lower case, but the exported heading shows the name as it was created.
    ASSERT_EQ(platform::ExportRegText(*store, "software\\odd \"key\"", exported), win32_error::kSuccess);
    EXPECT_TRUE(
        exported.starts_with(std::string(kHeader) + "\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Odd \"Key\"]\n"))
        << exported;
    // Long hex data has to be wrapped to stay within 80 characters, and the import below proves
    // that the wrapped lines join up again.
    std::istringstream lines(exported);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_LE(line.size(), 80u) << line;
    }

    auto copy = NewStore("second");
    Import(*copy, exported);
    EXPECT_EQ(Take(*copy), Take(*store));
}

TEST_F(RegTextTest, ImportAppliesChangesInOrderAndDeletesQuietly) {
    auto store = NewStore("first");
    Import(*store, std::string(kHeader) +
                       "[HKEY_LOCAL_MACHINE\\A\\B]\n\"keep\"=dword:1\n\"drop\"=dword:2\n"
                       "[HKEY_LOCAL_MACHINE\\Old\\Deep]\n\"x\"=dword:3\n");
    // Deleting a key or value that is not there must not fail, since Import expects success. The
    // second text names the key and "DROP" in another case and still reaches the first ones.
    Import(*store, std::string(kHeader) +
                       "[-HKEY_LOCAL_MACHINE\\Old]\n[-HKEY_LOCAL_MACHINE\\Never]\n"
                       "[HKEY_LOCAL_MACHINE\\a\\b]\n\"DROP\"=-\n\"absent\"=-\n\"keep\"=dword:5\n");
    const Snapshot snapshot = Take(*store);
    EXPECT_FALSE(snapshot.contains("OLD"));
    ASSERT_TRUE(snapshot.contains("A\\B"));
    // Only "keep" is left, with its new number 5 in place of 1.
    EXPECT_EQ(snapshot.at("A\\B"), (std::vector<RegistryValue>{{"keep", platform::REG_DWORD, {5, 0, 0, 0}}}));
}

TEST(RegTextFormat, DataAndKeyArguments) {
    // The bytes are stored low first but printed as a number, padded to eight digits.
    EXPECT_EQ(platform::FormatRegData(platform::REG_DWORD, std::vector<uint8_t>{0x64, 0, 0, 0}),
              "dword:00000064");
    EXPECT_EQ(platform::FormatRegData(platform::REG_SZ, platform::EncodeRegistryString(u"a\"b")),
              "\"a\\\"b\"");
    EXPECT_EQ(platform::FormatRegData(platform::REG_MULTI_SZ, std::vector<uint8_t>{}), "hex(7):");
    EXPECT_EQ(platform::FormatRegData(platform::REG_BINARY, std::vector<uint8_t>{0xAB, 1}), "hex:ab,01");

    struct Case {
        const char* text;
        bool ok;
        const char* path;
    };
    // The root may be written long or short and in any case, or left out. It counts only as a
    // whole part of the path, so "HKLMX" is a key name. One trailing backslash is dropped, but an
    // empty part inside or in front is refused.
    const Case cases[] = {
        {"HKEY_LOCAL_MACHINE\\SOFTWARE\\X", true, "SOFTWARE\\X"},
        {"hklm\\SOFTWARE", true, "SOFTWARE"},
        {"HKLM", true, ""},
        {"SOFTWARE\\X\\", true, "SOFTWARE\\X"},
        {"HKLMX", true, "HKLMX"},
        {"A\\\\B", false, ""},
        {"\\A", false, ""},
    };
    for (const Case& c : cases) {
        std::string path;
        EXPECT_EQ(platform::ParseKeyArgument(c.text, path), c.ok) << c.text;
        // The path is looked at only when the text was accepted, so its content after a refusal is
        // left open.
        if (c.ok) {
            EXPECT_EQ(path, c.path) << c.text;
        }
    }
}

}  // namespace
