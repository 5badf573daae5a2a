#include "platform/file_modes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

int MakeFolderAt(int parent, const char* name) {
    if (::mkdirat(parent, name, kFolderMode) != 0) {
        const int error = errno;
        struct stat info {};
        if (error == EEXIST && ::fstatat(parent, name, &info, 0) == 0) {
            return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
        }
        return error;
    }
    // The umask took bits away; give them back through the folder just made, never through a link.
    const int folder = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) {
        return errno;
    }
    const int error = ::fchmod(folder, kFolderMode) == 0 ? 0 : errno;
    ::close(folder);
    return error;
}

std::error_code CreateFolders(const std::filesystem::path& path) {
    std::filesystem::path level;
    for (const std::filesystem::path& part : path) {
        level /= part;
        if (part.empty() || part == "/" || part == "." || part == "..") {
            continue;
        }
        if (const int error = MakeFolderAt(AT_FDCWD, level.c_str()); error != 0) {
            return std::error_code(error, std::generic_category());
        }
    }
    return {};
}

}  // namespace platform
