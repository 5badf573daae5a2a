#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>

#include "platform/unique_fd.h"

// Reading and writing the bytes of an open file, and the times and permissions the writers set on it.
namespace platform {

// Opens `path` for writing, never through a symbolic link as its last component. `start_anew` creates the
// file (with `mode`, less the umask) or empties it; otherwise it must exist. Invalid, with errno set, on
// failure.
UniqueFd OpenForWriting(const std::filesystem::path& path, bool start_anew, std::uint32_t mode);

// Sets exactly the permission bits `mode`. 0 or the error number.
int SetMode(int fd, std::uint32_t mode);

// Cuts or extends the file to `size` bytes. 0 or the error number.
int Truncate(int fd, std::uint64_t size);

// Reads exactly `size` bytes at `offset`; false on an error or an early end of file.
bool ReadAt(int fd, std::uint64_t offset, void* buffer, std::size_t size);

// Reads up to `size` bytes from the current position, stopping early only at the end of the file. The
// count read, or -1 with `error` set.
long ReadUpTo(int fd, void* buffer, std::size_t size, int& error);

// Writes all `size` bytes at the current position. 0, or the error number (ENOSPC when nothing more was
// taken).
int WriteAll(int fd, const void* bytes, std::size_t size);

// Writes all `size` bytes at `offset`. 0, or the error number (ENOSPC when nothing more was taken).
int WriteAllAt(int fd, std::uint64_t offset, const void* bytes, std::size_t size);

enum class SeekFrom { kStart, kCurrent, kEnd };

// Moves the position; the new position, or -1.
std::int64_t Seek(int fd, std::int64_t offset, SeekFrom from);

// Sets the access and write times; a time not given is left as it is. Best effort.
void SetFileTimes(int fd, std::optional<timespec> access, std::optional<timespec> write);

// Takes the write permission away from everyone. Best effort.
void DropWritePermission(int fd);

// Gives the owner execute permission. 0 or the error number.
int AddOwnerExecute(int fd);

}  // namespace platform
