#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

namespace {

constexpr mode_t kFolderMode = 0755;
constexpr mode_t kLockMode = 0600;

bool IsOwnedByUs(const struct stat& info) {
    return info.st_uid == 0 || info.st_uid == ::geteuid();
}

std::string ErrnoText(int error) {
    return std::strerror(error);
}

// Makes `folder` (0755, whatever the umask) when it is missing; its parents as usual.
void MakeFolder(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder.parent_path(), error);
    if (::mkdir(folder.c_str(), kFolderMode) == 0) {
        ::chmod(folder.c_str(), kFolderMode);
    }
}

struct flock WholeFile(short type) {
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = 0;
    range.l_len = 0;
    return range;
}

}  // namespace

InstanceLock::Result InstanceLock::Acquire(const std::filesystem::path& path) {
    failure_.clear();
    const std::filesystem::path folder = path.parent_path();
    const auto refuse = [&](Result result, std::string why) {
        failure_ = std::move(why);
        return result;
    };
    MakeFolder(folder);
    const UniqueFd directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!directory.Valid()) {
        const int error = errno;
        return error == ELOOP || error == ENOTDIR
                   ? refuse(Result::kRefused, "lock folder " + folder.string() + " is not a folder (a link?)")
                   : refuse(Result::kUnavailable, "lock folder " + folder.string() + ": " + ErrnoText(error));
    }
    struct stat folder_info {};
    if (::fstat(directory.Get(), &folder_info) != 0) {
        return refuse(Result::kUnavailable, "lock folder " + folder.string() + ": " + ErrnoText(errno));
    }
    // A folder others may write lets them place the lock file, or a link in its name, before us.
    if (!IsOwnedByUs(folder_info) || (folder_info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return refuse(Result::kRefused,
                      "lock folder " + folder.string() + " is owned or writable by another account");
    }
    const std::string name = path.filename().string();
    UniqueFd file(::openat(directory.Get(), name.c_str(),
                           O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, kLockMode));
    if (!file.Valid()) {
        const int error = errno;
        return error == ELOOP
                   ? refuse(Result::kRefused, "lock file " + path.string() + " is a link")
                   : refuse(Result::kUnavailable, "lock file " + path.string() + ": " + ErrnoText(error));
    }
    struct stat info {};
    if (::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode) || !IsOwnedByUs(info) ||
        info.st_nlink != 1) {
        return refuse(Result::kRefused, "lock file " + path.string() + " is not a plain file of ours");
    }
    // A lock file left readable by others lets them hold a lock on it.
    if ((info.st_mode & 07777) != kLockMode && ::fchmod(file.Get(), kLockMode) != 0) {
        return refuse(Result::kUnavailable, "lock file " + path.string() + ": " + ErrnoText(errno));
    }
    struct flock range = WholeFile(F_WRLCK);
    int locked = 0;
    while ((locked = ::fcntl(file.Get(), F_OFD_SETLK, &range)) != 0 && errno == EINTR) {
    }
    if (locked != 0) {
        const int error = errno;
        return error == EAGAIN || error == EACCES
                   ? Result::kAlreadyRunning
                   : refuse(Result::kUnavailable, "lock file " + path.string() + ": " + ErrnoText(error));
    }
    fd_ = std::move(file);
    return Result::kAcquired;
}

bool IsInstanceLockHeld(const std::filesystem::path& path) {
    const UniqueFd file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
    if (!file.Valid()) {
        return errno != ENOENT;
    }
    struct flock range = WholeFile(F_WRLCK);
    int tested = 0;
    while ((tested = ::fcntl(file.Get(), F_OFD_GETLK, &range)) != 0 && errno == EINTR) {
    }
    return tested != 0 || range.l_type != F_UNLCK;
}

std::filesystem::path InstanceLockFile(const MachineRoot& root, std::string_view name) {
    return root.Run() / (std::string(name) + ".lock");
}

}  // namespace platform
