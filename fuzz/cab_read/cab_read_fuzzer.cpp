// Extracts each input as a cabinet into a fresh folder.
#include <cstddef>
#include <cstdint>

#include "engine/archive/cabinet.h"
#include "unpack_sandbox.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const UnpackSandbox sandbox(data, size, ".cab");
    UnpackOptions options;
    options.maxUnpackedBytes = UnpackSandbox::kMaxUnpackedBytes;
    ExtractCabinet(sandbox.Input(), sandbox.Out(), options);
    return 0;
}
