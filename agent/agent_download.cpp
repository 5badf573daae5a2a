#include "agent/agent_download.h"

#include <charconv>
#include <limits>
#include <map>
#include <optional>
#include <set>

#include "agent/agent_catalog.h"
#include "agent/notifier_control.h"
#include "engine/archive/package_unpack.h"
#include "engine/common/debug_log.h"
#include "engine/common/product_paths.h"
#include "engine/download/download_url.h"
#include "engine/download/http_fetcher.h"
#include "engine/settings/product_settings.h"
#include "platform/disk_space.h"

namespace agent {
namespace {

// FILESIZE as a byte count: its leading decimal digits, 0 when there are none, nullopt when too large
// for the free-space test.
std::optional<std::uint64_t> PackageSizeOf(const UpdateItem& item) {
    const std::string& text = item.filesize;
    std::size_t start = 0;
    // from_chars does not skip leading blanks itself.
    while (start < text.size() && (text[start] == ' ' || text[start] == '\t')) {
        ++start;
    }
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data() + start, text.data() + text.size(), value);
    // DownloadItem multiplies the size by five, so a value above a fifth of the 64-bit maximum is
    // refused here instead of overflowing there.
    if (error == std::errc::result_out_of_range || value > std::numeric_limits<std::uint64_t>::max() / 5) {
        return std::nullopt;
    }
    // "12,345" gives 12, while "-5" or "abc" gives 0, which lets a file of whatever size pass the
    // later size check.
    return error == std::errc() ? value : 0;
}

// Starts at the head on each call, so the pass can remove items without keeping a position in the
// list.
UpdateItem* FirstUntried(MXSortedPtrList& items) {
    for (UpdateItem& item : items) {
        if (item.tried == 0) {
            return &item;
        }
    }
    return nullptr;
}

UnpackOptions AgentUnpackOptions(std::chrono::milliseconds block_pause) {
    UnpackOptions options;
    options.agentLog = true;
    options.blockPause = block_pause;
    return options;
}

// Fills the missing steps with the agent's real ones.
DownloadPassSteps CompleteSteps(const DownloadPassContext& context) {
    DownloadPassSteps steps = context.steps;
    if (!steps.free_space) {
        steps.free_space = [](std::uint64_t& free_bytes) { return GetDiskFreeSpace(free_bytes); };
    }
    if (!steps.download) {
        // The callback is captured by value, so the step does not depend on the context staying
        // alive.
        steps.download = [end_session = context.end_session](const std::string& url, PackageName& package,
                                                             std::uint64_t& size) {
            return DownloadUrlToFile(url, package, size, end_session);
        };
    }
    if (!steps.unpack) {
        steps.unpack = [pause = context.unpack_pause](const PackageName& package) {
            return UnpackDownloadedPackage(package.name, package.extension, pause);
        };
    }
    if (!steps.exit_tray) {
        steps.exit_tray = ExitTrayProgram;
    }
    return steps;
}

enum class ItemEnd { kDone, kSessionEnded };

// One item's attempts. `drop` is set when the item failed kDownloadAttempts times.
ItemEnd DownloadItem(UpdateItem& item, const DownloadPassSteps& steps,
                     const std::function<bool()>& end_session, bool& drop) {
    const char* id = item.id.c_str();
    const char* url = item.downloadurl.c_str();
    const std::optional<std::uint64_t> expected = PackageSizeOf(item);
    std::uint64_t free_bytes = 0;
    // For FILESIZE 100, 500 free bytes are too few and 501 are enough. An item refused here is not
    // dropped: it stays in the list without being marked downloaded.
    if (!expected || steps.free_space(free_bytes) != 1 || free_bytes <= 5 * *expected) {
        return ItemEnd::kDone;
    }
    for (int attempt = 1;; ++attempt) {
        const bool last = attempt >= kDownloadAttempts;
        PackageName package;
        std::uint64_t size = 0;
        if (steps.download(item.downloadurl, package, size) != 1) {
            // A stop request shows up as a failed download; without this test it would use up an
            // attempt.
            if (end_session && end_session()) {
                return ItemEnd::kSessionEnded;
            }
            DebugLog(last ? "DownloadUrlToFile(%s) Failed...  Remove Item(%s)..."
                          : "DownloadUrlToFile(%s) Failed...  Remove Item(%s)... Retry..",
                     url, id);
        } else if (size < *expected) {
            // Only a file shorter than announced is rejected; a longer one goes on to unpacking.
            DebugLog(last ? "[Failed] ID(%s) URL(%s). Err(Invalid file size)."
                          : "[Failed] ID(%s) URL(%s). Err(Invalid file size). Retry....",
                     id, url);
        } else {
            DebugLog("[Downloaded] ID(%s) URL(%s)", id, url);
            if (steps.unpack(package) == 1) {
                // Set only after a successful unpack, because the sweep keeps whatever these paths
                // name.
                item.downloaded = 1;
                item.downloaded_file = (DownloadsFolder() / package.FileName()).string();
                item.archive_folder = (ArchivesFolder() / package.name).string();
                return ItemEnd::kDone;
            }
            // Deleted before the retry, so that the next attempt does not start from a package
            // that failed to unpack.
            DeletePackageFiles(package.name, package.extension);
            DebugLog(last ? "[Failed] ID(%s) URL(%s). Err(fail to UnCompress)."
                          : "[Failed] ID(%s) URL(%s). Err(fail to UnCompress). Retry....",
                     id, url);
        }
        if (last) {
            drop = true;
            return ItemEnd::kDone;
        }
    }
}

}  // namespace

int GetDiskFreeSpace(std::uint64_t& free_bytes) {
    const std::optional<std::uint64_t> available =
        platform::CurrentDiskSpace().AvailableBytes(ProductFolder());
    // `free_bytes` is left unchanged on failure, so callers must test the result first.
    if (!available) {
        DebugLog("[GetDiskFreeSpace] GetDiskFreeSpaceEx() failed.. %s", "the free space cannot be read");
        return 0;
    }
    free_bytes = *available;
    return 1;
}

int DownloadUrlToFile(const std::string& url, PackageName& package, std::uint64_t& size,
                      const std::function<bool()>& end_session) {
    PackageDownload download;
    download.logName = "[DownloadUrlToFile]";
    download.fetch.stop = end_session;
    return DownloadUrlIntoFolder(url, DownloadsFolder(), package, size, download);
}

int UnpackDownloadedPackage(const std::string& name, const std::string& extension,
                            std::chrono::milliseconds block_pause) {
    return ::UnpackDownloadedPackage(name, extension, AgentUnpackOptions(block_pause));
}

int UnpackPackageIn(const std::string& folder, const std::string& name, const std::string& extension,
                    std::chrono::milliseconds block_pause) {
    return ::UnpackPackageIn(folder, name, extension, AgentUnpackOptions(block_pause));
}

DownloadPassResult DownloadPass(DownloadPassContext& context) {
    DownloadPassResult result;
    const DownloadPassSteps steps = CompleteSteps(context);
    MXSortedPtrList& items = *context.items;
    // Dropped items in a row per server, and the servers given up in this run.
    std::map<std::string, int> failure_runs;
    std::set<std::string> given_up;
    // Every item is tried once; the later rounds find nothing more.
    for (int round = 1; round <= kDownloadRounds; ++round) {
        while (UpdateItem* item = FirstUntried(items)) {
            item->tried = 1;
            const std::string server = UrlServer(item->downloadurl).value_or("");
            if (given_up.count(server) != 0) {
                continue;
            }
            bool drop = false;
            if (DownloadItem(*item, steps, context.end_session, drop) == ItemEnd::kSessionEnded) {
                result.end = DownloadPassEnd::kSessionEnded;
                return result;
            }
            if (MsgKindOf(*item) < static_cast<unsigned>(result.notification_level)) {
                result.notification_level = static_cast<int>(MsgKindOf(*item));
            }
            if (item->downloaded == 1) {
                failure_runs[server] = 0;
            } else if (drop && ++failure_runs[server] == kServerFailureRun) {
                given_up.insert(server);
                DebugLog(
                    "[DownloadPass] %d items in a row from %s failed; no more of its items are tried in this "
                    "run",
                    kServerFailureRun, server.empty() ? "(no server)" : server.c_str());
            }
            if (drop) {
                if (const std::optional<PackageName> package = PackageNameFromUrl(item->downloadurl)) {
                    DeletePackageFiles(package->name, package->extension);
                }
                items.Remove(item);
            }
        }
    }
    DownloadedCatalogxml(items);
    DeleteGarbageItemFile(items, GarbageMode::kDownloads, DownloadsFolder().string());
    DeleteGarbageItemFile(items, GarbageMode::kArchives, ArchivesFolder().string());
    steps.exit_tray();
    WriteUpdateProgress(kUpdateProgressIdle);
    return result;
}

}  // namespace agent
