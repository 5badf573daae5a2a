/*
 * Builds an uncompressed ZIP archive of a folder tree in one string. The first pass reads each
 * regular file whole into an Entry, and after sorting, the second writes the local headers with
 * names and data, noting each offset. The central directory repeats the shared header fields with
 * mode and offset added, and the end record closes the archive. Sizes and offsets have 32 bits and
 * the entry count 16, so anything larger is refused.
 */
#include "stored_zip.h"

#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <limits>
#include <vector>

namespace {

constexpr uint16_t kVersionNeeded = 20;
// The 3 in the high byte means Unix, which tells readers to take the mode from the upper half of
// the external attributes.
constexpr uint16_t kVersionMadeByUnix = (3 << 8) | 20;
constexpr uint16_t kUtf8NameFlag = 0x0800;
// DOS years count from 1980, so 29 is 2009; in the time below, seconds count in twos, so 1 is :02.
constexpr uint16_t kDosDate = (29 << 9) | (3 << 5) | 7;  // 2009-03-07
constexpr uint16_t kDosTime = (9 << 11) | (5 << 5) | 1;  // 09:05:02

void Put16(std::string& out, uint16_t value) {
    out += static_cast<char>(value & 0xff);
    out += static_cast<char>(value >> 8);
}

// Low byte first, as ZIP requires: 0x04034b50 comes out as 50 4b 03 04, which starts with "PK".
void Put32(std::string& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        out += static_cast<char>((value >> shift) & 0xff);
    }
}

struct Entry {
    std::string name;
    std::string data;
    uint32_t mode = 0;
    uint32_t crc = 0;
    uint32_t offset = 0;
};

bool IsAscii(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The run of fields that local and central headers share, in the same order; a change here alters
// both.
void PutFileHeaderFields(std::string& out, const Entry& entry) {
    Put16(out, kVersionNeeded);
    Put16(out, IsAscii(entry.name) ? 0 : kUtf8NameFlag);
    Put16(out, 0);  // stored
    Put16(out, kDosTime);
    Put16(out, kDosDate);
    Put32(out, entry.crc);
    Put32(out, static_cast<uint32_t>(entry.data.size()));
    Put32(out, static_cast<uint32_t>(entry.data.size()));
    Put16(out, static_cast<uint16_t>(entry.name.size()));
    Put16(out, 0);  // extra field
}

}  // namespace

std::optional<std::string> BuildStoredZip(const std::filesystem::path& folder, std::string& error) {
    constexpr uint64_t kLimit = std::numeric_limits<uint32_t>::max();
    std::vector<Entry> entries;
    std::error_code walk_error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, walk_error);
         !walk_error && it != std::filesystem::recursive_directory_iterator(); it.increment(walk_error)) {
        // is_regular_file follows links, so they are ruled out first.
        if (it->is_symlink() || !it->is_regular_file()) {
            continue;
        }
        Entry entry;
        entry.name = it->path().lexically_relative(folder).generic_string();
        std::ifstream in(it->path(), std::ios::binary);
        entry.data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (!in && !in.eof()) {
            error = "cannot read " + it->path().string();
            return std::nullopt;
        }
        struct stat info {};
        if (stat(it->path().c_str(), &info) != 0) {
            error = "cannot read " + it->path().string();
            return std::nullopt;
        }
        entry.mode = S_IFREG | (info.st_mode & 0777);
        // The cast can only cut a size that the limit check below refuses.
        entry.crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(entry.data.data()),
                                                static_cast<uInt>(entry.data.size())));
        entries.push_back(std::move(entry));
    }
    if (walk_error) {
        error = "cannot list " + folder.string() + ": " + walk_error.message();
        return std::nullopt;
    }
    // Folder listing order is not fixed; sorting makes equal trees give equal bytes.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    if (entries.size() > 0xffff) {
        error = "too many files in " + folder.string();
        return std::nullopt;
    }

    std::string zip;
    for (Entry& entry : entries) {
        // 30 is the fixed part of a local header. Checking before appending keeps every offset
        // within 32 bits.
        if (zip.size() + entry.data.size() + entry.name.size() + 30 > kLimit || entry.name.size() > 0xffff) {
            error = folder.string() + " is too large for a ZIP archive without ZIP64";
            return std::nullopt;
        }
        entry.offset = static_cast<uint32_t>(zip.size());
        Put32(zip, 0x04034b50);
        PutFileHeaderFields(zip, entry);
        zip += entry.name;
        zip += entry.data;
    }
    size_t directory_offset = zip.size();
    for (const Entry& entry : entries) {
        Put32(zip, 0x02014b50);
        Put16(zip, kVersionMadeByUnix);
        PutFileHeaderFields(zip, entry);
        Put16(zip, 0);  // comment
        Put16(zip, 0);  // disk
        Put16(zip, 0);  // internal attributes
        // For mode 0100644, which is 0x81A4, this writes 0x81A40000.
        Put32(zip, entry.mode << 16);
        Put32(zip, entry.offset);
        zip += entry.name;
    }
    // The directory adds 46 bytes and the name for each entry, which the loop's check did not
    // count.
    if (zip.size() > kLimit) {
        error = folder.string() + " is too large for a ZIP archive without ZIP64";
        return std::nullopt;
    }
    // Taken before the end record is appended, which is not part of the directory's size.
    size_t directory_size = zip.size() - directory_offset;
    Put32(zip, 0x06054b50);
    Put16(zip, 0);
    Put16(zip, 0);
    Put16(zip, static_cast<uint16_t>(entries.size()));
    Put16(zip, static_cast<uint16_t>(entries.size()));
    Put32(zip, static_cast<uint32_t>(directory_size));
    Put32(zip, static_cast<uint32_t>(directory_offset));
    Put16(zip, 0);
    return zip;
}
