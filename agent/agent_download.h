#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "engine/catalog/item_list.h"
#include "engine/download/package_name.h"

// The agent's downloads: the download pass and the agent's forms of the download and unpack steps.
namespace agent {

// Attempts per item before it is dropped.
inline constexpr int kDownloadAttempts = 3;
// Items in a row from one server whose downloads all failed, after which the pass tries no more items
// of that server in this run.
inline constexpr int kServerFailureRun = 5;
// Rounds of the download pass.
inline constexpr int kDownloadRounds = 30;
// The notification level before any item is tried.
inline constexpr int kNoticeLevelNone = 30;

// The bytes available on the product folder's file system: 1, or 0 (logged) when it cannot be read.
int GetDiskFreeSpace(std::uint64_t& free_bytes);

// The shared fetcher with the agent's user agent and log lines, into the Downloads folder, polling
// `end_session` between blocks (a stop leaves the partial file for a later resume). 1 with the package
// name and the file's size when the file is complete, else 0.
int DownloadUrlToFile(const std::string& url, PackageName& package, std::uint64_t& size,
                      const std::function<bool()>& end_session);

// The agent's unpack steps: the engine's with the agent's log lines and the test mode's pause after
// each block an unzip writes.
int UnpackDownloadedPackage(const std::string& name, const std::string& extension,
                            std::chrono::milliseconds block_pause = {});
int UnpackPackageIn(const std::string& folder, const std::string& name, const std::string& extension,
                    std::chrono::milliseconds block_pause = {});

// The steps the download pass takes; empty members use the agent's real ones above.
struct DownloadPassSteps {
    std::function<int(std::uint64_t& free_bytes)> free_space;
    std::function<int(const std::string& url, PackageName& package, std::uint64_t& size)> download;
    std::function<int(const PackageName& package)> unpack;
    // Ends the notifier after the downloads.
    std::function<void()> exit_tray;
};

// What the download pass works on; not owned.
struct DownloadPassContext {
    MXSortedPtrList* items = nullptr;
    // The end-of-session flag, polled during downloads.
    std::function<bool()> end_session;
    // The test mode's "T:" pause after each block an unzip writes.
    std::chrono::milliseconds unpack_pause{0};
    DownloadPassSteps steps;
};

enum class DownloadPassEnd {
    kDone,          // downloads recorded, garbage swept, "Update Progress" 0: go on with pass 4
    kSessionEnded,  // the session ended during a download: go to the final pass, nothing recorded
};

struct DownloadPassResult {
    DownloadPassEnd end = DownloadPassEnd::kDone;
    // The smallest MSGKIND of the tried items, at most kNoticeLevelNone.
    int notification_level = kNoticeLevelNone;
};

// Downloads and unpacks every untried item once: free space more than five times FILESIZE, at most
// kDownloadAttempts attempts (a short file or a failed unpack counts as one), a dropped item's files
// deleted and the item taken out of the list. After kServerFailureRun dropped items in a row from one
// server (logged), the other items of that server stay listed, untried and not downloaded.
DownloadPassResult DownloadPass(DownloadPassContext& context);

}  // namespace agent
