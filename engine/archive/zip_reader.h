#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/archive/file_time.h"
#include "engine/archive/unpack_options.h"
#include "engine/archive/zip_result.h"

// Reads ZIP files from disk and unpacks their entries below a base folder.

inline constexpr int kZipHandleForReading = 1;

class ZipReader;

// What OpenZip returns. Every operation checks the kind first (kZipWrongHandleKind otherwise).
struct ZipHandle {
    ZipHandle();
    ZipHandle(const ZipHandle&) = delete;
    ZipHandle& operator=(const ZipHandle&) = delete;
    ~ZipHandle();

    int kind = kZipHandleForReading;
    std::unique_ptr<ZipReader> reader;
};

// What GetZipItem fills.
struct ZipEntryDescription {
    int index = 0;                 // the entry's index; for index -1 the number of entries
    std::string name;              // UTF-8, cleaned so that it stays below the base folder
    std::uint32_t attributes = 0;  // Windows attribute bits (zip_format.h)
    FileTime accessTime = 0;
    FileTime creationTime = 0;
    FileTime writeTime = 0;
    std::uint32_t compressedSize = 0;
    std::uint32_t uncompressedSize = 0;
    std::uint32_t permissions = 0;  // rwx bits the extracted file gets
};

// Opens the archive; nullptr on failure. Either way the result goes to ZipLastResult().
std::unique_ptr<ZipHandle> OpenZip(const std::string& path, const UnpackOptions& options = {});

// Sets the folder entries are unpacked into (until then the current directory). Returns kZipOk, or
// kZipBadArguments for an empty folder.
ZipResult SetUnzipBaseDir(ZipHandle* handle, std::string_view folder);

// Describes entry `index` (0 based); index -1 gives the number of entries in `description.index`.
ZipResult GetZipItem(ZipHandle* handle, int index, ZipEntryDescription& description);

// Unpacks entry `index` below the base folder under `name` (normally the name GetZipItem gave).
ZipResult UnzipItem(ZipHandle* handle, int index, std::string_view name);

// The sum of the uncompressed sizes the central directory declares.
ZipResult GetZipDeclaredSize(ZipHandle* handle, std::uint64_t& total);

// Closes the open entry and the archive file and frees the reader's state. Returns kZipOk.
ZipResult CloseZipArchive(ZipHandle* handle);

// Frees the handle with its reader and output buffer.
void FreeZipHandle(std::unique_ptr<ZipHandle> handle);
