#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The name of an item's package: the file-name part of its download URL (everything after the last
// '/' or '\') split at its last '.', the extension keeping its dot.
struct PackageName {
    std::string name;
    std::string extension;
    std::string FileName() const { return name + extension; }
};

// The package name of `url`; nullopt when the name is empty, "." or "..", or would not stay a plain
// file name in its folder.
std::optional<PackageName> PackageNameFromUrl(std::string_view url);

// True when "<name><extension>" and "<name>" are plain file names (name not empty).
bool IsSafePackageName(std::string_view name, std::string_view extension);

// The product folder's "Downloads" and "Archives" folders.
std::filesystem::path DownloadsFolder();
std::filesystem::path ArchivesFolder();
