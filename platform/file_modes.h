#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <system_error>

// The modes of the folders and files the product creates, set explicitly so that they do not depend on
// the umask of whoever started the program.
namespace platform {

inline constexpr mode_t kFolderMode = 0755;
inline constexpr mode_t kFileMode = 0644;
inline constexpr mode_t kPrivateFileMode = 0600;  // secrets and locks

// Makes the folder `name` under the open folder `parent` (AT_FDCWD: relative to the working folder or an
// absolute path) with exactly kFolderMode. 0 when it was made or is already a folder (which keeps its
// mode), else the error number.
int MakeFolderAt(int parent, const char* name);

// Makes the folder `path` and its missing parents as MakeFolderAt does, testing each level first, so an
// existing folder needs no write permission on its parent. 0 when the folder exists afterwards, ENOTDIR when
// something else stands at a level, else the error number of the creation that failed.
int CreateFolderPath(std::string path);

// Makes `path` and its missing parents as MakeFolderAt does.
std::error_code CreateFolders(const std::filesystem::path& path);

}  // namespace platform
