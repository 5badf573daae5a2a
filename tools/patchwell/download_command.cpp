#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "commands.h"
#include "engine/catalog/searched_catalog_reader.h"
#include "engine/common/product_paths.h"
#include "engine/download/download_worker.h"
#include "engine/download/package_name.h"
#include "platform/file_modes.h"
#include "platform/shown_text.h"

namespace {

// Shared by the signal handler, the endRun callback and the final report; it is never reset, so an
// interrupt also decides the exit status.
std::atomic<bool> interrupted{false};

void OnInterrupt(int) {
    interrupted.store(true);
}

// Draws "[#####.....]  42%  NAME  1.2 / 2.9 MB" over the same terminal line.
class ProgressBar {
public:
    explicit ProgressBar(bool terminal) : terminal_(terminal) {}

    void Item(const std::string& name) {
        EndLine();
        name_ = platform::ShownText(name);
        if (!terminal_) {
            std::cout << "Downloading " << platform::ShownText(name) << "\n" << std::flush;
        }
    }

    void Bytes(std::uint64_t written, std::uint64_t total) {
        if (!terminal_) {
            return;
        }
        constexpr int kWidth = 30;
        // A total of 0 counts as complete, which avoids a division by zero. With 1048576 of
        // 2097152 bytes written, percent is 50 and 50 * 30 / 100 = 15 of the 30 cells are filled.
        const int percent = total == 0 ? 100 : static_cast<int>(written * 100 / total);
        const int filled = percent * kWidth / 100;
        char figures[64];
        std::snprintf(figures, sizeof figures, "] %3d%%  %.1f / %.1f MB  ", percent, written / 1048576.0,
                      total / 1048576.0);
        std::cout << "\r[" << std::string(filled, '#') << std::string(kWidth - filled, '.') << figures
                  << name_ << std::flush;
        drawn_ = true;
    }

    // Does nothing unless a bar was drawn since the last call, so calling it twice adds no blank
    // line.
    void EndLine() {
        if (drawn_) {
            std::cout << "\n";
            drawn_ = false;
        }
    }

private:
    bool terminal_;
    bool drawn_ = false;
    std::string name_;
};

}  // namespace

int RunDownloadCommand(const std::vector<std::string>& arguments) {
    MXSortedPtrList list(&CompareUpdateItems);
    if (LoadSearchedCatalog(list) != 1) {
        std::cerr << "patchwell: cannot read " << ProductPath("SearchedCatalog.xml").string()
                  << "; run a check first\n";
        return kExitFailed;
    }
    const std::set<std::string> named(arguments.begin(), arguments.end());
    std::unordered_set<std::string> listed;
    for (const UpdateItem& item : list) {
        listed.insert(item.id);
    }
    for (const std::string& id : named) {
        if (listed.count(id) == 0) {
            std::cerr << "patchwell: no item " << platform::ShownText(id) << " in the last check\n";
            return kExitUsage;
        }
    }
    std::vector<std::string> wanted;
    for (UpdateItem& item : list) {
        item.selected = named.empty() || named.count(item.id) != 0 ? 1 : 0;
        if (item.selected == 1) {
            wanted.push_back(item.id);
        }
    }
    if (wanted.empty()) {
        std::cout << "Nothing to download.\n";
        return kExitOk;
    }
    platform::CreateFolders(DownloadsFolder());

    struct sigaction action {};
    action.sa_handler = &OnInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    ProgressBar bar(isatty(STDOUT_FILENO) == 1);
    DownloadProgress progress;
    progress.SetTotalCount(static_cast<int>(wanted.size()));
    DownloadWorkerContext context;
    context.itemList = &list;
    context.progress = &progress;
    context.endRun = [] { return interrupted.load(); };
    std::string shown;
    context.download.fetch.progress = [&](std::uint64_t written, std::uint64_t total) {
        const std::string current = progress.State().statusText;
        if (current != shown) {
            shown = current;
            bar.Item(current);
        }
        bar.Bytes(written, total);
    };
    std::map<std::string, std::string> reasons;
    context.onItemFailed = [&reasons](const UpdateItem& item, const std::string& reason) {
        reasons[item.id] = reason;
    };
    DownloadWorkerThread(context);
    bar.EndLine();

    // The last downloaded item of each ID.
    std::unordered_map<std::string, const UpdateItem*> downloaded;
    for (const UpdateItem& item : list) {
        if (item.downloaded == 1) {
            downloaded[item.id] = &item;
        }
    }
    int missing = 0;
    std::string not_downloaded;
    for (const std::string& id : wanted) {
        if (const auto done = downloaded.find(id); done != downloaded.end()) {
            std::cout << platform::ShownText(id) << ": downloaded to "
                      << platform::ShownText(done->second->archive_folder) << "\n";
            continue;
        }
        const auto reason = reasons.find(id);
        const std::string why = reason != reasons.end() && !reason->second.empty()
                                    ? " (" + platform::ShownText(reason->second) + ")"
                                    : "";
        std::cout << platform::ShownText(id) << ": not downloaded" << why << "\n";
        not_downloaded += (missing++ == 0 ? ": " : "; ") + platform::ShownText(id) + why;
    }
    const DownloadProgressState state = progress.State();
    if (interrupted.load()) {
        std::cout << "Interrupted; a later download resumes the partial package.\n";
    }
    if (state.failed != 0 && !interrupted.load()) {
        std::cerr << "patchwell: a package could not be unpacked; every package was deleted" << not_downloaded
                  << "\n";
    } else if (missing != 0) {
        std::cerr << "patchwell: " << missing << " of " << wanted.size() << " item(s) not downloaded"
                  << not_downloaded << "\n";
    }
    return missing == 0 && state.failed == 0 && !interrupted.load() ? kExitOk : kExitFailed;
}
