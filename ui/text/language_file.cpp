/*
 * Picks a program's language file, parses it and moves its key and value pairs into the text
 * table. The system language's id becomes a name, and the name a file, with English as the
 * fallback. The parsed tree is first flattened into a list; the table is filled and the font set
 * only once the whole list is known to fit.
 */
#include "ui/text/language_file.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "engine/common/os_language.h"
#include "engine/common/product_paths.h"
#include "ui/text/xml_dom_document.h"

namespace {

struct TextEntry {
    std::u16string key;
    std::u16string value;
};

// The entries of a parsed file: the top element's first child holds them after a header; each entry's
// first child gives the key and the element after it the value. Element names are not examined.
std::vector<TextEntry> CollectEntries(const CXMLDOMDocument& document) {
    std::vector<TextEntry> entries;
    // Each step down is guarded, so a document without a root, holder or header gives an empty
    // list, which the caller takes as a file without entries.
    const CXMLDOMNode* root = document.GetRoot();
    const CXMLDOMNode* holder = root != nullptr ? root->GetFirstChild() : nullptr;
    const CXMLDOMNode* header = holder != nullptr ? holder->GetFirstChild() : nullptr;
    if (header == nullptr) {
        return entries;
    }
    for (const CXMLDOMNode* entry = header->GetNextSibling(); entry != nullptr;
         entry = entry->GetNextSibling()) {
        const CXMLDOMNode* key = entry->GetFirstChild();
        const CXMLDOMNode* value = key != nullptr ? key->GetNextSibling() : nullptr;
        if (value != nullptr) {
            entries.push_back(TextEntry{key->GetText(), value->GetText()});
        }
    }
    return entries;
}

}  // namespace

// Compares character ranges instead of asking the C locale, so file names come out the same under
// every locale.
std::string LowerCaseLanguageName(std::string_view name) {
    std::string lower(name);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lower;
}

std::filesystem::path ChooseLanguageFile(const std::filesystem::path& folder, std::string_view language,
                                         const LanguageFileForm& form) {
    if (!language.empty()) {
        std::filesystem::path own =
            folder / (std::string(form.prefix) + LowerCaseLanguageName(language) + ".dat");
        // With an error code, a failed lookup counts as a missing file and leads to English
        // instead of throwing.
        std::error_code error;
        if (std::filesystem::exists(own, error)) {
            return own;
        }
    }
    return folder / (std::string(form.prefix) + "english.dat");
}

std::u16string UiFontNameFor(std::string_view language) {
    // Expects the upper-case name. The face follows the language asked for, not the file found, so
    // "KOREAN" keeps its face with English texts.
    return std::u16string(language == "KOREAN" ? kKoreanUiFontName : kLatinUiFontName);
}

void LoadLanguageFileFrom(MessageContents& table, const std::filesystem::path& folder,
                          std::string_view language, const LanguageFileForm& form,
                          LanguageFileReporter& reporter) {
    const std::filesystem::path file = ChooseLanguageFile(folder, language, form);
    CXMLDOMDocument document;
    if (document.Load(file) != 0) {
        reporter.ReportLoadFailure(file, document.GetError());
        return;
    }
    std::vector<TextEntry> entries = CollectEntries(document);
    // The tighter limit wins: a form of 100 entries with an empty table made for 18 leaves room
    // for 18.
    const std::size_t room = std::min(form.entries, table.Capacity() - table.Size());
    if (entries.size() > room) {
        reporter.ReportLoadFailure(file, "more than " + std::to_string(room) + " entries");
        return;
    }
    for (TextEntry& entry : entries) {
        // Cannot fail: the room was checked and the reader refuses longer texts.
        table.AddEntry(std::move(entry.key), std::move(entry.value));
    }
    table.SetUiFontName(UiFontNameFor(language));
}

void LoadLanguageFile(MessageContents& table, const LanguageFileForm& form, LanguageFileReporter& reporter) {
    int id = 0;
    GetOSLanguage(id);
    const char* name = GetLanguageName(id);
    LoadLanguageFileFrom(table, ProductPath("Resource"), name != nullptr ? name : "", form, reporter);
}
