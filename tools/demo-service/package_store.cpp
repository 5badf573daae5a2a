/*
 * Finds packages by file name, either as ZIP archives built in memory or as regular files on disk.
 * Load builds the archives once; Open looks there first, so an archive hides a file of the same
 * name. The Package it returns points into that map or owns a descriptor, and Read serves both
 * kinds. Because of the pointer, a Package must not outlive the store or a later Load.
 */
#include "package_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "engine/common/product_paths.h"
#include "stored_zip.h"

bool PackageStore::Load(const std::filesystem::path& data, std::string& error) {
    packages_ = data / "packages";
    zipped_.clear();
    std::filesystem::path sources = data / "package-sources";
    std::error_code list_error;
    if (!std::filesystem::is_directory(sources, list_error)) {
        return true;
    }
    for (const auto& entry : std::filesystem::directory_iterator(sources, list_error)) {
        // is_directory follows links, so links are ruled out first.
        if (entry.is_symlink() || !entry.is_directory()) {
            continue;
        }
        std::string name = entry.path().filename().string() + ".zip";
        if (!IsSafeFileName(name)) {
            continue;
        }
        auto zip = BuildStoredZip(entry.path(), error);
        if (!zip) {
            return false;
        }
        zipped_.emplace(std::move(name), std::move(*zip));
    }
    if (list_error) {
        error = "cannot list " + sources.string() + ": " + list_error.message();
        return false;
    }
    return true;
}

// Leaves -1 behind, so the emptied Package that Open returned from closes nothing.
PackageStore::Package::Package(Package&& other) noexcept
    : bytes(other.bytes), fd(std::exchange(other.fd, -1)), size(other.size) {}

PackageStore::Package::~Package() {
    if (fd >= 0) {
        close(fd);
    }
}

// Callers keep the range within `size`. A file gives the whole range or nothing, since pread
// returning 0 counts as failure.
std::string PackageStore::Package::Read(uint64_t offset, size_t length) const {
    if (bytes != nullptr) {
        return bytes->substr(offset, length);
    }
    std::string out(length, '\0');
    size_t done = 0;
    while (done < length) {
        ssize_t n = pread(fd, out.data() + done, length - done, static_cast<off_t>(offset + done));
        if (n <= 0) {
            return {};
        }
        done += static_cast<size_t>(n);
    }
    return out;
}

std::optional<PackageStore::Package> PackageStore::Open(std::string_view name) const {
    if (!IsSafeFileName(name)) {
        return std::nullopt;
    }
    Package package;
    if (auto it = zipped_.find(name); it != zipped_.end()) {
        package.bytes = &it->second;
        package.size = it->second.size();
        return package;
    }
    int folder = open(packages_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        return std::nullopt;
    }
    package.fd = openat(folder, std::string(name).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    close(folder);
    struct stat info {};
    // O_NONBLOCK lets the open of a FIFO return at once, to be refused here; the destructor closes
    // the descriptor.
    if (package.fd < 0 || fstat(package.fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    package.size = static_cast<uint64_t>(info.st_size);
    return package;
}

std::optional<uint64_t> PackageStore::Size(std::string_view name) const {
    auto package = Open(name);
    if (!package) {
        return std::nullopt;
    }
    return package->size;
}
