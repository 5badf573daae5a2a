#include "platform/file_content.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

UniqueFd OpenForWriting(const std::filesystem::path& path, bool start_anew, std::uint32_t mode) {
    int flags = O_WRONLY | O_CLOEXEC | O_NOFOLLOW;
    if (start_anew) {
        flags |= O_CREAT | O_TRUNC;
    }
    return UniqueFd(::open(path.c_str(), flags, static_cast<mode_t>(mode)));
}

int SetMode(int fd, std::uint32_t mode) {
    return ::fchmod(fd, static_cast<mode_t>(mode)) == 0 ? 0 : errno;
}

int Truncate(int fd, std::uint64_t size) {
    return ::ftruncate(fd, static_cast<off_t>(size)) == 0 ? 0 : errno;
}

bool ReadAt(int fd, std::uint64_t offset, void* buffer, std::size_t size) {
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    while (size > 0) {
        const ssize_t got = ::pread(fd, bytes, size, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        bytes += got;
        size -= static_cast<std::size_t>(got);
        offset += static_cast<std::uint64_t>(got);
    }
    return true;
}

long ReadUpTo(int fd, void* buffer, std::size_t size, int& error) {
    auto* out = static_cast<char*>(buffer);
    std::size_t total = 0;
    while (total < size) {
        const ssize_t got = ::read(fd, out + total, size - total);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            error = errno;
            return -1;
        }
        if (got == 0) {
            break;
        }
        total += static_cast<std::size_t>(got);
    }
    return static_cast<long>(total);
}

int WriteAll(int fd, const void* bytes, std::size_t size) {
    const auto* in = static_cast<const char*>(bytes);
    while (size > 0) {
        const ssize_t written = ::write(fd, in, size);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return written < 0 ? errno : ENOSPC;
        }
        in += written;
        size -= static_cast<std::size_t>(written);
    }
    return 0;
}

int WriteAllAt(int fd, std::uint64_t offset, const void* bytes, std::size_t size) {
    const auto* in = static_cast<const char*>(bytes);
    while (size > 0) {
        const ssize_t written = ::pwrite(fd, in, size, static_cast<off_t>(offset));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return written < 0 ? errno : ENOSPC;
        }
        in += written;
        size -= static_cast<std::size_t>(written);
        offset += static_cast<std::uint64_t>(written);
    }
    return 0;
}

std::int64_t Seek(int fd, std::int64_t offset, SeekFrom from) {
    const int whence = from == SeekFrom::kStart ? SEEK_SET : from == SeekFrom::kCurrent ? SEEK_CUR : SEEK_END;
    return ::lseek(fd, static_cast<off_t>(offset), whence);
}

void SetFileTimes(int fd, std::optional<timespec> access, std::optional<timespec> write) {
    timespec times[2] = {};
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_nsec = UTIME_OMIT;
    if (access) {
        times[0] = *access;
    }
    if (write) {
        times[1] = *write;
    }
    ::futimens(fd, times);
}

void DropWritePermission(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) == 0) {
        ::fchmod(fd, info.st_mode & 0555);
    }
}

int AddOwnerExecute(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || ::fchmod(fd, (info.st_mode & 07777) | S_IXUSR) != 0) {
        return errno;
    }
    return 0;
}

}  // namespace platform
