/*
 * Prepares a throwaway machine for each dialog test and turns widgets into images. SetUpMachine
 * replaces the test root first, then creates the product key and an empty text table, and
 * LoadShippedTexts fills that table from files and a registry value placed under the new root.
 * Registry and file access goes through the current machine root, so a test root has to exist
 * before the other helpers run. An ASSERT in a helper leaves just that helper; its caller carries
 * on.
 */
#include "tests/client/dialogs/dialog_test_helpers.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>

#include "engine/common/product_paths.h"
#include "engine/settings/registry.h"
#include "platform/machine_root.h"
#include "platform/registry_store.h"
#include "tests/ui/offscreen_app.h"
#include "ui/fonts/ui_fonts.h"
#include "ui/text/language_file.h"

namespace dialog_test {

namespace fs = std::filesystem;

// The header's extern declarations give these constants external linkage; a const at namespace
// scope would otherwise be private to this file.
const LanguageRun kEnglishRun{"english", u"0409", "en_US.UTF-8"};
const LanguageRun kKoreanRun{"korean", u"0412", "ko_KR.UTF-8"};

namespace {

// Turns a load problem into a test failure without stopping the load.
class FailingReporter : public LanguageFileReporter {
public:
    void ReportLoadFailure(const fs::path& file, const std::string& reason) override {
        ADD_FAILURE() << file << ": " << reason;
    }
};

// Sets an environment variable while it lives.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const char* value) : name_(name) {
        if (const char* old = getenv(name)) {
            // Copied, because the setenv below may invalidate the pointer from getenv.
            old_ = old;
        }
        setenv(name, value, 1);
    }
    ~ScopedEnvironment() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

private:
    const char* name_;
    // Empty if the variable was not set, which differs from set to "": the first is undone with
    // unsetenv, the second with setenv.
    std::optional<std::string> old_;
};

// Creates the HKLM key `path` of the current machine and sets `value` (a text) in it unless `value` is null.
void CreateKey(const char* path, const char* value = nullptr, std::u16string_view text = {}) {
    long status = -1;
    auto store = platform::RegistryStore::Open(platform::CurrentMachineRoot().RegistryDatabase(), status);
    ASSERT_NE(store, nullptr);
    platform::RegistryStore::KeyId key = 0;
    // The registry store reports success as 0, unlike the product settings calls, which return 1.
    ASSERT_EQ(store->CreateKey(platform::RegistryStore::kLocalMachine, path, key), 0) << path;
    if (value != nullptr) {
        ASSERT_EQ(store->SetValue(key, value, platform::REG_SZ, platform::EncodeRegistryString(text)), 0);
    }
}

}  // namespace

void LoadShippedTexts(const LanguageRun& run, MessageContents& table) {
    // Stops before anything is written if the current root is not a test root.
    ASSERT_TRUE(platform::CurrentMachineRoot().IsTestRoot());
    CreateKey("SYSTEM\\CurrentControlSet\\Control\\Nls\\Language", "InstallLanguage", run.install_language);
    const fs::path resource = ProductPath("Resource");
    fs::create_directories(resource);
    // Both files are copied in either run, so the language comes from the machine's settings and
    // not from which file exists. Overwriting lets this run twice on one machine.
    for (const char* name : {"TavMain_english.dat", "TavMain_korean.dat"}) {
        fs::copy_file(fs::path(PATCHWELL_LANGUAGE_DIR) / name, resource / name,
                      fs::copy_options::overwrite_existing);
    }
    // Needs a name: an unnamed object would restore LANG at the end of this statement, before the
    // texts load.
    const ScopedEnvironment lang("LANG", run.lang);
    FailingReporter reporter;
    LoadLanguageFile(table, kClientLanguageFiles, reporter);
    InstallUiFontSubstitutions();
}

void CreateProductKey() {
    CreateKey(kProductKeyPath);
}

void SavePicture(QWidget& widget, const QString& name) {
    EXPECT_TRUE(SaveScreenshot(widget.grab().toImage(), QStringLiteral("client/dialogs"), name))
        << name.toStdString();
}

void DialogTest::SetUpMachine(const LanguageRun& run) {
    // Comes first because Qt widgets need an application object.
    OffscreenApp();
    texts_.reset();
    // Destroys the old machine before the new one is constructed. Assignment alone would run the
    // new constructor first, and the two roots would overlap.
    machine_.reset();
    machine_ = std::make_unique<TestMachineRoot>();
    CreateProductKey();
    texts_ = std::make_unique<MessageContents>(kClientLanguageFiles.entries);
    LoadShippedTexts(run, *texts_);
}

QString DialogTest::Text(const char16_t* key) const {
    const std::u16string_view text = texts_->LookupUiText(key);
    // The size is passed because a string_view need not end in a null character.
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

QColor PixelOf(QWidget& widget, QPoint point) {
    // Renders the whole widget on each call. A point outside the image gives an invalid colour.
    return widget.grab().toImage().pixelColor(point);
}

}  // namespace dialog_test
