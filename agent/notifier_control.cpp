/*
 * Starts the notifier program, waits for its window and asks running notifiers to quit.
 * RunTrayApplication resolves the path, builds the command line and passes both to a starter; the
 * default starter compares the notifier windows before and after the start to tell when the new
 * one is up. Failures are logged and come back as 0, so a missing notifier does not stop the
 * caller.
 */
#include "agent/notifier_control.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <thread>

#include "agent/agent_log.h"
#include "engine/common/notifier_windows.h"
#include "platform/checked_file.h"
#include "platform/graphical_session.h"
#include "platform/installed_program.h"
#include "platform/machine_root.h"

namespace {

std::string ErrnoText(int error) {
    return "errno (" + std::to_string(error) + ")" + std::strerror(error);
}

// The FindExecutable step: the program to start, or the failure code of that step (2 file not found,
// 3 path not found, 11 invalid program).
struct FoundProgram {
    std::filesystem::path program;
    int failure = 0;
};

FoundProgram FindProgram(std::string_view path) {
    std::filesystem::path program{std::string(path)};
    if (!platform::StatusOfPath(program, platform::FinalLink::kFollow)) {
        std::string text(path);
        constexpr std::string_view kExe = ".exe";
        // The name must be longer than the suffix, so a bare ".exe" stays as it is. The suffix
        // matches in any case: "dir/Tool.EXE" is tried again as "dir/Tool".
        if (text.size() > kExe.size() &&
            strcasecmp(text.c_str() + text.size() - kExe.size(), kExe.data()) == 0) {
            text.resize(text.size() - kExe.size());
            program = text;
        }
    }
    // Looked up again because the path may have lost its suffix above.
    const std::optional<platform::FileStatus> info =
        platform::StatusOfPath(program, platform::FinalLink::kFollow);
    if (!info) {
        const std::optional<platform::FileStatus> folder =
            platform::StatusOfPath(program.parent_path(), platform::FinalLink::kFollow);
        // The parent tells the two missing cases apart: an existing folder gives 2, a missing one
        // or a parent that is not a folder gives 3.
        const bool folder_exists = folder && folder->folder;
        return {{}, folder_exists ? 2 : 3};
    }
    // A folder, a device or a file without execute permission ends here with 11 and never reaches
    // the starter.
    if (!info->regular || !platform::MayExecute(program)) {
        return {{}, 11};
    }
    return {program, 0};
}

void LogFindFailure(std::string_view path, int failure) {
    const std::string shown(path);
    switch (failure) {
        case 2:
            DebugLogW("[RunTrayApplication] (%s) running error. The specified file was not found.",
                      shown.c_str());
            break;
        case 3:
            DebugLogW("[RunTrayApplication] (%s) running error. The specified path was not found.",
                      shown.c_str());
            break;
        default:
            DebugLogW(
                "[RunTrayApplication] (%s) running error. The .exe file is invalid (non-Win32 .exe or error "
                "in "
                ".exe image).",
                shown.c_str());
            break;
    }
}

}  // namespace

std::string NotifierCommandLine(int kind, int number) {
    std::string line = KindKeyword(kind);
    if (kind < 3 || kind == kNotifyReset) {
        line += ' ';
        line += std::to_string(number);
    }
    return line;
}

std::filesystem::path InstalledNotifierPath() {
    return platform::InstalledProgram(kNotifierWindowTitle);
}

std::vector<platform::TitledWindow> NotifierWindows(const platform::WindowDirectory& directory) {
    std::vector<platform::TitledWindow> windows = directory.EnumWindows();
    std::erase_if(windows,
                  [](const platform::TitledWindow& window) { return window.title != kNotifierWindowTitle; });
    return windows;
}

bool WaitForNewNotifierWindow(const platform::WindowDirectory& directory,
                              const std::vector<platform::TitledWindow>& before,
                              std::chrono::milliseconds timeout) {
    constexpr std::chrono::milliseconds kPollInterval{50};
    // The steady clock keeps the limit right when the system time is changed during the wait.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        for (const platform::TitledWindow& window : NotifierWindows(directory)) {
            // These windows share one title, so the endpoint tells them apart. A notifier that was
            // already up is not taken for the new one.
            const bool known = std::any_of(before.begin(), before.end(), [&window](const auto& old) {
                return old.endpoint == window.endpoint;
            });
            if (!known) {
                return true;
            }
        }
        const auto now = std::chrono::steady_clock::now();
        // Tested after the scan, so even a timeout of zero gets one look.
        if (now >= deadline) {
            return false;
        }
        // The last sleep is cut to what remains: with 20 ms left it sleeps 20 ms, not 50.
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(kPollInterval, deadline - now));
    }
}

int StartNotifierInUserSession(const platform::DetachedStart& start) {
    const platform::WindowDirectory directory(platform::CurrentMachineRoot());
    // Must be taken before the start. Otherwise a fast notifier could already be in `before`, and
    // the wait would run its full 3000 ms.
    const std::vector<platform::TitledWindow> before = NotifierWindows(directory);
    const int error = platform::StartInUserSession(start);
    if (error == 0) {
        // The result is dropped on purpose of the contract: a started notifier counts as a success
        // even if no window showed up in time.
        WaitForNewNotifierWindow(directory, before, kNotifierStartWait);
    }
    return error;
}

int RunTrayApplication(int kind, std::string_view path, int number) {
    return RunTrayApplication(kind, path, number, StartNotifierInUserSession);
}

int RunTrayApplication(int kind, std::string_view path, int number, const TrayStarter& starter) {
    const FoundProgram found = FindProgram(path);
    if (found.failure != 0) {
        LogFindFailure(path, found.failure);
        return 0;
    }
    const std::string command_line = NotifierCommandLine(kind, number);
    DebugLogW("[RunTrayApplication] CreateProcess..  CommandLing(%s)", command_line.c_str());
    platform::DetachedStart start;
    start.program = found.program;
    // The line is split so that keyword and number arrive as separate arguments; number 20 becomes
    // an argument "20" of its own.
    for (const std::string_view piece : SplitAtBlanks(command_line)) {
        start.arguments.emplace_back(piece);
    }
    start.working_folder = found.program.parent_path();
    if (const int error = starter(start); error != 0) {
        const std::string shown(path);
        DebugLogW("[RunTrayApplication] (%s) running error. %s.", shown.c_str(), ErrnoText(error).c_str());
        return 0;
    }
    return 1;
}

void ExitTrayProgram() {
    CloseNotifierWindows();
}
