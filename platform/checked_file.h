#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/unique_fd.h"

// Files the engine reads and judges before it trusts them: opened without blocking, their kind, size,
// owner and mode checked.
namespace platform {

enum class FinalLink {
    kFollow,
    kRefuse,  // a symbolic link as the last component fails the open
};

// Opens `path` for reading without blocking (a FIFO or a device under that name cannot stall the reader)
// and never as a controlling terminal. An invalid descriptor, with errno set, on failure.
UniqueFd OpenForReading(const std::filesystem::path& path, FinalLink final_link = FinalLink::kFollow);

struct FileStatus {
    bool regular = false;
    bool folder = false;
    bool link = false;
    std::uint64_t size = 0;
    std::uint32_t owner = 0;
    std::uint32_t mode = 0;  // permission bits, with setuid, setgid and sticky
    std::uint64_t device = 0;
    std::uint64_t inode = 0;

    bool SameFileAs(const FileStatus& other) const { return device == other.device && inode == other.inode; }
};

// The status of an open file; nullopt when it cannot be read.
std::optional<FileStatus> StatusOf(int fd);

// The status of what `path` names, the last link followed or not; nullopt with errno set when it cannot be
// read.
std::optional<FileStatus> StatusOfPath(const std::filesystem::path& path, FinalLink final_link);

// True when something stands at `path` (links followed).
bool PathExists(const std::filesystem::path& path);

// True when this process may run the file at `path`.
bool MayExecute(const std::filesystem::path& path);

// Reads the whole regular file open as `fd` when it holds at most `limit` bytes. False for anything else,
// a larger file or a read error.
bool ReadWholeFile(int fd, std::uint64_t limit, std::string& bytes);

// True when the owner is root or this process's account.
bool IsOwnedByRootOrUs(const FileStatus& status);

// True when `fd`, opened from `file`, is a regular file that only root and this process's account can
// replace or change: the file and every folder and link on the way to it owned by one of them and not
// writable by others (a sticky folder excepted), at most `max_links` links followed.
bool IsProtectedFromOtherAccounts(const std::filesystem::path& file, int fd, int max_links);

// True when every entry on the way to `path` is protected as IsProtectedFromOtherAccounts asks.
bool IsProtectedWay(const std::filesystem::path& path, int links_left);

}  // namespace platform
