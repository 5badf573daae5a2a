#include "engine/common/save_temporaries.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "engine/common/debug_log.h"

namespace {

constexpr std::string_view kMarker = ".xml.tmp-";
constexpr size_t kRandomLength = 8;

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int Get() const { return fd_; }

private:
    int fd_;
};

// The names of `folder`'s entries that look like save temporaries.
std::vector<std::string> CandidateNames(int folder) {
    std::vector<std::string> names;
    const int listing = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    DIR* entries = listing >= 0 ? ::fdopendir(listing) : nullptr;
    if (entries == nullptr) {
        if (listing >= 0) {
            ::close(listing);
        }
        return names;
    }
    while (const dirent* entry = ::readdir(entries)) {
        if (IsSaveTemporaryName(entry->d_name)) {
            names.emplace_back(entry->d_name);
        }
    }
    ::closedir(entries);
    return names;
}

// Removes `name` when it is a regular file of ours that no save holds.
bool RemoveWhenStale(int folder, const std::string& name) {
    const Descriptor file(
        ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat opened {};
    if (file.Get() < 0 || ::fstat(file.Get(), &opened) != 0 || !S_ISREG(opened.st_mode) ||
        opened.st_uid != ::geteuid() || ::flock(file.Get(), LOCK_EX | LOCK_NB) != 0) {
        return false;
    }
    // Still the same file under that name, then gone while the lock is held.
    struct stat named {};
    if (::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || named.st_dev != opened.st_dev ||
        named.st_ino != opened.st_ino) {
        return false;
    }
    return ::unlinkat(folder, name.c_str(), 0) == 0;
}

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
    const Descriptor opened(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (opened.Get() < 0) {
        return 0;
    }
    int removed = 0;
    for (const std::string& name : CandidateNames(opened.Get())) {
        if (RemoveWhenStale(opened.Get(), name)) {
            DebugLog("[SweepSaveTemporaries] Removed %s", (folder / name).c_str());
            ++removed;
        }
    }
    return removed;
}
