#include "engine/download/package_files.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "engine/download/package_name.h"

namespace fs = std::filesystem;

namespace {

bool IsRealFolder(const fs::path& path) {
    std::error_code error;
    return fs::symlink_status(path, error).type() == fs::file_type::directory;
}

std::vector<fs::directory_entry> EntriesOf(const fs::path& folder) {
    std::vector<fs::directory_entry> entries;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        entries.push_back(*it);
    }
    return entries;
}

void DeleteArchiveFilesBelow(const fs::path& folder, const fs::path& target) {
    for (const auto& entry : EntriesOf(folder)) {
        std::error_code error;
        if (IsRealFolder(entry.path())) {
            DeleteArchiveFilesBelow(entry.path(), target);
            if (entry.path() == target) {
                fs::remove(entry.path(), error);  // fails, and stays, while not empty
            }
        } else if (folder == target) {
            fs::remove(entry.path(), error);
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

void DeletePackageFiles(const std::string& name, const std::string& extension) {
    if (!IsSafePackageName(name, extension)) {
        return;
    }
    std::error_code error;
    fs::remove(DownloadsFolder() / (name + extension), error);
    const fs::path archives = ArchivesFolder();
    DeleteArchiveFile(archives.string(), (archives / name).string());
}

int DeleteArchiveFile(const std::string& root, const std::string& target) {
    if (root.empty() || target.empty() || !IsRealFolder(root)) {
        return 0;
    }
    DeleteArchiveFilesBelow(fs::path(root), fs::path(target));
    return 1;
}

int DeleteFolderContents(const std::string& folder) {
    if (folder.empty() || !IsRealFolder(folder)) {
        return 0;
    }
    DeleteContents(fs::path(folder));
    return 1;
}
