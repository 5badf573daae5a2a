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

int CreateFolderPath(std::string path) {
    if (path.empty()) {
        return ENOENT;
    }
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
        return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
    }
    const std::size_t cut = path.rfind('/');
    if (cut != std::string::npos && cut > 0) {
        if (const int parent = CreateFolderPath(path.substr(0, cut)); parent != 0) {
            return parent;
        }
    }
    return MakeFolderAt(AT_FDCWD, path.c_str());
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
