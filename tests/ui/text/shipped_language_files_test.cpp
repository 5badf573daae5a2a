#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/common/text_conversion.h"
#include "tests/ui/text/language_test_helpers.h"
#include "ui/text/language_file.h"
#include "ui/text/xml_dom_document.h"

namespace {

namespace fs = std::filesystem;

// Every key the client's windows ask for.
const std::vector<std::string> kClientKeys = {
    "STR_BTN_MSG01",          "STR_BTN_MSG02",    "STR_BTN_MSG03",          "STR_BTN_MSG04",
    "STR_BTN_MSG05",          "STR_BTN_MSG06",    "STR_BTN_MSG07",          "STR_BTN_MSG08",
    "STR_BTN_MSG09",          "STR_BTN_MSG10",    "STR_BTN_MSG11",          "STR_BTN_MSG12",
    "STR_BTN_HOMEPAGE",       "STR_BTN_OSUPDATE", "STR_UPDATE_MSG01",       "STR_UPDATE_MSG02",
    "STR_UPDATE_MSG03",       "STR_UPDATE_MSG04", "STR_UPDATE_MSG07",       "STR_UPDATE_MSG08",
    "STR_UPDATE_MSG09",       "STR_UPDATE_MSG10", "STR_UPDATE_MSG11",       "STR_UPDATE_MSG12",
    "STR_UPDATE_MSG13",       "STR_UPDATE_MSG14", "STR_UPDATE_MSG15",       "STR_UPDATE_MSG16",
    "STR_UPDATE_MSG17",       "STR_UPDATE_MSG18", "STR_UPDATE_MSG19",       "STR_UPDATE_MSG20",
    "STR_UPDATE_MSG21",       "STR_UPDATE_MSG22", "STR_UPDATE_MSG23",       "STR_UPDATE_MSG24",
    "STR_UPDATE_MSG25",       "STR_UPDATE_MSG26", "STR_UPDATE_MSG27",       "STR_UPDATE_MSG28",
    "STR_UPDATE_MSG29",       "STR_UPDATE_MSG30", "STR_UPDATE_MSG31",       "STR_UPDATE_MSG32",
    "STR_UPDATE_MSG33",       "STR_UPDATE_MSG34", "STR_UPDATE_MSG36",       "STR_UPDATE_MSG39",
    "STR_UPDATE_MSG40",       "STR_UPDATE_MSG41", "STR_UPDATE_MSG42",       "STR_UPDATE_MSG43",
    "STR_UPDATE_MSG44",       "STR_UPDATE_MSG45", "STR_UPDATE_MSG46",       "STR_UPDATE_MSG47",
    "STR_UPDATE_MSG48",       "STR_UPDATE_MSG49", "STR_UPDATE_MSG50",       "STR_UPDATE_MSG51",
    "STR_UPDATE_MSG51_TITLE", "STR_UPDATE_MSG52", "STR_UPDATE_MSG52_TITLE", "STR_UPDATE_MSG53",
    "STR_UPDATE_MSG53_TITLE", "STR_UPDATE_MSG54", "STR_UPDATE_MSG54_TITLE", "STR_UPDATE_MSG55",
    "STR_UPDATE_MSG56",       "STR_UPDATE_MSG57", "STR_UPDATE_MSG58",       "STR_UPDATE_MSG59",
    "STR_UPDATE_MSG60",
};

// Every key the tray notifier asks for.
const std::vector<std::string> kNotifierKeys = {
    "STR_EULACHECK",
    "STR_EULACHECK_TITLE",
    "STR_NEWUPDATE_10",
    "STR_NEWUPDATE_TITLE_10",
    "STR_NEWUPDATE_20",
    "STR_NEWUPDATE_TITLE_20",
    "STR_INSTALLATION",
    "STR_INSTALLATIONCOMPLETE",
    "STR_INSTALLATIONCOMPLETE_TITLE",
    "STR_DOWNLOAD",
    "STR_DOWNLOADCOMPLETE",
    "STR_DOWNLOADCOMPLETE_TITLE",
    "BTN_RESET",
    "BTN_RESET_AFTER",
    "STR_RESET_TITLE",
    "STR_RESET",
    "STR_RESET_AFTERRUN",
};

bool HasHangul(std::u16string_view text) {
    for (const char16_t unit : text) {
        if (unit >= 0xAC00 && unit <= 0xD7A3) {
            return true;
        }
    }
    return false;
}

struct ShippedFile {
    const char* language;
    const LanguageFileForm& form;
    const std::vector<std::string>& keys;
};

TEST(ShippedLanguageFilesTest, EveryFileLoadsAndHoldsEveryKeyOnceWithARealText) {
    ASSERT_EQ(kClientKeys.size(), 73u);
    ASSERT_EQ(kNotifierKeys.size(), 17u);
    const ShippedFile files[] = {
        {"ENGLISH", kClientLanguageFiles, kClientKeys},
        {"KOREAN", kClientLanguageFiles, kClientKeys},
        {"ENGLISH", kNotifierLanguageFiles, kNotifierKeys},
        {"KOREAN", kNotifierLanguageFiles, kNotifierKeys},
    };
    for (const ShippedFile& file : files) {
        const fs::path path = ChooseLanguageFile(PATCHWELL_LANGUAGE_DIR, file.language, file.form);
        SCOPED_TRACE(path.filename().string());
        ASSERT_EQ(path.stem().string(), std::string(file.form.prefix) + LowerCaseLanguageName(file.language));

        // Each key exactly once, and no other key.
        CXMLDOMDocument document;
        ASSERT_EQ(document.Load(path), 0) << document.GetError();
        std::map<std::string, int> seen;
        const CXMLDOMNode* header = document.GetRoot()->GetFirstChild()->GetFirstChild();
        for (const CXMLDOMNode* entry = header->GetNextSibling(); entry != nullptr;
             entry = entry->GetNextSibling()) {
            ++seen[WideToAnsi(entry->GetFirstChild()->GetText())];
        }
        EXPECT_EQ(seen.size(), file.keys.size());
        for (const std::string& key : file.keys) {
            EXPECT_EQ(seen[key], 1) << key;
        }

        MessageContents table(file.form.entries);
        language_test::RecordingReporter reporter;
        LoadLanguageFileFrom(table, PATCHWELL_LANGUAGE_DIR, file.language, file.form, reporter);
        EXPECT_TRUE(reporter.reasons.empty());
        EXPECT_EQ(table.Size(), file.keys.size());
        const bool korean = std::string(file.language) == "KOREAN";
        EXPECT_EQ(table.GetUiFontName(), korean ? u"맑은 고딕" : u"Segoe UI");
        for (const std::string& key : file.keys) {
            const std::u16string_view text = table.LookupUiText(AnsiToWide(key));
            EXPECT_NE(text, u"NO STRING") << key;
            EXPECT_FALSE(text.empty()) << key;
            EXPECT_EQ(HasHangul(text), korean) << key << ": " << WideToAnsi(text);
        }
    }
}

TEST(ShippedLanguageFilesTest, TheTermsOfUseSayWhatIsCollectedInstalledAndRestarted) {
    MessageContents table;
    language_test::RecordingReporter reporter;
    LoadLanguageFileFrom(table, PATCHWELL_LANGUAGE_DIR, "ENGLISH", kClientLanguageFiles, reporter);
    const std::string terms = WideToAnsi(table.LookupUiText(u"STR_UPDATE_MSG40"));
    for (const char* part : {"model", "serial number", "operating system", "installs", "restart", "\\n\\n"}) {
        EXPECT_NE(terms.find(part), std::string::npos) << part;
    }
    // Where a count comes right before it, the text keeps its space through the reader.
    const std::u16string_view count = table.LookupUiText(u"STR_UPDATE_MSG57");
    ASSERT_FALSE(count.empty());
    EXPECT_EQ(count.front(), u'\u00A0');
}

}  // namespace
