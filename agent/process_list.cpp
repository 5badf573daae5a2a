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
    if (text.size() > kExe.size() && text.ends_with(kExe)) {
        text.resize(text.size() - kExe.size());
    }
    return text;
}

struct DirCloser {
    void operator()(DIR* folder) const { ::closedir(folder); }
};

bool IsProcessId(const char* name) {
    return *name != '\0' && std::all_of(name, name + std::char_traits<char>::length(name),
                                        [](unsigned char c) { return std::isdigit(c) != 0; });
}

// The path of a process's executable; empty when it cannot be read.
std::string ExecutablePath(const char* pid) {
    const std::string link = std::string("/proc/") + pid + "/exe";
    std::string target(4096, '\0');
    const ssize_t length = ::readlink(link.c_str(), target.data(), target.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) {
        return {};
    }
    target.resize(static_cast<std::size_t>(length));
    constexpr std::string_view kDeleted = " (deleted)";
    if (target.ends_with(kDeleted)) {
        target.resize(target.size() - kDeleted.size());
    }
    return target;
}

// Calls `matches` with the executable path of each process until it returns true; false when the
// process list cannot be read.
template <typename Matches>
bool FindProcess(Matches matches, int& found) {
    found = 0;
    const std::unique_ptr<DIR, DirCloser> processes(::opendir("/proc"));
    if (!processes) {
        return false;
    }
    while (const dirent* entry = ::readdir(processes.get())) {
        if (!IsProcessId(entry->d_name)) {
            continue;
        }
        const std::string executable = ExecutablePath(entry->d_name);
        if (!executable.empty() && matches(executable)) {
            found = 1;
            break;
        }
    }
    return true;
}

}  // namespace

int IsProcessRunning(std::string_view path, int& found) {
    found = 0;
    std::string name;
    for (const char c : FileNameOf(path)) {
        if (c != ' ' && c != '\t' && c != '\n' && c != '"') {
            name += c;
        }
    }
    const std::string wanted = ComparableName(name);
    if (wanted.empty()) {
        const std::unique_ptr<DIR, DirCloser> processes(::opendir("/proc"));
        return processes ? 1 : 0;
    }
    return FindProcess(
               [&](const std::string& executable) {
                   return ComparableName(FileNameOf(executable)) == wanted;
               },
               found)
               ? 1
               : 0;
}

int IsInstalledProgramRunning(const std::filesystem::path& installed, int& found) {
    found = 0;
    if (!installed.is_absolute() || !installed.has_filename()) {
        return 0;
    }
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::weakly_canonical(installed.parent_path(), error);
    if (error) {
        return 0;
    }
    const std::string wanted = ComparableName(installed.filename().string());
    return FindProcess(
               [&](const std::string& executable) {
                   const std::filesystem::path path(executable);
                   return path.parent_path() == folder && ComparableName(path.filename().string()) == wanted;
               },
               found)
               ? 1
               : 0;
}
