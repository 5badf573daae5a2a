#include "engine/selfupdate/self_update_download.h"

#include "engine/common/debug_log.h"
#include "engine/common/product_paths.h"
#include "platform/contained_folder.h"

namespace {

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
    std::string refusal;
    if (!platform::ContainedFolder::OpenPrivate(folder, refusal)) {
        return Refuse(folder, refusal.c_str());
    }
    return true;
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
