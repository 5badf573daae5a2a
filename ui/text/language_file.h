#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "ui/text/message_contents.h"

// Which language files a program reads: "<prefix><language>.dat" in the product's Resource folder, and
// how many entries its table holds.
struct LanguageFileForm {
    std::string_view prefix;
    std::size_t entries;
};

inline constexpr LanguageFileForm kClientLanguageFiles{"TavMain_", MessageContents::kClientEntries};
inline constexpr LanguageFileForm kNotifierLanguageFiles{"TavTray_", MessageContents::kNotifierEntries};

// The face names the windows ask for; the view maps them to installed faces.
inline constexpr std::u16string_view kKoreanUiFontName = u"맑은 고딕";
inline constexpr std::u16string_view kLatinUiFontName = u"Segoe UI";

// Tells the user that the language file could not be used. The windows show a message box "ERROR";
// `reason` is for the log.
class LanguageFileReporter {
public:
    virtual ~LanguageFileReporter() = default;
    virtual void ReportLoadFailure(const std::filesystem::path& file, const std::string& reason) = 0;
};

// Lower-cases the ASCII letters of a language name and nothing else ("S-CHINESE" gives "s-chinese").
std::string LowerCaseLanguageName(std::string_view name);

// The file for `language` (an upper-case name from the language table, or empty when the language has
// none) in `folder`: the language's own file when it exists, else the English one.
std::filesystem::path ChooseLanguageFile(const std::filesystem::path& folder, std::string_view language,
                                         const LanguageFileForm& form);

// The face for `language`: the Korean face for "KOREAN", the Latin face otherwise.
std::u16string UiFontNameFor(std::string_view language);

// Fills `table` (empty, made with form.entries entries) from the language file of the operating
// system's user-interface language in the product's Resource folder, and chooses the UI font face.
// When the file cannot be read or parsed, or holds more entries than the table, `reporter` is told and
// the table and the face stay empty. Entries with fewer than two children are skipped.
void LoadLanguageFile(MessageContents& table, const LanguageFileForm& form, LanguageFileReporter& reporter);

// The same for a given folder and language name.
void LoadLanguageFileFrom(MessageContents& table, const std::filesystem::path& folder,
                          std::string_view language, const LanguageFileForm& form,
                          LanguageFileReporter& reporter);
