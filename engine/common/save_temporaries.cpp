#include "engine/common/save_temporaries.h"

#include <string>
#include <vector>

#include "engine/common/debug_log.h"
#include "platform/contained_folder.h"

namespace {

constexpr std::string_view kMarker = ".xml.tmp-";
constexpr size_t kRandomLength = 8;

}  // namespace

bool IsSaveTemporaryName(std::string_view name) {
    if (name.size() <= kMarker.size() + kRandomLength) {
        return false;
    }
    const size_t random = name.size() - kRandomLength;
    if (name.substr(random - kMarker.size(), kMarker.size()) != kMarker) {
        return false;
    }
    for (const char c : name.substr(random)) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) {
            return false;
        }
    }
    return true;
}

int SweepSaveTemporaries(const std::filesystem::path& folder) {
    const std::optional<platform::ContainedFolder> opened = platform::ContainedFolder::OpenExisting(folder);
    if (!opened) {
        return 0;
    }
    int removed = 0;
    for (const std::string& name : opened->EntryNames()) {
        if (IsSaveTemporaryName(name) && opened->RemoveUnheldFile(name)) {
            DebugLog("[SweepSaveTemporaries] Removed %s", (folder / name).c_str());
            ++removed;
        }
    }
    return removed;
}
