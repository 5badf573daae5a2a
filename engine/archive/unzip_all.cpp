/*
 * Unpacks a whole ZIP file through the handle-based reader: open, set the base folder, fetch the
 * entry count, compare the declared size with the limits, then describe and write the entries in
 * index order. Results pass through the local `step`, which records them as the last result and
 * ends the chain at the first failure. Once opened, the handle is closed and freed on success and
 * failure alike.
 */
#include "engine/archive/unzip_all.h"

#include <cstdint>
#include <memory>
#include <optional>

#include "engine/archive/zip_reader.h"
#include "engine/common/debug_log.h"
#include "platform/disk_space.h"

namespace {

// The free space of the folder's file system and the caller's cap; true when the declared sizes fit.
bool DeclaredSizeFits(ZipHandle* handle, const std::string& folder, const UnpackOptions& options) {
    std::uint64_t declared = 0;
    GetZipDeclaredSize(handle, declared);
    if (declared > options.maxUnpackedBytes) {
        return false;
    }
    const std::optional<std::uint64_t> available = platform::CurrentDiskSpace().AvailableBytes(folder);
    // When the free space cannot be determined, only the caller's cap limits the size.
    return !available || declared <= *available;
}

}  // namespace

int UnzipAll(const std::string& package, const std::string& folder, const UnpackOptions& options) {
    std::unique_ptr<ZipHandle> handle = OpenZip(package, options);
    if (!handle) {
        const std::string text = GetZipResultText(kZipLastResult);
        if (options.agentLog) {
            DebugLog("%s Failed.. err(%s)", "OpenZip", text.c_str());
        }
        return 0;
    }
    // Records `result` as the last result; false (with the agent's line) when it is a failure.
    const auto step = [&](ZipResult result, const char* step_name) {
        SetZipLastResult(result);
        if (result == kZipOk) {
            return true;
        }
        const std::string text = GetZipResultText(result);
        if (options.agentLog) {
            DebugLog("%s Failed.. err(%s)", step_name, text.c_str());
        }
        return false;
    };
    bool unpacked = false;
    ZipEntryDescription description;
    // The && chain keeps the order: the size check needs the opened archive and comes before the
    // first write. A refusal is logged under the name "UnzipItem".
    if (step(SetUnzipBaseDir(handle.get(), folder), "SetUnzipBaseDir") &&
        step(GetZipItem(handle.get(), -1, description), "GetZipItem") &&
        step(DeclaredSizeFits(handle.get(), folder, options) ? kZipOk : kZipWriteFailed, "UnzipItem")) {
        // Index -1 asks about the archive as a whole and returns the entry count in `index`. It is
        // copied because the loop reuses `description`.
        const int count = description.index;
        // Set before the loop so that an archive without entries counts as unpacked.
        unpacked = true;
        for (int index = 0; index < count && unpacked; ++index) {
            unpacked = step(GetZipItem(handle.get(), index, description), "GetZipItem") &&
                       step(UnzipItem(handle.get(), index, description.name), "UnzipItem");
        }
    }
    CloseZipArchive(handle.get());
    FreeZipHandle(std::move(handle));
    return unpacked ? 1 : 0;
}
