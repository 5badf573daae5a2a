/*
 * Runs the help viewer from start to exit status. It takes the viewer's lock first, so a second
 * viewer ends before any window is built, then finds the system language's name, installs the font
 * substitutions and runs the dialog until it closes.
 */
#include "helpviewer/tav_help_app.h"

#include <cstdio>
#include <optional>
#include <string>

#include "engine/common/os_language.h"
#include "engine/common/product_locks.h"
#include "engine/common/product_paths.h"
#include "helpviewer/tav_help_dlg.h"
#include "platform/instance_lock.h"
#include "ui/fonts/ui_fonts.h"

int CTAVHelpApp::InitInstance() {
    std::string error;
    const std::optional<std::filesystem::path> lock_file = HelpViewerLockFile(error);
    if (!lock_file) {
        std::fprintf(stderr, "TAVHelp: %s\n", error.c_str());
        return 1;
    }
    // Held for the life of the process.
    platform::InstanceLock lock;
    switch (lock.Acquire(*lock_file)) {
        case platform::InstanceLock::Result::kAcquired:
            break;
        case platform::InstanceLock::Result::kAlreadyRunning:
            return 0;
        case platform::InstanceLock::Result::kRefused:
        case platform::InstanceLock::Result::kUnavailable:
            std::fprintf(stderr, "TAVHelp: %s\n", lock.Failure().c_str());
            return 1;
    }

    int language_id = 0;
    GetOSLanguage(language_id);
    const char* language = GetLanguageName(language_id);

    InstallUiFontSubstitutions();
    // A null language name is replaced by an empty one, because a string_view must not be built
    // from a null pointer.
    CTAVHelpDlg dialog(ProductPath("Resource"), language != nullptr ? language : "");
    dialog.exec();
    return 0;
}
