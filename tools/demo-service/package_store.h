#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

// The packages the demo service serves under /packages/NAME: the files of DIR/packages as they stand,
// and each folder DIR/package-sources/X zipped (stored) as "X.zip" when the service starts.
class PackageStore {
public:
    // Builds the zipped folders; false (with `error`) when one cannot be built.
    bool Load(const std::filesystem::path& data, std::string& error);

    // An open package: its bytes in memory, or an open file.
    struct Package {
        const std::string* bytes = nullptr;
        int fd = -1;  // closed by the destructor
        uint64_t size = 0;

        Package() = default;
        Package(Package&& other) noexcept;
        Package& operator=(Package&&) = delete;
        ~Package();
        // Up to `length` bytes from `offset`; empty on a read error.
        std::string Read(uint64_t offset, size_t length) const;
    };

    // The package of that name, or nullopt: the name must be one safe file name, and a file is opened
    // without following links and must be a regular file inside DIR/packages.
    std::optional<Package> Open(std::string_view name) const;
    // Its size, for the {{SIZE:NAME}} placeholders.
    std::optional<uint64_t> Size(std::string_view name) const;

private:
    std::filesystem::path packages_;
    std::map<std::string, std::string, std::less<>> zipped_;
};
