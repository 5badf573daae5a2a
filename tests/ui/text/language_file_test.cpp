#include "ui/text/language_file.h"

#include <gtest/gtest.h>
#include <locale.h>

#include <string>
#include <vector>

#include "engine/common/product_paths.h"
#include "platform/registry_store.h"
#include "tests/engine/common/test_machine_root.h"
#include "tests/ui/text/language_test_helpers.h"

namespace {

namespace fs = std::filesystem;
using language_test::LanguageFileText;
using language_test::RecordingReporter;
using language_test::TempFolder;
using language_test::WriteUtf16File;

std::u16string Entry(std::u16string_view key, std::u16string_view value) {
    return u"<k>" + std::u16string(key) + u"</k><v>" + std::u16string(value) + u"</v>";
}

// Loads `text` as the English client file of a fresh folder.
struct Loaded {
    explicit Loaded(const std::u16string& text, const LanguageFileForm& form = kClientLanguageFiles,
                    bool with_mark = true)
        : table(form.entries) {
        WriteUtf16File(folder.Path() / (std::string(form.prefix) + "english.dat"), text, with_mark);
        LoadLanguageFileFrom(table, folder.Path(), "ENGLISH", form, reporter);
    }
    TempFolder folder;
    MessageContents table;
    RecordingReporter reporter;
};

TEST(LanguageFileTest, FillsTheTableInFileOrderWithTheTextRules) {
    const Loaded loaded(LanguageFileText({
        Entry(u"STR_TWICE", u"first"),
        Entry(u"STR_AMP", u"Q&amp;A"),
        Entry(u"STR_LINES", u"first line\r\nsecond line"),
        Entry(u"STR_BLANKS", u"   keeps the blanks after  "),
        Entry(u"STR_TWICE", u"second"),
        Entry(u"STR_BREAK", u"one\\ntwo"),
    }));
    EXPECT_TRUE(loaded.reporter.reasons.empty());
    EXPECT_EQ(loaded.table.Size(), 6u);
    EXPECT_EQ(loaded.table.LookupUiText(u"STR_TWICE"), u"first");
    EXPECT_EQ(loaded.table.LookupUiText(u"STR_AMP"), u"Q&A");
    EXPECT_EQ(loaded.table.LookupUiText(u"STR_LINES"), u"first line");
    EXPECT_EQ(loaded.table.LookupUiText(u"STR_BLANKS"), u"keeps the blanks after  ");
    EXPECT_EQ(loaded.table.LookupUiText(u"STR_BREAK"), u"one\\ntwo");  // the windows make the break
    EXPECT_EQ(loaded.table.LookupUiText(u"Key"), u"NO STRING");        // the header is no entry
    EXPECT_EQ(loaded.table.LookupUiText(u"STR_MISSING"), u"NO STRING");
    EXPECT_EQ(loaded.table.GetUiFontName(), u"Segoe UI");
}

struct FailureCase {
    const char* label;
    std::u16string text;
    bool with_mark;
};

TEST(LanguageFileTest, AFileThatDoesNotParseLeavesTheTableAndTheFaceEmpty) {
    const std::u16string good = LanguageFileText({Entry(u"STR_A", u"a")});
    std::u16string unknown_entity = LanguageFileText({Entry(u"STR_A", u"a"), Entry(u"STR_B", u"x &copy; y")});
    std::u16string case_differs = good;
    case_differs.replace(case_differs.find(u"</texts>"), 8, u"</TEXTS>");
    std::vector<std::u16string> too_many;
    for (int i = 0; i < 19; ++i) {
        too_many.push_back(Entry(u"STR_" + std::u16string(1, static_cast<char16_t>(u'A' + i)), u"v"));
    }
    const FailureCase cases[] = {
        {"an unknown entity", unknown_entity, true},
        {"an end tag differing in case", case_differs, true},
        {"no byte-order mark", good, false},
        {"eleven open elements",
         u"<a><b><c><d><e><f><g><h><i><j><k>x</k></j></i></h></g></f></e></d></c></b></a>", true},
    };
    for (const FailureCase& c : cases) {
        const Loaded loaded(c.text, kClientLanguageFiles, c.with_mark);
        ASSERT_EQ(loaded.reporter.reasons.size(), 1u) << c.label;
        EXPECT_EQ(loaded.reporter.files[0].filename(), "TavMain_english.dat") << c.label;
        EXPECT_EQ(loaded.table.Size(), 0u) << c.label;
        EXPECT_EQ(loaded.table.LookupUiText(u"STR_A"), u"NO STRING") << c.label;
        EXPECT_EQ(loaded.table.GetUiFontName(), u"") << c.label;
    }
    // More entries than the notifier's 18: the file is refused rather than cut.
    const Loaded refused(LanguageFileText(too_many), kNotifierLanguageFiles);
    ASSERT_EQ(refused.reporter.reasons.size(), 1u);
    EXPECT_NE(refused.reporter.reasons[0].find("more than 18 entries"), std::string::npos);
    EXPECT_EQ(refused.table.Size(), 0u);
    EXPECT_EQ(refused.table.GetUiFontName(), u"");
    too_many.pop_back();
    const Loaded full(LanguageFileText(too_many), kNotifierLanguageFiles);
    EXPECT_TRUE(full.reporter.reasons.empty());
    EXPECT_EQ(full.table.Size(), 18u);
    EXPECT_EQ(full.table.LookupUiText(u"STR_R"), u"v");
}

TEST(LanguageFileTest, AMissingFileIsReported) {
    const TempFolder folder;
    MessageContents table;
    RecordingReporter reporter;
    LoadLanguageFileFrom(table, folder.Path(), "ENGLISH", kClientLanguageFiles, reporter);
    ASSERT_EQ(reporter.files.size(), 1u);
    EXPECT_EQ(reporter.files[0], folder.Path() / "TavMain_english.dat");
    EXPECT_EQ(table.GetUiFontName(), u"");
}

TEST(LanguageFileTest, ADocumentWithoutEntriesGivesAnEmptyTableAndStillAFace) {
    const std::u16string cases[] = {
        u"",
        u"  \r\n",
        u"<lang/>",
        u"<lang>text only</lang>",
        u"<lang><texts/></lang>",
        u"<lang><texts><header><k>Key</k><v>Text</v></header></texts></lang>",
    };
    for (const std::u16string& text : cases) {
        const Loaded loaded(text);
        EXPECT_TRUE(loaded.reporter.reasons.empty());
        EXPECT_EQ(loaded.table.Size(), 0u);
        EXPECT_EQ(loaded.table.GetUiFontName(), u"Segoe UI");
    }
}

TEST(LanguageFileTest, EntriesWithFewerThanTwoChildrenAreSkipped) {
    const Loaded loaded(LanguageFileText({
        Entry(u"STR_BEFORE", u"before"),
        u"<k>STR_KEY_ONLY</k>",
        u"text without children",
        Entry(u"STR_AFTER", u"after") + u"<extra>ignored</extra>",
    }));
    EXPECT_TRUE(loaded.reporter.reasons.empty());
    EXPECT_EQ(loaded.table.Size(), 2u);
    EXPECT_EQ(loaded.table.LookupUiText(u"STR_BEFORE"), u"before");
    EXPECT_EQ(loaded.table.LookupUiText(u"STR_KEY_ONLY"), u"NO STRING");
    EXPECT_EQ(loaded.table.LookupUiText(u"STR_AFTER"), u"after");
}

TEST(LanguageFileTest, LanguageNamesAreLowerCasedInAsciiOnly) {
    // A Turkish locale must not turn "I" into a dotless i; the result never depends on the locale.
    const char* previous = setlocale(LC_ALL, nullptr);
    const std::string saved = previous != nullptr ? previous : "C";
    setlocale(LC_ALL, "tr_TR.UTF-8");
    const std::pair<const char*, const char*> cases[] = {
        {"ENGLISH", "english"},     {"KOREAN", "korean"},         {"TURKISH", "turkish"},
        {"S-CHINESE", "s-chinese"}, {"INDONESIAN", "indonesian"}, {"", ""},
    };
    for (const auto& [name, lower] : cases) {
        EXPECT_EQ(LowerCaseLanguageName(name), lower);
    }
    setlocale(LC_ALL, saved.c_str());
}

TEST(LanguageFileTest, ChoosesTheLanguagesOwnFileElseTheEnglishOne) {
    const TempFolder folder;
    for (const char* name :
         {"TavMain_english.dat", "TavMain_korean.dat", "TavTray_english.dat", "TavMain_s-chinese.dat"}) {
        WriteUtf16File(folder.Path() / name, u"");
    }
    const struct {
        const char* language;
        const LanguageFileForm& form;
        const char* file;
    } cases[] = {
        {"KOREAN", kClientLanguageFiles, "TavMain_korean.dat"},
        {"S-CHINESE", kClientLanguageFiles, "TavMain_s-chinese.dat"},
        {"GERMAN", kClientLanguageFiles, "TavMain_english.dat"},
        {"", kClientLanguageFiles, "TavMain_english.dat"},
        {"KOREAN", kNotifierLanguageFiles, "TavTray_english.dat"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ChooseLanguageFile(folder.Path(), c.language, c.form), folder.Path() / c.file)
            << c.language;
    }
    EXPECT_EQ(UiFontNameFor("KOREAN"), u"맑은 고딕");
    EXPECT_EQ(UiFontNameFor("korean"), u"Segoe UI");
    EXPECT_EQ(UiFontNameFor("GERMAN"), u"Segoe UI");
    EXPECT_EQ(UiFontNameFor(""), u"Segoe UI");
}

void SeedInstallLanguage(const platform::MachineRoot& root, const std::u16string& text) {
    long status = 0;
    auto store = platform::RegistryStore::Open(root.RegistryDatabase(), status);
    ASSERT_TRUE(store);
    platform::RegistryStore::KeyId key = 0;
    ASSERT_EQ(store->CreateKey(platform::RegistryStore::kLocalMachine,
                               "SYSTEM\\CurrentControlSet\\Control\\Nls\\Language", key),
              0);
    ASSERT_EQ(store->SetValue(key, "InstallLanguage", platform::REG_SZ, platform::EncodeRegistryString(text)),
              0);
}

struct MachineCase {
    const char* label;
    std::u16string install_language;
    const LanguageFileForm& form;
    std::u16string text;
    std::u16string face;
};

TEST(LanguageFileTest, TheOperatingSystemsLanguageChoosesTheFileAndTheFace) {
    const MachineCase cases[] = {
        {"Korean with its file", u"0412", kClientLanguageFiles, u"한국어", u"맑은 고딕"},
        {"Korean notifier", u"0412", kNotifierLanguageFiles, u"한국어", u"맑은 고딕"},
        {"German without its file", u"0407", kClientLanguageFiles, u"English", u"Segoe UI"},
        {"English", u"0409", kClientLanguageFiles, u"English", u"Segoe UI"},
    };
    for (const MachineCase& c : cases) {
        SCOPED_TRACE(c.label);
        const TestMachineRoot machine;
        SeedInstallLanguage(machine.Root(), c.install_language);
        const fs::path resource = ProductPath("Resource");
        fs::create_directories(resource);
        const std::string prefix(c.form.prefix);
        WriteUtf16File(resource / (prefix + "english.dat"), LanguageFileText({Entry(u"STR_A", u"English")}));
        WriteUtf16File(resource / (prefix + "korean.dat"), LanguageFileText({Entry(u"STR_A", u"한국어")}));
        MessageContents table(c.form.entries);
        RecordingReporter reporter;
        LoadLanguageFile(table, c.form, reporter);
        EXPECT_TRUE(reporter.reasons.empty());
        EXPECT_EQ(table.LookupUiText(u"STR_A"), c.text);
        EXPECT_EQ(table.GetUiFontName(), c.face);
    }
}

}  // namespace
