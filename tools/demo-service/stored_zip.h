#pragma once

#include <filesystem>
#include <optional>
#include <string>

// A ZIP archive of every regular file below `folder`, stored without compression, entries in sorted
// order with '/' separators, fixed time stamps (so the bytes only depend on the files) and the files'
// rwx permission bits. Symbolic links are not followed. Nullopt (with `error`) when a file cannot be
// read or the archive would need ZIP64.
std::optional<std::string> BuildStoredZip(const std::filesystem::path& folder, std::string& error);
