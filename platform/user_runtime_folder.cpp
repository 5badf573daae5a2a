#include "platform/user_runtime_folder.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace platform {

std::optional<std::filesystem::path> CheckedUserRuntimeFolder(const char* value, uid_t user,
                                                              std::string& error) {
    namespace fs = std::filesystem;
    if (value == nullptr || *value == '\0') {
        error = "XDG_RUNTIME_DIR is not set";
        return std::nullopt;
    }
    const fs::path folder = fs::path(value).lexically_normal();
    const std::string named = "XDG_RUNTIME_DIR " + std::string(value);
    if (!folder.is_absolute()) {
        error = named + " is not an absolute path";
        return std::nullopt;
    }
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0) {
        error = named + ": " + std::strerror(errno);
        return std::nullopt;
    }
    std::error_code code;
    const fs::path resolved = fs::canonical(folder, code);
    // The trailing separator lexically_normal keeps is not a link.
    const fs::path plain = folder.has_filename() ? folder : folder.parent_path();
    if (!S_ISDIR(info.st_mode) || code || resolved != plain) {
        error = named + " is not a folder or goes through a symbolic link";
        return std::nullopt;
    }
    if (info.st_uid != user) {
        error = named + " is not owned by this user";
        return std::nullopt;
    }
    if ((info.st_mode & 07777) != 0700) {
        error = named + " is not private to this user (mode 0700)";
        return std::nullopt;
    }
    return plain;
}

}  // namespace platform
