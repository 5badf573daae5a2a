/*
 * Starts the installed client through pkexec once both are found to be executable files. The
 * starter is passed in, so the launch itself can be replaced.
 */
#include "notifier/client_launcher.h"

#include <unistd.h>

#include <system_error>
#include <utility>

#include "platform/installed_program.h"

namespace {

bool IsExecutableFile(const std::filesystem::path& path) {
    std::error_code error;
    // Directories can pass the X_OK test too, hence the regular file test first; a path that
    // cannot be examined counts as not executable.
    return std::filesystem::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::filesystem::path InstalledClientPath() {
    return platform::InstalledProgram("TavClientApp");
}

PkexecClientLauncher::PkexecClientLauncher(std::filesystem::path pkexec, std::filesystem::path client,
                                           ProgramStarter starter)
    : pkexec_(std::move(pkexec)), client_(std::move(client)), starter_(std::move(starter)) {}

bool PkexecClientLauncher::Launch(const std::string& keyword) {
    // An absolute path keeps the client from depending on the current folder.
    if (!client_.is_absolute() || !IsExecutableFile(client_) || !IsExecutableFile(pkexec_)) {
        return false;
    }
    platform::DetachedStart start;
    start.program = pkexec_;
    start.arguments = {client_.string(), keyword};
    start.working_folder = client_.parent_path();
    return starter_(start) == 0;
}
