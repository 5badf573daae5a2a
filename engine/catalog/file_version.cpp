#include "engine/catalog/file_version.h"

#include <cstring>
#include <string_view>

#include "engine/catalog/embedded_version.h"
#include "platform/checked_file.h"

namespace {

// "VS_VERSION_INFO" and its terminator in UTF-16LE.
constexpr char kVersionKey[] = "V\0S\0_\0V\0E\0R\0S\0I\0O\0N\0_\0I\0N\0F\0O\0\0";
// The length is explicit because the zero bytes would otherwise end the view after "V". The 32
// bytes include the literal's own terminator as the last one.
constexpr std::string_view kVersionKeyBytes(kVersionKey, 32);

// Offsets inside the block, from its start.
constexpr size_t kKeyOffset = 6;
// The 6 header bytes and 32 key bytes end at 38; two bytes of padding align the fixed part to 40.
constexpr size_t kFixedOffset = 40;
constexpr size_t kFixedBytes = 52;

// Assembled byte by byte, so neither the host's byte order nor the alignment of `at` matters.
uint32_t Read32(const std::string& bytes, size_t at) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

uint16_t Read16(const std::string& bytes, size_t at) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

}  // namespace

int FindFileVersion(const std::string& bytes, FileVersion& version) {
    const std::string_view all(bytes);
    for (size_t key = all.find(kVersionKeyBytes); key != std::string_view::npos;
         key = all.find(kVersionKeyBytes, key + 1)) {
        // Without room for the header, the subtraction below would wrap around.
        if (key < kKeyOffset) {
            continue;
        }
        const size_t start = key - kKeyOffset;
        // Covers every read below: the block needs 92 bytes from its start.
        if (start + kFixedOffset + kFixedBytes > bytes.size()) {
            continue;
        }
        // The key text alone may be ordinary data, so a mismatch resumes the search one byte
        // further on.
        if (Read16(bytes, start + 2) < kFixedBytes ||
            Read32(bytes, start + kFixedOffset) != kFixedFileInfoSignature) {
            continue;
        }
        const uint32_t ms = Read32(bytes, start + kFixedOffset + 8);
        const uint32_t ls = Read32(bytes, start + kFixedOffset + 12);
        // High half first: ms 0x00010002 and ls 0x00030004 give 1, 2, 3, 4.
        version = FileVersion{ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF};
        return 1;
    }
    return 0;
}

int GetFileVersion(const std::string& path, FileVersion& version) {
    // Non-blocking, so a FIFO or device under that name cannot stall the check.
    const UniqueFd fd = platform::OpenForReading(path);
    if (!fd.Valid()) {
        return 0;
    }
    std::string bytes;
    return platform::ReadWholeFile(fd.Get(), kMaxVersionedFileBytes, bytes) ? FindFileVersion(bytes, version)
                                                                            : 0;
}
