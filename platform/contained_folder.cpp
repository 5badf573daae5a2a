#include "platform/contained_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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

std::optional<ContainedFolder> ContainedFolder::OpenExisting(const std::filesystem::path& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.Valid()) {
        return std::nullopt;
    }
    return ContainedFolder(std::move(fd));
}

std::optional<ContainedFolder> ContainedFolder::OpenPrivate(const std::filesystem::path& path,
                                                            std::string& refusal) {
    constexpr mode_t kPrivateMode = 0700;
    if (::mkdir(path.c_str(), kPrivateMode) != 0 && errno != EEXIST) {
        refusal = std::strerror(errno);
        return std::nullopt;
    }
    // Opened without following a link, then checked and narrowed through the descriptor itself.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.Valid()) {
        refusal = errno == ELOOP || errno == ENOTDIR ? "not a folder" : std::strerror(errno);
        return std::nullopt;
    }
    struct stat status {};
    bool usable = ::fstat(fd.Get(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::geteuid();
    if (usable && (status.st_mode & 07777) != kPrivateMode) {
        usable = ::fchmod(fd.Get(), kPrivateMode) == 0;
    }
    if (!usable) {
        refusal = "not a private folder of this account";
        return std::nullopt;
    }
    return ContainedFolder(std::move(fd));
}

std::vector<std::string> ContainedFolder::EntryNames() const {
    std::vector<std::string> names;
    const int listing = ::fcntl(fd_.Get(), F_DUPFD_CLOEXEC, 0);
    DIR* entries = listing >= 0 ? ::fdopendir(listing) : nullptr;
    if (entries == nullptr) {
        if (listing >= 0) {
            ::close(listing);
        }
        return names;
    }
    while (const dirent* entry = ::readdir(entries)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            names.emplace_back(entry->d_name);
        }
    }
    ::closedir(entries);
    return names;
}

bool ContainedFolder::RemoveUnheldFile(const std::string& name) const {
    const UniqueFd file(
        ::openat(fd_.Get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat opened {};
    if (!file.Valid() || ::fstat(file.Get(), &opened) != 0 || !S_ISREG(opened.st_mode) ||
        opened.st_uid != ::geteuid() || ::flock(file.Get(), LOCK_EX | LOCK_NB) != 0) {
        return false;
    }
    // Still the same file under that name, then gone while the lock is held.
    struct stat named {};
    if (::fstatat(fd_.Get(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        named.st_dev != opened.st_dev || named.st_ino != opened.st_ino) {
        return false;
    }
    return ::unlinkat(fd_.Get(), name.c_str(), 0) == 0;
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
