#include "platform/process_list.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string_view>

namespace platform {

namespace {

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

}  // namespace

std::optional<bool> FindProcessExecutable(const std::function<bool(const std::string&)>& matches) {
    const std::unique_ptr<DIR, DirCloser> processes(::opendir("/proc"));
    if (!processes) {
        return std::nullopt;
    }
    while (const dirent* entry = ::readdir(processes.get())) {
        if (!IsProcessId(entry->d_name)) {
            continue;
        }
        const std::string executable = ExecutablePath(entry->d_name);
        if (!executable.empty() && matches(executable)) {
            return true;
        }
    }
    return false;
}

bool CanListProcesses() {
    const std::unique_ptr<DIR, DirCloser> processes(::opendir("/proc"));
    return processes != nullptr;
}

}  // namespace platform
