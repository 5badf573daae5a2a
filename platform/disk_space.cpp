/*
 * Measures free space with statvfs, climbing from a missing path to its nearest existing parent.
 * The source in use is one process-wide atomic pointer, null meaning the statvfs default. Scoped
 * replacements must end in reverse order of creation, since each puts back the pointer it found.
 */
#include "platform/disk_space.h"

#include <sys/statvfs.h>

#include <atomic>
#include <cerrno>
#include <limits>

namespace platform {

namespace {

const StatvfsDiskSpace& DefaultDiskSpace() {
    static const StatvfsDiskSpace source;
    return source;
}

std::atomic<const DiskSpace*>& CurrentSlot() {
    static std::atomic<const DiskSpace*> slot{nullptr};
    return slot;
}

}  // namespace

std::optional<std::uint64_t> StatvfsDiskSpace::AvailableBytes(const std::filesystem::path& path) const {
    std::filesystem::path probe = path.empty() ? std::filesystem::path(".") : path;
    for (;;) {
        struct statvfs info {};
        if (::statvfs(probe.c_str(), &info) == 0) {
            const std::uint64_t blocks = info.f_bavail;
            const std::uint64_t size = info.f_frsize != 0 ? info.f_frsize : info.f_bsize;
            // A product beyond 64 bits is reported as the largest value instead of wrapping to a
            // small one.
            if (size != 0 && blocks > std::numeric_limits<std::uint64_t>::max() / size) {
                return std::numeric_limits<std::uint64_t>::max();
            }
            return blocks * size;
        }
        if (errno != ENOENT && errno != ENOTDIR) {
            return std::nullopt;
        }
        std::filesystem::path parent = probe.parent_path();
        // A relative path runs out of parents: "data/new" is tried, then "data", then ".".
        if (parent.empty()) {
            parent = probe.is_absolute() ? probe.root_path() : std::filesystem::path(".");
        }
        // The root is its own parent; stopping here prevents an endless loop.
        if (parent == probe) {
            return std::nullopt;
        }
        probe = std::move(parent);
    }
}

const DiskSpace& CurrentDiskSpace() {
    const DiskSpace* current = CurrentSlot().load();
    return current != nullptr ? *current : DefaultDiskSpace();
}

// Keeps only the address, so `replacement` must outlive this object.
ScopedDiskSpace::ScopedDiskSpace(const DiskSpace& replacement)
    : previous_(CurrentSlot().exchange(&replacement)) {}

ScopedDiskSpace::~ScopedDiskSpace() {
    CurrentSlot().store(previous_);
}

}  // namespace platform
