#include "platform/contained_folder.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/file_modes.h"

namespace platform {

std::optional<ContainedFolder> ContainedFolder::Open(std::string_view path, int& error) {
    const std::string folder(path.empty() ? std::string_view(".") : path);
    if (const int made = CreateFolderPath(folder); made != 0) {
        error = made;
        return std::nullopt;
    }
    UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.Valid()) {
        error = errno;
        return std::nullopt;
    }
    return ContainedFolder(std::move(fd));
}

UniqueFd ContainedFolder::OpenLevels(std::span<const std::string> levels, int& error) const {
    UniqueFd current(::fcntl(fd_.Get(), F_DUPFD_CLOEXEC, 0));
    if (!current.Valid()) {
        error = errno;
        return current;
    }
    for (const std::string& level : levels) {
        if (const int made = MakeFolderAt(current.Get(), level.c_str()); made != 0) {
            error = made;
            return UniqueFd();
        }
        UniqueFd next(
            ::openat(current.Get(), level.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.Valid()) {
            error = errno;
            return UniqueFd();
        }
        current = std::move(next);
    }
    return current;
}

int ContainedFolder::CreateFolders(std::span<const std::string> levels) const {
    int error = 0;
    return OpenLevels(levels, error).Valid() ? 0 : error;
}

UniqueFd ContainedFolder::CreateFile(std::span<const std::string> parts, std::uint32_t mode,
                                     Existing existing, int& error) const {
    if (parts.empty()) {
        error = EINVAL;
        return UniqueFd();
    }
    const UniqueFd parent = OpenLevels(parts.first(parts.size() - 1), error);
    if (!parent.Valid()) {
        return UniqueFd();
    }
    const char* leaf = parts.back().c_str();
    struct stat info {};
    if (::fstatat(parent.Get(), leaf, &info, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!S_ISREG(info.st_mode)) {
            error = S_ISDIR(info.st_mode) ? EISDIR : EEXIST;
            return UniqueFd();
        }
        if (existing == Existing::kRefuseReadOnly && (info.st_mode & S_IWUSR) == 0) {
            error = EACCES;
            return UniqueFd();
        }
        if (::unlinkat(parent.Get(), leaf, 0) != 0) {
            error = errno;
            return UniqueFd();
        }
    }
    // The entry's bits without write for group and others, whatever the umask.
    const mode_t exact = static_cast<mode_t>(mode & 0755);
    UniqueFd file(::openat(parent.Get(), leaf, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, exact));
    if (!file.Valid()) {
        error = errno;
        return UniqueFd();
    }
    if (::fchmod(file.Get(), exact) != 0) {
        error = errno;
        ::unlinkat(parent.Get(), leaf, 0);
        return UniqueFd();
    }
    return file;
}

}  // namespace platform
