#include "engine/archive/zip_format.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/file_content.h"

namespace {

constexpr std::uint32_t kEndSignature = 0x06054B50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064B50;
constexpr std::uint32_t kCentralSignature = 0x02014B50;
constexpr std::uint32_t kLocalSignature = 0x04034B50;
constexpr std::size_t kEndRecordSize = 22;
constexpr std::size_t kCentralRecordSize = 46;
// A comment of variable length may follow the end record, so its signature has to be searched for,
// here within the last 65,535 bytes.
constexpr std::uint64_t kEndSearchLimit = 0xFFFF;
constexpr std::uint64_t kEndSearchStep = 1024;
constexpr std::uint16_t kExtendedTimestampTag = 0x5455;

// Assembling the value byte by byte works at any alignment and on any byte order.
std::uint16_t Le16(const std::uint8_t* bytes) {
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

std::uint32_t Le32(const std::uint8_t* bytes) {
    // Widened before shifting, because a top byte of 0x80 or more shifted by 24 would not fit a
    // signed int.
    return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
           (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
}

bool IsDosHost(std::uint16_t version_made_by) {
    // The high byte names the host system: 0x0014 has host 0 and counts as DOS, 0x0314 has host 3
    // (Unix) and does not.
    const int host = version_made_by >> 8;
    return host == 0 || host == 7 || host == 11 || host == 14;
}

// Position of the end record's signature, searched backwards in steps of 1,024 bytes with reads of 1,028.
std::optional<std::uint64_t> FindEndSignature(int fd, std::uint64_t file_size) {
    const std::uint64_t max_back = std::min(kEndSearchLimit, file_size);
    std::array<std::uint8_t, kEndSearchStep + 4> buffer{};
    std::uint64_t back = 4;
    while (back < max_back) {
        back = back + kEndSearchStep > max_back ? max_back : back + kEndSearchStep;
        const std::uint64_t position = file_size - back;
        const std::size_t size =
            static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), file_size - position));
        if (!platform::ReadAt(fd, position, buffer.data(), size)) {
            return std::nullopt;
        }
        for (std::size_t i = size - 3; i-- > 0;) {
            if (Le32(&buffer[i]) == kEndSignature) {
                return position + i;
            }
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<ZipEndRecord> FindZipEndRecord(int fd, std::uint64_t file_size) {
    const std::optional<std::uint64_t> position = FindEndSignature(fd, file_size);
    if (!position) {
        return std::nullopt;
    }
    std::array<std::uint8_t, kEndRecordSize> bytes{};
    if (!platform::ReadAt(fd, *position, bytes.data(), bytes.size())) {
        return std::nullopt;
    }
    ZipEndRecord record;
    record.position = *position;
    const std::uint16_t this_disk = Le16(&bytes[4]);
    const std::uint16_t directory_disk = Le16(&bytes[6]);
    const std::uint16_t disk_entries = Le16(&bytes[8]);
    record.entries = Le16(&bytes[10]);
    record.directorySize = Le32(&bytes[12]);
    record.directoryOffset = Le32(&bytes[16]);
    if (this_disk != 0 || directory_disk != 0 || disk_entries != record.entries) {
        return std::nullopt;
    }
    const std::uint64_t directory_end =
        static_cast<std::uint64_t>(record.directoryOffset) + static_cast<std::uint64_t>(record.directorySize);
    if (record.position < directory_end) {
        return std::nullopt;
    }
    // A ZIP64 archive keeps its real numbers in records this reader does not read.
    std::array<std::uint8_t, 4> locator{};
    if (record.position >= 20 && platform::ReadAt(fd, record.position - 20, locator.data(), locator.size()) &&
        Le32(locator.data()) == kZip64LocatorSignature) {
        return std::nullopt;
    }
    record.prefixBytes = record.position - directory_end;
    return record;
}

int ReadZipCentralRecord(int fd, std::uint64_t position, ZipCentralRecord& record) {
    std::array<std::uint8_t, kCentralRecordSize> bytes{};
    if (!platform::ReadAt(fd, position, bytes.data(), bytes.size())) {
        return kZipEntryReadError;
    }
    if (Le32(bytes.data()) != kCentralSignature) {
        return kZipEntryBadArchive;
    }
    record.versionMadeBy = Le16(&bytes[4]);
    record.versionNeeded = Le16(&bytes[6]);
    record.flags = Le16(&bytes[8]);
    record.method = Le16(&bytes[10]);
    record.dosTime = Le16(&bytes[12]);
    record.dosDate = Le16(&bytes[14]);
    record.crc = Le32(&bytes[16]);
    record.compressedSize = Le32(&bytes[20]);
    record.uncompressedSize = Le32(&bytes[24]);
    record.nameLength = Le16(&bytes[28]);
    record.extraLength = Le16(&bytes[30]);
    record.commentLength = Le16(&bytes[32]);
    record.diskNumber = Le16(&bytes[34]);
    record.internalAttributes = Le16(&bytes[36]);
    record.externalAttributes = Le32(&bytes[38]);
    record.localHeaderOffset = Le32(&bytes[42]);
    record.name.assign(record.nameLength, '\0');
    if (record.nameLength > 0 &&
        !platform::ReadAt(fd, position + kCentralRecordSize, record.name.data(), record.nameLength)) {
        return kZipEntryReadError;
    }
    record.name.resize(std::strlen(record.name.c_str()));
    record.next =
        position + kCentralRecordSize + record.nameLength + record.extraLength + record.commentLength;
    return kZipEntryOk;
}

// In ZIP, a field of all ones says that the real value is in a ZIP64 extra field.
bool HasZip64Marker(const ZipCentralRecord& record) {
    return record.compressedSize == 0xFFFFFFFF || record.uncompressedSize == 0xFFFFFFFF ||
           record.localHeaderOffset == 0xFFFFFFFF;
}

bool ReadZipLocalHeader(int fd, std::uint64_t position, ZipLocalHeader& header) {
    std::array<std::uint8_t, kZipLocalHeaderSize> bytes{};
    if (!platform::ReadAt(fd, position, bytes.data(), bytes.size()) ||
        Le32(bytes.data()) != kLocalSignature) {
        return false;
    }
    header.flags = Le16(&bytes[6]);
    header.method = Le16(&bytes[8]);
    header.crc = Le32(&bytes[14]);
    header.compressedSize = Le32(&bytes[18]);
    header.uncompressedSize = Le32(&bytes[22]);
    header.nameLength = Le16(&bytes[26]);
    header.extraLength = Le16(&bytes[28]);
    return true;
}

std::uint32_t ZipEntryAttributes(std::uint16_t version_made_by, std::uint32_t external_attributes) {
    if (IsDosHost(version_made_by)) {
        return external_attributes & (kAttributeReadOnly | kAttributeHidden | kAttributeSystem |
                                      kAttributeDirectory | kAttributeArchive);
    }
    std::uint32_t attributes = kAttributeArchive;
    // For other hosts the Unix mode sits in the upper 16 bits: this is the directory bit 040000,
    // and the next test looks at the owner's write bit 0200. Mode 040755 gives archive and
    // directory, mode 0100444 archive and read-only.
    if ((external_attributes & 0x40000000) != 0) {
        attributes |= kAttributeDirectory;
    }
    if ((external_attributes & 0x00800000) == 0) {
        attributes |= kAttributeReadOnly;
    }
    return attributes;
}

std::uint32_t ZipEntryPermissions(std::uint16_t version_made_by, std::uint32_t external_attributes,
                                  std::uint32_t attributes) {
    const std::uint32_t unix_mode = external_attributes >> 16;
    if (!IsDosHost(version_made_by) && unix_mode != 0) {
        return unix_mode & 0777;
    }
    return (attributes & kAttributeReadOnly) != 0 ? 0444 : 0666;
}

void ApplyExtendedTimestamp(std::span<const std::uint8_t> extra, ZipEntryTimes& times) {
    std::size_t position = 0;
    // Extra fields follow one another, each with a two-byte tag and a two-byte length before its
    // data. The subtraction cannot wrap because the loop is left once `position` passes the end.
    while (extra.size() - position >= 4) {
        const std::uint16_t tag = Le16(&extra[position]);
        const std::size_t size = extra[position + 2];  // the low byte of the length
        const std::size_t data = position + 4;
        if (tag == kExtendedTimestampTag) {
            // Clamped to the buffer, so a length reaching past the extra data is cut short.
            const std::size_t end = std::min(extra.size(), data + size);
            if (data >= end) {
                return;
            }
            const std::uint8_t flags = extra[data];
            // The times present are packed without gaps in the order of `targets`. With flags 5,
            // the write time is at data + 1 and the creation time at data + 5.
            std::size_t field = data + 1;
            FileTime* const targets[] = {&times.write, &times.access, &times.creation};
            for (int bit = 0; bit < 3; ++bit) {
                if ((flags & (1u << bit)) == 0) {
                    continue;
                }
                // A flagged time may be absent, as central directory records commonly hold just
                // the write time. Times already set are kept.
                if (end - field < 4) {
                    return;
                }
                *targets[bit] = UnixTimeToFileTime(Le32(&extra[field]));
                field += 4;
            }
            return;
        }
        position = data + size;
        if (position > extra.size()) {
            return;
        }
    }
}
