#pragma once

#include <string>

#include "engine/archive/unpack_options.h"

// Unpacks every entry of the ZIP file `package` into `folder`. 1 on success, 0 at the first failing step,
// whose result stays in ZipLastResult(); the entries before it stay unpacked. An archive whose declared
// sizes exceed the free space of the folder's file system (or options.maxUnpackedBytes) is refused with
// kZipWriteFailed before anything is written.
int UnzipAll(const std::string& package, const std::string& folder, const UnpackOptions& options = {});
