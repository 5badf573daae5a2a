#include "platform/checked_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace platform {

namespace {

FileStatus FromStat(const struct stat& info) {
    FileStatus status;
    status.regular = S_ISREG(info.st_mode);
    status.folder = S_ISDIR(info.st_mode);
    status.link = S_ISLNK(info.st_mode);
    status.size = static_cast<std::uint64_t>(info.st_size);
    status.owner = info.st_uid;
    status.mode = info.st_mode & 07777;
    status.device = info.st_dev;
    status.inode = info.st_ino;
    return status;
}

bool IsProtectedFolder(const FileStatus& status) {
    return status.folder && IsOwnedByRootOrUs(status) &&
           ((status.mode & (S_IWGRP | S_IWOTH)) == 0 || (status.mode & S_ISVTX) != 0);
}

bool IsProtectedFile(const FileStatus& status) {
    return status.regular && IsOwnedByRootOrUs(status) && (status.mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

UniqueFd OpenForReading(const std::filesystem::path& path, FinalLink final_link) {
    int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    if (final_link == FinalLink::kRefuse) {
        flags |= O_NOFOLLOW;
    }
    return UniqueFd(::open(path.c_str(), flags));
}

std::optional<FileStatus> StatusOf(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        return std::nullopt;
    }
    return FromStat(info);
}

std::optional<FileStatus> StatusOfPath(const std::filesystem::path& path, FinalLink final_link) {
    struct stat info {};
    const int got =
        final_link == FinalLink::kFollow ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info);
    if (got != 0) {
        return std::nullopt;
    }
    return FromStat(info);
}

bool PathExists(const std::filesystem::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

bool MayExecute(const std::filesystem::path& path) {
    return ::access(path.c_str(), X_OK) == 0;
}

bool ReadWholeFile(int fd, std::uint64_t limit, std::string& bytes) {
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) ||
        static_cast<uint64_t>(status.st_size) > limit) {
        return false;
    }
    bytes.resize(static_cast<size_t>(status.st_size));
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (got <= 0) {
            bytes.resize(done);
            return got == 0;
        }
        done += static_cast<size_t>(got);
    }
    return true;
}

bool IsOwnedByRootOrUs(const FileStatus& status) {
    return status.owner == 0 || status.owner == ::geteuid();
}

bool IsProtectedWay(const std::filesystem::path& path, int links_left) {
    std::filesystem::path prefix;
    for (const std::filesystem::path& component : path) {
        prefix /= component;
        const std::optional<FileStatus> status = StatusOfPath(prefix, FinalLink::kRefuse);
        if (!status) {
            return false;
        }
        if (status->link) {
            std::error_code error;
            const std::filesystem::path target = std::filesystem::read_symlink(prefix, error);
            if (error || !IsOwnedByRootOrUs(*status) || links_left == 0 ||
                !IsProtectedWay(prefix.parent_path() / target, links_left - 1)) {
                return false;
            }
        } else if (!IsProtectedFolder(*status) && !IsProtectedFile(*status)) {
            return false;
        }
    }
    return true;
}

bool IsProtectedFromOtherAccounts(const std::filesystem::path& file, int fd, int max_links) {
    const std::optional<FileStatus> opened = StatusOf(fd);
    if (!opened || !IsProtectedFile(*opened)) {
        return false;
    }
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(file, error);
    if (error) {
        return false;
    }
    const std::optional<FileStatus> named = StatusOfPath(absolute, FinalLink::kFollow);
    if (!named || !named->SameFileAs(*opened)) {
        return false;
    }
    return IsProtectedWay(absolute, max_links);
}

}  // namespace platform
