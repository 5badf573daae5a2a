#include "agent/process_list.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>

#include "platform/process_list.h"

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

// Calls `matches` with the executable path of each process until it returns true; false when the
// process list cannot be read.
template <typename Matches>
bool FindProcess(Matches matches, int& found) {
    const std::optional<bool> matched = platform::FindProcessExecutable(matches);
    found = matched.value_or(false) ? 1 : 0;
    return matched.has_value();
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
        return platform::CanListProcesses() ? 1 : 0;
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
