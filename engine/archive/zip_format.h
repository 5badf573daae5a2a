#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "engine/archive/file_time.h"

// The records of a ZIP file (little-endian, APPNOTE layout) and what an entry's description is made of.

// Results of the entry reader.
inline constexpr int kZipEntryOk = 0;
inline constexpr int kZipEntryReadError = -1;
inline constexpr int kZipEntryBadArgument = -102;
inline constexpr int kZipEntryBadArchive = -103;
inline constexpr int kZipEntryNoMemory = -104;
inline constexpr int kZipEntryCrcMismatch = -105;
inline constexpr int kZipEntryBadPassword = -106;

// Windows attribute bits of an entry description.
inline constexpr std::uint32_t kAttributeReadOnly = 0x01;
inline constexpr std::uint32_t kAttributeHidden = 0x02;
inline constexpr std::uint32_t kAttributeSystem = 0x04;
inline constexpr std::uint32_t kAttributeDirectory = 0x10;
inline constexpr std::uint32_t kAttributeArchive = 0x20;

// General-purpose flag bits.
inline constexpr std::uint16_t kZipFlagEncrypted = 0x0001;
inline constexpr std::uint16_t kZipFlagDataDescriptor = 0x0008;

inline constexpr std::uint16_t kZipMethodStored = 0;
inline constexpr std::uint16_t kZipMethodDeflated = 8;

struct ZipEndRecord {
    std::uint64_t position = 0;  // of the record in the file
    std::uint16_t entries = 0;
    std::uint32_t directorySize = 0;
    std::uint32_t directoryOffset = 0;
    std::uint64_t prefixBytes = 0;  // bytes in front of the archive proper, added to every offset
};

// Searches the last 65,535 bytes backwards for the end-of-central-directory record and checks it: one
// disk, equal entry counts, the record after the directory, no ZIP64 locator in front of it. nullopt when
// there is no such record.
std::optional<ZipEndRecord> FindZipEndRecord(int fd, std::uint64_t file_size);

struct ZipCentralRecord {
    std::uint16_t versionMadeBy = 0;
    std::uint16_t versionNeeded = 0;
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint16_t dosTime = 0;
    std::uint16_t dosDate = 0;
    std::uint32_t crc = 0;
    std::uint32_t compressedSize = 0;
    std::uint32_t uncompressedSize = 0;
    std::uint16_t nameLength = 0;
    std::uint16_t extraLength = 0;
    std::uint16_t commentLength = 0;
    std::uint16_t diskNumber = 0;
    std::uint16_t internalAttributes = 0;
    std::uint32_t externalAttributes = 0;
    std::uint32_t localHeaderOffset = 0;
    std::string name;        // as stored, up to its first NUL
    std::uint64_t next = 0;  // position of the record that follows
};

// kZipEntryOk, kZipEntryBadArchive (wrong signature) or kZipEntryReadError.
int ReadZipCentralRecord(int fd, std::uint64_t position, ZipCentralRecord& record);

// True when a size or offset holds the ZIP64 marker 0xFFFFFFFF.
bool HasZip64Marker(const ZipCentralRecord& record);

struct ZipLocalHeader {
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint32_t crc = 0;
    std::uint32_t compressedSize = 0;
    std::uint32_t uncompressedSize = 0;
    std::uint16_t nameLength = 0;
    std::uint16_t extraLength = 0;
};

inline constexpr std::uint64_t kZipLocalHeaderSize = 30;

// False on a read error or a wrong signature.
bool ReadZipLocalHeader(int fd, std::uint64_t position, ZipLocalHeader& header);

// Windows attribute bits from the host (high byte of version-made-by) and the external attributes.
std::uint32_t ZipEntryAttributes(std::uint16_t version_made_by, std::uint32_t external_attributes);

// Permission bits for the created file: a Unix mode's rwx bits for owner, group and others (never setuid,
// setgid or sticky), else 0666 or 0444 for a read-only entry.
std::uint32_t ZipEntryPermissions(std::uint16_t version_made_by, std::uint32_t external_attributes,
                                  std::uint32_t attributes);

struct ZipEntryTimes {
    FileTime access = 0;
    FileTime creation = 0;
    FileTime write = 0;
};

// Applies the first extended-timestamp block ("UT") of a local extra field: write, access and creation
// times in the order its flags name them.
void ApplyExtendedTimestamp(std::span<const std::uint8_t> extra, ZipEntryTimes& times);
