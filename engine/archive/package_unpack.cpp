/*
 * Chooses an unpacker by a package's extension and runs it into a folder named after the package.
 * The two public functions only supply the source and target folders; Unpack classifies the
 * extension, checks the names, creates the target and hands over to the ZIP or cabinet extractor.
 * Failures of every kind come back as 0.
 */
#include "engine/archive/package_unpack.h"

#include <algorithm>
#include <cctype>

#include "engine/archive/cabinet.h"
#include "engine/archive/folder_tree.h"
#include "engine/archive/unzip_all.h"
#include "engine/common/debug_log.h"
#include "engine/common/product_paths.h"

namespace {

// ".Z" and ".ZI" both match ".ZIP", while ".ZIPX" is longer than the full form and does not.
bool IsLeadingPartOf(std::string_view upper_extension, std::string_view full) {
    return upper_extension.size() <= full.size() && full.substr(0, upper_extension.size()) == upper_extension;
}

int Unpack(const std::string& package_folder, const std::string& target_base, const std::string& name,
           const std::string& extension, const UnpackOptions& options) {
    const PackageKind kind = PackageKindOf(extension);
    if (kind == PackageKind::kNone) {
        if (options.agentLog) {
            DebugLog("File extracting Fail..");
        }
        return 0;
    }
    // The name comes from a download URL: it must stay a single file name in its folder.
    if (package_folder.empty() || target_base.empty() || !IsSafeFileName(name) ||
        !IsSafeFileName(name + extension)) {
        // Both forms are checked because `name` alone becomes the target folder and `name +
        // extension` the package file.
        return 0;
    }
    const std::string target = target_base + "/" + name;
    // An existing target is accepted, so unpacking again goes into the same folder. The folder
    // stays behind when the extraction fails afterwards.
    if (CreateFolderTree(target) != 0) {
        return 0;
    }
    const std::string package = package_folder + "/" + name + extension;
    const int unpacked = kind == PackageKind::kZip ? UnzipAll(package, target, options)
                                                   : ExtractCabinet(package, target, options);
    if (unpacked == 0 && options.agentLog) {
        DebugLog("File extracting fail.. (%s)", package.c_str());
    }
    return unpacked != 0 ? 1 : 0;
}

}  // namespace

PackageKind PackageKindOf(std::string_view extension) {
    std::string upper(extension);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return std::toupper(c); });
    // The order matters for an empty extension and for ".", which are leading parts of both names
    // and count as ZIP.
    if (IsLeadingPartOf(upper, ".ZIP")) {
        return PackageKind::kZip;
    }
    if (IsLeadingPartOf(upper, ".CAB")) {
        return PackageKind::kCabinet;
    }
    return PackageKind::kNone;
}

int UnpackPackageIn(const std::string& folder, const std::string& name, const std::string& extension,
                    const UnpackOptions& options) {
    return Unpack(folder, folder, name, extension, options);
}

int UnpackDownloadedPackage(const std::string& name, const std::string& extension,
                            const UnpackOptions& options) {
    return Unpack(ProductPath("Downloads").string(), ProductPath("Archives").string(), name, extension,
                  options);
}
