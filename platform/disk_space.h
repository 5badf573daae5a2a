#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace platform {

// Free space of a file system. The engine asks CurrentDiskSpace(); tests put their own in its place.
class DiskSpace {
public:
    virtual ~DiskSpace() = default;
    // Bytes available to this process on the file system holding `path`. A path that does not exist yet
    // is measured at its nearest existing parent. nullopt when the space cannot be read.
    virtual std::optional<std::uint64_t> AvailableBytes(const std::filesystem::path& path) const = 0;
};

// statvfs: blocks available to unprivileged callers times the fragment size.
class StatvfsDiskSpace final : public DiskSpace {
public:
    std::optional<std::uint64_t> AvailableBytes(const std::filesystem::path& path) const override;
};

// The source in use: a StatvfsDiskSpace unless a ScopedDiskSpace is alive.
const DiskSpace& CurrentDiskSpace();

// Puts `replacement` in place of the current source while it lives; the previous one comes back at its end.
class ScopedDiskSpace {
public:
    explicit ScopedDiskSpace(const DiskSpace& replacement);
    ScopedDiskSpace(const ScopedDiskSpace&) = delete;
    ScopedDiskSpace& operator=(const ScopedDiskSpace&) = delete;
    ~ScopedDiskSpace();

private:
    const DiskSpace* previous_;
};

}  // namespace platform
