// Unpacks each input as a ZIP file into a fresh folder.
#include <cstddef>
#include <cstdint>

#include "engine/archive/unzip_all.h"
#include "unpack_sandbox.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const UnpackSandbox sandbox(data, size, ".zip");
    UnpackOptions options;
    options.maxUnpackedBytes = UnpackSandbox::kMaxUnpackedBytes;
    UnzipAll(sandbox.Input(), sandbox.Out(), options);
    return 0;
}
