/*
 * Splits a download URL into package name and extension, checks them as file names and gives the
 * folders they are joined to.
 */
#include "engine/download/package_name.h"

#include "engine/common/product_paths.h"

std::optional<PackageName> PackageNameFromUrl(std::string_view url) {
    const auto slash = url.find_last_of("/\\");
    const std::string_view file = slash == std::string_view::npos ? url : url.substr(slash + 1);
    // "a/b/tool.tar.gz" gives the name "tool.tar" and the extension ".gz"; without a dot the whole
    // file part is the name.
    const auto dot = file.rfind('.');
    PackageName package;
    package.name = std::string(file.substr(0, dot));
    package.extension = dot == std::string_view::npos ? std::string() : std::string(file.substr(dot));
    if (!IsSafePackageName(package.name, package.extension)) {
        return std::nullopt;
    }
    return package;
}

bool IsSafePackageName(std::string_view name, std::string_view extension) {
    // Both forms are tested because the name alone becomes a folder and name plus extension a
    // file.
    return IsSafeFileName(name) && IsSafeFileName(std::string(name) + std::string(extension));
}

std::filesystem::path DownloadsFolder() {
    return ProductPath("Downloads");
}

std::filesystem::path ArchivesFolder() {
    return ProductPath("Archives");
}
