/*
 * Runs one download session over a shared item list: a selected item gets a disk space check, then
 * up to three rounds of download and unpack, and ends with its result paths filled in or is
 * dropped from the list. Run holds the state that the steps share: Passes picks items, Handle
 * works on one, and Finish settles folders, flags and catalog. Cancel requests and the end of the
 * session are polled between steps and also from inside a download, through the stop predicate.
 * Finish must come after Passes, because it decides from what stopped the run whether to record,
 * wipe or leave everything.
 */
#include "engine/download/download_worker.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <set>

#include "engine/archive/package_unpack.h"
#include "engine/common/debug_log.h"
#include "engine/common/product_paths.h"
#include "engine/common/text_conversion.h"
#include "engine/download/downloaded_catalog.h"
#include "engine/download/package_files.h"
#include "platform/disk_space.h"

namespace {

constexpr int kPasses = 30;
constexpr int kAttempts = 3;

// The decimal number at the start of FILESIZE; 0 when there is none, the largest value when too long.
std::uint64_t ParseFileSize(const std::string& text) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc::result_out_of_range) {
        return std::numeric_limits<std::uint64_t>::max();
    }
    // Text after the digits is ignored, so "1200 KB" gives 1200, while a leading blank or minus
    // sign gives 0.
    return end == text.data() ? 0 : value;
}

// More than five times FILESIZE free on the product folder's file system.
bool HasRoomFor(const UpdateItem& item) {
    const std::optional<std::uint64_t> available =
        platform::CurrentDiskSpace().AvailableBytes(ProductFolder());
    // Free space that cannot be determined counts as no room.
    if (!available) {
        return false;
    }
    const std::uint64_t size = ParseFileSize(item.filesize);
    // Dividing the limit keeps 5 * size from wrapping around, and also catches the largest value
    // that ParseFileSize returns for an overlong number. With FILESIZE 1000 the comparison below
    // needs at least 5001 free bytes.
    if (size > std::numeric_limits<std::uint64_t>::max() / 5) {
        return false;
    }
    return *available > 5 * size;
}

// Searches from the head on each call, so Passes keeps no position in the list while Handle
// removes items from it.
UpdateItem* FirstUntried(MXPtrList<UpdateItem>& list) {
    for (UpdateItem& item : list) {
        if (item.tried == 0) {
            return &item;
        }
    }
    return nullptr;
}

class Run {
public:
    // The wrappers go on a private copy of the download settings, so the caller's context keeps
    // its own callbacks. Both lambdas capture this, so a Run must not be copied or moved while
    // download_ is in use.
    explicit Run(DownloadWorkerContext& context) : context_(context), progress_(*context.progress) {
        download_ = context.download;
        const auto outer_stop = context.download.fetch.stop;
        download_.fetch.stop = [this, outer_stop] {
            return progress_.CancelRequested() || RunEnded() || (outer_stop && outer_stop());
        };
        const auto outer_failure = context.download.onFailure;
        download_.onFailure = [this, outer_failure](const std::string& reason) {
            last_failure_ = reason;
            if (outer_failure) {
                outer_failure(reason);
            }
        };
    }

    void Passes() {
        for (int pass = 0; pass < kPasses && !Stopping(); ++pass) {
            while (UpdateItem* item = FirstUntried(*context_.itemList)) {
                // Marked before anything else, or FirstUntried would return an unselected item
                // again and again.
                item->tried = 1;
                if (Stopping()) {
                    // Leaves only the inner loop; the condition of the outer one then asks again.
                    break;
                }
                if (item->selected == 0) {
                    continue;
                }
                Handle(*item);
            }
        }
    }

    void Finish() {
        MXPtrList<UpdateItem>& list = *context_.itemList;
        // A failure or a cancel outranks the end of the session: only a run that ended without
        // either leaves folders, flags and catalog untouched.
        if (ended_ && !progress_.Failed() && !progress_.CancelRequested()) {
            return;
        }
        if (progress_.Failed() || progress_.CancelRequested()) {
            if (!progress_.Failed()) {
                progress_.SetCancelled();
            }
            ClearItemFlags(list);
            DeleteFolderContents(DownloadsFolder().string());
            DeleteFolderContents(ArchivesFolder().string());
            // Emptied together with the folders, or the catalog would go on listing deleted
            // packages.
            ClearDownloadedCatalog();
            return;
        }
        for (UpdateItem& item : list) {
            if (item.downloaded == 0) {
                item.selected = 0;
            }
        }
        // The removed items are no longer in the list, so their IDs are passed separately to drop
        // entries left by an earlier run.
        RecordDownloadedItems(list, removed_ids_);
    }

private:
    // Latched: once seen, the run has ended.
    bool RunEnded() {
        // After the first true, endRun is not called again, and Finish can read ended_ directly.
        ended_ = ended_ || (context_.endRun && context_.endRun());
        return ended_;
    }
    bool Stopping() { return progress_.CancelRequested() || progress_.Failed() || RunEnded(); }
    bool Interrupted() { return progress_.CancelRequested() || RunEnded(); }

    void Handle(UpdateItem& item) {
        progress_.BeginItem(Utf8ToAnsi(item.name));
        if (!HasRoomFor(item)) {
            // Unlike an item whose attempts are used up, this one stays in the list, only
            // unselected.
            item.selected = 0;
            TellItemFailed(item, "not enough free disk space for its package");
            return;
        }
        const std::string& url = item.downloadurl;
        const std::u16string wide_url = Utf8ToWide(url);
        bool remove = false;
        // Keeps the reason of an earlier item from being reported for this one.
        last_failure_.clear();
        for (int attempt = 1; attempt <= kAttempts && !Interrupted(); ++attempt) {
            std::u16string wide_name;
            std::u16string wide_extension;
            std::uint64_t size = 0;
            if (DownloadUrlToFile(wide_url, wide_name, wide_extension, size, download_) != 1) {
                // A stop can also make the download fail. Leaving here keeps `remove` false, so an
                // interrupted item is neither reported nor removed.
                if (Interrupted()) {
                    break;
                }
                if (attempt == kAttempts) {
                    DebugLog("DownloadUrlToFile(%s) Failed...  Remove Item(%s)...", url.c_str(),
                             item.id.c_str());
                    remove = true;
                } else {
                    DebugLog("DownloadUrlToFile(%s) Failed...  Remove Item(%s)... Retry..", url.c_str(),
                             item.id.c_str());
                }
                continue;
            }
            const std::string name = WideToAnsi(wide_name);
            const std::string extension = WideToAnsi(wide_extension);
            if (UnpackDownloadedPackage(name, extension, context_.unpack) == 1) {
                item.downloaded = 1;
                item.downloaded_file = (DownloadsFolder() / (name + extension)).string();
                item.archive_folder = (ArchivesFolder() / name).string();
                progress_.FinishItem();
                break;
            }
            // FetchToFile takes a file of the announced length as complete, so a damaged package
            // left in place could be handed back unchanged to the next attempt.
            DeletePackageFiles(name, extension);
            last_failure_ = "its package cannot be unpacked";
            if (attempt == kAttempts) {
                DebugLog("[Failed] ID(%s) URL(%s). Err(fail to UnCompress).", item.id.c_str(), url.c_str());
                remove = true;
                // Stopping sees this once Handle returns, so no further item is started.
                progress_.SetFailed();
            } else {
                DebugLog("[Failed] ID(%s) URL(%s). Err(fail to UnCompress). Retry....", item.id.c_str(),
                         url.c_str());
            }
        }
        if (remove) {
            // The names found in the loop are out of scope here, so they are derived from the URL;
            // without a usable name no file is deleted.
            if (const auto package = PackageNameFromUrl(url)) {
                DeletePackageFiles(package->name, package->extension);
            }
            removed_ids_.insert(item.id);
            TellItemFailed(item, last_failure_);
            // Comes last because `item` and `url` refer into the element being removed. The ID is
            // copied so that the argument does not refer into it as well.
            RemoveUpdateItemById(*context_.itemList, std::string(item.id));
        }
    }

    void TellItemFailed(const UpdateItem& item, const std::string& reason) {
        if (context_.onItemFailed) {
            context_.onItemFailed(item, reason);
        }
    }

    DownloadWorkerContext& context_;
    DownloadProgress& progress_;
    PackageDownload download_;
    std::set<std::string> removed_ids_;
    std::string last_failure_;
    bool ended_ = false;
};

}  // namespace

int DownloadWorkerThread(DownloadWorkerContext& context) {
    context.progress->Start();
    Run run(context);
    run.Passes();
    run.Finish();
    if (context.onFinished) {
        context.onFinished();
    }
    return 0;
}

void RemoveUpdateItemById(MXPtrList<UpdateItem>& list, const std::string& id) {
    for (UpdateItem& item : list) {
        if (item.id == id) {
            // Return at once: the loop must not step on from an element that was just removed.
            list.Remove(&item);
            return;
        }
    }
}
