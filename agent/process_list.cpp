/*
 * Finds out whether a program is running by comparing file names with the executables under /proc.
 * IsProcessRunning reduces the given path to a bare lower-case name and stops at the first process
 * whose name matches. The return value is 0 only when /proc cannot be opened; the answer itself is
 * in `found`.
 */
#include "agent/process_list.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>

namespace {

// The last component of a '\' or '/' separated path.
std::string_view FileNameOf(std::string_view path) {
    const std::size_t slash = path.find_last_of("\\/");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Lower case, without a trailing ".exe".
std::string ComparableName(std::string_view name) {
    std::string text(name);
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    constexpr std::string_view kExe = ".exe";
    // "TavClientApp.exe" and "tavclientapp" thus compare equal. A name that is only ".exe" is kept
    // whole.
    if (text.size() > kExe.size() && text.ends_with(kExe)) {
        text.resize(text.size() - kExe.size());
    }
    return text;
}

struct DirCloser {
    void operator()(DIR* folder) const { ::closedir(folder); }
};

// Processes are the entries of digits only: "1234" passes, "self" does not.
bool IsProcessId(const char* name) {
    return *name != '\0' && std::all_of(name, name + std::char_traits<char>::length(name),
                                        [](unsigned char c) { return std::isdigit(c) != 0; });
}

// The file name of a process's executable; empty when it cannot be read.
std::string ExecutableName(const char* pid) {
    const std::string link = std::string("/proc/") + pid + "/exe";
    std::string target(4096, '\0');
    const ssize_t length = ::readlink(link.c_str(), target.data(), target.size());
    // readlink cuts a long target without an error, so a completely filled buffer is treated as
    // unreadable.
    if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) {
        return {};
    }
    target.resize(static_cast<std::size_t>(length));
    // Linux adds this mark when the file was removed or replaced while running; left in place, it
    // would hide such a process from the comparison.
    constexpr std::string_view kDeleted = " (deleted)";
    if (target.ends_with(kDeleted)) {
        target.resize(target.size() - kDeleted.size());
    }
    return std::string(FileNameOf(target));
}

}  // namespace

int IsProcessRunning(std::string_view path, int& found) {
    found = 0;
    std::string name;
    for (const char c : FileNameOf(path)) {
        // Quotes must go before ComparableName looks for the suffix, since a closing quote would
        // stand behind ".exe".
        if (c != ' ' && c != '\t' && c != '\n' && c != '"') {
            name += c;
        }
    }
    const std::string wanted = ComparableName(name);
    const std::unique_ptr<DIR, DirCloser> processes(::opendir("/proc"));
    if (!processes) {
        return 0;
    }
    // A path ending in a slash leaves no name, which is answered as "not found" and not as a
    // failure.
    if (wanted.empty()) {
        return 1;
    }
    while (const dirent* entry = ::readdir(processes.get())) {
        if (!IsProcessId(entry->d_name)) {
            continue;
        }
        const std::string executable = ExecutableName(entry->d_name);
        if (!executable.empty() && ComparableName(executable) == wanted) {
            found = 1;
            break;
        }
    }
    return 1;
}
