/*
 * Loads one 64 KiB segment either from an image file or from a physical-memory device. Both
 * loaders share a single read loop and differ in the start offset and in whether a short read is
 * accepted.
 */
#include "memory_segment.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace {

constexpr off_t kSegmentAddress = 0xF0000;

// Reads up to the segment's size from `offset`; a short file leaves zeros.
std::optional<Segment> ReadSegment(const std::filesystem::path& path, off_t offset, bool require_whole) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    Segment segment{};
    size_t filled = 0;
    while (filled < segment.size()) {
        // pread may return less than asked, so each pass continues at offset + filled: after
        // 0x1000 bytes from the device the next read starts at 0xF1000.
        const ssize_t count = ::pread(fd, segment.data() + filled, segment.size() - filled,
                                      offset + static_cast<off_t>(filled));
        if (count < 0 && errno == EINTR) {
            continue;
        }
        // A read error ends the loop just as end of file does; only require_whole turns the short
        // count into a failure.
        if (count <= 0) {
            break;
        }
        filled += static_cast<size_t>(count);
    }
    ::close(fd);
    if (require_whole && filled != segment.size()) {
        return std::nullopt;
    }
    return segment;
}

}  // namespace

std::optional<Segment> LoadSegmentImage(const std::filesystem::path& image) {
    return ReadSegment(image, 0, false);
}

std::optional<Segment> LoadSegmentFromMemory(const std::filesystem::path& device) {
    return ReadSegment(device, kSegmentAddress, true);
}
