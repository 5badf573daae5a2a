#pragma once
// What the dialog tests share: the shipped client texts of a language, loaded as the client loads
// them, and saving pictures of what the dialogs drew.

#include <QString>
#include <QWidget>

#include <string>

#include "ui/text/message_contents.h"

namespace dialog_test {

// The operating system's language of one run.
struct LanguageRun {
    const char* name;                 // as the picture names use it
    std::u16string install_language;  // the machine's InstallLanguage
    const char* lang;                 // LANG while the texts load
};
extern const LanguageRun kEnglishRun;
extern const LanguageRun kKoreanRun;

// Fills `table` from the shipped language files copied into the product's Resource folder of the
// current (test) machine, whose OS language is `run`'s, and installs the UI font substitutions.
void LoadShippedTexts(const LanguageRun& run, MessageContents& table);

// The dialog's product key, so settings can be written under the current test machine.
void CreateProductKey();

// Saves a grab of `widget` as <build>/screenshots/client/dialogs/<name>.png.
void SavePicture(QWidget& widget, const QString& name);

}  // namespace dialog_test
