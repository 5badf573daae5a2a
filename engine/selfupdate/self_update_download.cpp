/*
 * Turns a package URL into a file in a private folder: the URL's last segment gives the file name,
 * the folder is created or narrowed to its owner, and the fetcher writes into it. The name and the
 * URL are checked before the disk is touched, and the folder before the fetch. The caller's
 * folder, name, extension and size are written only after the fetch succeeded, so they keep their
 * old values on a 0.
 */
#include "engine/selfupdate/self_update_download.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/common/debug_log.h"
#include "engine/common/product_paths.h"

namespace {

constexpr mode_t kPrivateMode = 0700;

bool Refuse(const std::filesystem::path& folder, const char* reason) {
    DebugLog("[DownloadToUpdateFile] CreateDirectory(%s) failed.. ERR(%s)", folder.c_str(), reason);
    return false;
}

}  // namespace

std::filesystem::path SelfUpdateFolder() {
    return ProductPath("SelfUpdate");
}

bool PrepareSelfUpdateFolder() {
    const std::filesystem::path folder = SelfUpdateFolder();
    if (folder.empty()) {
        return Refuse(folder, "no product folder");
    }
    std::error_code error;
    std::filesystem::create_directories(folder.parent_path(), error);
    if (error) {
        return Refuse(folder, error.message().c_str());
    }
    // EEXIST is no failure, since the folder may stay from an earlier run. mkdir reports it for a
    // file or a link of that name too, so the open and fstat below decide what is really there.
    if (::mkdir(folder.c_str(), kPrivateMode) != 0 && errno != EEXIST) {
        return Refuse(folder, std::strerror(errno));
    }
    // Opened without following a link, then checked and narrowed through the descriptor itself.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return Refuse(folder, errno == ELOOP || errno == ENOTDIR ? "not a folder" : std::strerror(errno));
    }
    struct stat status {};
    bool usable = ::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::geteuid();
    // The mask takes in the set-id and sticky bits as well: 0755 and 01700 are both set to 0700,
    // while a folder already at 0700 is left alone.
    if (usable && (status.st_mode & 07777) != kPrivateMode) {
        usable = ::fchmod(fd, kPrivateMode) == 0;
    }
    ::close(fd);
    return usable ? true : Refuse(folder, "not a private folder of this account");
}

std::optional<PackageName> UpdatePackageNameFromUrl(std::string_view url) {
    const size_t end = url.find_first_of("?#");
    const std::string_view path = url.substr(0, end);
    const size_t slash = path.find_last_of("/\\");
    const std::string_view file = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (!IsSafeFileName(file)) {
        return std::nullopt;
    }
    return PackageNameFromUrl(file);
}

int DownloadToUpdateFile(const std::string& url, std::string& folder, std::string& name,
                         std::string& extension, std::uint64_t& size, const FetchOptions& fetch) {
    const std::optional<PackageName> package = UpdatePackageNameFromUrl(url);
    if (!package || !IsFetchableUrl(url)) {
        DebugLog("[DownloadToUpdateFile] InternetOpenUrl() failed.. ERR(%s)", "not a package URL");
        return 0;
    }
    if (!PrepareSelfUpdateFolder()) {
        return 0;
    }
    const std::filesystem::path target = SelfUpdateFolder() / package->FileName();
    const FetchResult result = FetchToFile(url, target, fetch);
    if (!result.ok()) {
        DebugLog("[DownloadToUpdateFile] download of %s failed.. ERR(%s)", target.c_str(),
                 result.error.c_str());
        return 0;
    }
    folder = SelfUpdateFolder().string();
    name = package->name;
    extension = package->extension;
    size = result.size;
    return 1;
}
