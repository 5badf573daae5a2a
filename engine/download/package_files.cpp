/*
 * Deletes a package's download and its unpacked files, and offers two general walks: one clears a
 * single folder within a tree, the other everything below a folder. The public functions test
 * their texts and the starting folder, then hand over to recursive helpers that list a folder
 * before removing anything from it. A deletion that fails does not stop a walk, so a return of 1
 * means the walk ran, not that everything is gone.
 */
#include "engine/download/package_files.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "engine/common/debug_log.h"
#include "engine/download/package_name.h"

namespace fs = std::filesystem;

namespace {

// symlink_status reports on a link itself, where status would report on the folder behind it and
// lead the walks into it.
bool IsRealFolder(const fs::path& path) {
    std::error_code error;
    return fs::symlink_status(path, error).type() == fs::file_type::directory;
}

// The list is complete before the caller deletes, so removals cannot disturb the iteration. A
// folder that cannot be read gives an empty or shortened list.
std::vector<fs::directory_entry> EntriesOf(const fs::path& folder) {
    std::vector<fs::directory_entry> entries;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        entries.push_back(*it);
    }
    return entries;
}

// Removes one entry; the agent's form writes "[DeleteArchiveFile] <action> (<path>)" or the failure.
void RemoveEntry(const fs::path& path, const char* action, DeletionLog log) {
    std::error_code error;
    const bool removed = fs::remove(path, error);
    if (log != DeletionLog::kAgent) {
        return;
    }
    if (removed) {
        DebugLog("[DeleteArchiveFile] %s (%s)", action, path.c_str());
    } else {
        DebugLog("[DeleteArchiveFile] Fail to %s(%s). %s", action, path.c_str(), error.message().c_str());
    }
}

void DeleteArchiveFilesBelow(const fs::path& folder, const fs::path& target, DeletionLog log) {
    for (const auto& entry : EntriesOf(folder)) {
        // Paths are compared by their parts, not on disk, so the target must be spelled as root
        // plus folder names. With root "A" and target "A/x/y", A/x is only walked; the files in
        // A/x/y go first, then A/x/y itself.
        if (IsRealFolder(entry.path())) {
            DeleteArchiveFilesBelow(entry.path(), target, log);
            if (entry.path() == target) {
                RemoveEntry(entry.path(), "RemoveDirectory", log);  // fails, and stays, while not empty
            }
        } else if (folder == target) {
            RemoveEntry(entry.path(), "DeleteFile", log);
        }
    }
}

void DeleteContents(const fs::path& folder) {
    for (const auto& entry : EntriesOf(folder)) {
        std::error_code error;
        if (IsRealFolder(entry.path())) {
            DeleteContents(entry.path());
        }
        fs::remove(entry.path(), error);
    }
}

}  // namespace

void DeletePackageFiles(const std::string& name, const std::string& extension, DeletionLog log) {
    if (!IsSafePackageName(name, extension)) {
        return;
    }
    std::error_code error;
    fs::remove(DownloadsFolder() / (name + extension), error);
    const fs::path archives = ArchivesFolder();
    DeleteArchiveFile(archives.string(), (archives / name).string(), log);
}

int DeleteArchiveFile(const std::string& root, const std::string& target, DeletionLog log) {
    if (root.empty() || target.empty() || !IsRealFolder(root)) {
        return 0;
    }
    DeleteArchiveFilesBelow(fs::path(root), fs::path(target), log);
    return 1;
}

int DeleteFolderContents(const std::string& folder) {
    if (folder.empty() || !IsRealFolder(folder)) {
        return 0;
    }
    DeleteContents(fs::path(folder));
    return 1;
}
