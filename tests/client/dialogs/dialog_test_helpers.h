#pragma once
// What the dialog tests share: the shipped client texts of a language, loaded as the client loads
// them, and saving pictures of what the dialogs drew.

#include <gtest/gtest.h>

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

#include "tests/engine/common/test_machine_root.h"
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

// A window test on a fresh machine with the product key, the shipped texts of `run` and the offscreen
// application.
class DialogTest : public ::testing::Test {
protected:
    void SetUp() override { SetUpMachine(kEnglishRun); }
    // Starts over on a fresh machine whose OS language is `run`'s.
    void SetUpMachine(const LanguageRun& run);

    const MessageContents& texts() const { return *texts_; }
    QString Text(const char16_t* key) const;

private:
    std::unique_ptr<MessageContents> texts_;
    std::unique_ptr<TestMachineRoot> machine_;
};

// Counts the restarts asked for.
struct RecordingRestarter {
    int calls = 0;
    std::function<void()> restarter() {
        return [this] { ++calls; };
    }
};

// The pixel colour of a picture of `widget` at `point`.
QColor PixelOf(QWidget& widget, QPoint point);

}  // namespace dialog_test
