#pragma once

#include <cstdint>
#include <string>

// The four parts of a fixed file version.
struct FileVersion {
    uint32_t major = 0;
    uint32_t minor = 0;
    uint32_t build = 0;
    uint32_t revision = 0;
};

// Files larger than this are not searched for a version record.
inline constexpr uint64_t kMaxVersionedFileBytes = 256ull * 1024 * 1024;

// The file version from the version record of the file at `path` (native path): the first
// VS_VERSIONINFO block whose fixed part carries the signature 0xFEEF04BD, as in the resources of a PE file
// or the record PATCHWELL_EMBED_FILE_VERSION puts into our binaries. 1 / 0 (not a regular file, no
// record, unreadable).
int GetFileVersion(const std::string& path, FileVersion& version);

// The same search over bytes in memory.
int FindFileVersion(const std::string& bytes, FileVersion& version);
