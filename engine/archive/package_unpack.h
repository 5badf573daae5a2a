#pragma once

#include <string>
#include <string_view>

#include "engine/archive/unpack_options.h"

// Unpacking a downloaded package into a folder of its own, by the package's extension.

enum class PackageKind { kNone, kZip, kCabinet };

// The extension, upper-cased, must be a leading part of ".ZIP" (so an empty one is ZIP) or of ".CAB".
PackageKind PackageKindOf(std::string_view extension);

// Unpacks "<folder>/<name><extension>" into "<folder>/<name>". 1 on success, else 0. `name` and
// `extension` must form a plain file name.
int UnpackPackageIn(const std::string& folder, const std::string& name, const std::string& extension,
                    const UnpackOptions& options = {});

// Unpacks the product folder's "Downloads/<name><extension>" into "Archives/<name>". 1 on success, else 0.
int UnpackDownloadedPackage(const std::string& name, const std::string& extension,
                            const UnpackOptions& options = {});
