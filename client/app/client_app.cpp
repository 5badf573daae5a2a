/*
 * Takes the client from process start to its exit status. Run settles the root check and the
 * client lock, creates the Qt application and hands the command line to InitInstance. There the
 * screenshot option is taken out, test mode and the language file are read, and the window is
 * built, initialised and run modally. The window keeps references to the text table and test mode
 * held here, so both are filled before it is built.
 */
#include "client/app/client_app.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <optional>

#include "client/app/main_window.h"
#include "client/app/start_up.h"
#include "platform/instance_lock.h"
#include "platform/machine_root.h"
#include "platform/user_account.h"
#include "ui/fonts/ui_fonts.h"
#include "ui/text/language_file.h"

namespace {

class StderrReporter : public LanguageFileReporter {
public:
    void ReportLoadFailure(const std::filesystem::path& file, const std::string& reason) override {
        std::fprintf(stderr, "TavClientApp: %s: %s\n", file.c_str(), reason.c_str());
    }
};

// Takes "--screenshot PATH" out of `arguments`.
std::optional<std::string> TakeScreenshotOption(std::vector<std::string>& arguments) {
    // The bound leaves room for a path, so a trailing --screenshot stays in the list untaken. With
    // {--screenshot, a.png, x} the match is at i = 0: two entries go, a.png is returned and {x}
    // remains.
    for (size_t i = 0; i + 1 < arguments.size(); ++i) {
        if (arguments[i] == "--screenshot") {
            std::string path = arguments[i + 1];
            arguments.erase(arguments.begin() + static_cast<long>(i),
                            arguments.begin() + static_cast<long>(i) + 2);
            return path;
        }
    }
    return std::nullopt;
}

}  // namespace

CTavClientAppApp::CTavClientAppApp() : texts_(MessageContents::kClientEntries) {}

int CTavClientAppApp::Run(int argc, char** argv) {
    if (const auto refusal = client::AdministratorRefusal(platform::CurrentUserId() == 0,
                                                          platform::CurrentMachineRoot().IsTestRoot())) {
        std::fprintf(stderr, "%s\n", refusal->c_str());
        return 1;
    }
    // Held for the life of the process.
    platform::InstanceLock lock;
    std::string line;
    switch (client::TakeClientLock(lock, line)) {
        case client::ClientLock::kTaken:
            break;
        case client::ClientLock::kSecondClient:
            return 0;
        case client::ClientLock::kUnusable:
            std::fprintf(stderr, "%s\n", line.c_str());
            return 1;
    }
    QApplication application(argc, argv);
    // QApplication takes argc by reference and removes the options it handles itself, so the list
    // built after it holds only what Qt left.
    return InitInstance(std::vector<std::string>(argv + 1, argv + argc));
}

int CTavClientAppApp::InitInstance(std::vector<std::string> arguments) {
    const std::optional<std::string> screenshot = TakeScreenshotOption(arguments);
    // A root program writing a file wherever its caller names is for test machines only.
    if (screenshot && !platform::CurrentMachineRoot().IsTestRoot()) {
        std::fprintf(stderr, "TavClientApp: --screenshot works only on a machine under PATCHWELL_ROOT\n");
        return 1;
    }

    test_mode_.SetTestFlag(test_mode_.ReadTestModeFile() == 1);
    StderrReporter reporter;
    LoadLanguageFile(texts_, kClientLanguageFiles, reporter);
    InstallUiFontSubstitutions();

    client::CTavClientAppDlg window(texts_, test_mode_, std::move(arguments));
    if (!window.OnInitDialog()) {
        return 0;
    }
    if (screenshot) {
        // Set before exec, which blocks until the window ends.
        QTimer::singleShot(500, &window, [&window, path = *screenshot] {
            const bool saved = window.grab().save(QString::fromStdString(path));
            if (!saved) {
                std::fprintf(stderr, "TavClientApp: cannot save %s\n", path.c_str());
            }
            // The code given to done becomes window.result() below, and so the exit status.
            window.done(saved ? 0 : 1);
        });
    }
    window.exec();
    return screenshot ? window.result() : 0;
}
