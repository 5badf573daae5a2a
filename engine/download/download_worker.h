#pragma once

#include <functional>
#include <string>

#include "engine/archive/unpack_options.h"
#include "engine/catalog/item_list.h"
#include "engine/download/download_progress.h"
#include "engine/download/download_url.h"

// What one download run works on. None of it is owned here.
struct DownloadWorkerContext {
    MXPtrList<UpdateItem>* itemList = nullptr;
    DownloadProgress* progress = nullptr;
    // The fetch settings; the worker adds the cancel request and endRun to the stop predicate.
    PackageDownload download;
    // The end of the session (agent, harness interrupted): the run ends at once, the partial file stays
    // for a later resume, nothing is deleted or recorded.
    std::function<bool()> endRun;
    UnpackOptions unpack;
    // When set, told of each item that was not downloaded, with the last reason in words for the user.
    std::function<void(const UpdateItem& item, const std::string& reason)> onItemFailed;
    // The worker's last act: tells its window (or the harness) that the run is over.
    std::function<void()> onFinished;
};

// Downloads and unpacks the selected items of the list, at most three attempts each, and records them
// in "DownloadedCatalog.xml". An item that cannot be downloaded leaves the list with its files; a
// package that cannot be unpacked three times fails the run. A failed or cancelled run deletes every
// package and clears the item flags. Afterwards no item is selected whose package is not there.
// Returns 0.
int DownloadWorkerThread(DownloadWorkerContext& context);

// Deletes the first item whose ID equals `id` (exact comparison); nothing when none matches.
void RemoveUpdateItemById(MXPtrList<UpdateItem>& list, const std::string& id);
