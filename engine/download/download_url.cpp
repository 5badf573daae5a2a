/*
 * Downloads a package under the file name taken from its URL and reports a failure in two ways.
 * DownloadUrlIntoFolder derives the name, lets FetchToFile do the transfer, and on failure calls
 * LogFailure for the log line and TellFailure for the user's callback. DownloadUrlToFile wraps it
 * for UTF-16 callers and the Downloads folder.
 */
#include "engine/download/download_url.h"

#include "engine/common/debug_log.h"
#include "engine/common/text_conversion.h"

namespace {

void LogFailure(const PackageDownload& download, const FetchResult& result,
                const std::filesystem::path& path) {
    if (download.logName.empty()) {
        return;
    }
    const char* log_name = download.logName.c_str();
    const char* reason = result.error.c_str();
    // Maps the status to the name of the WinINet or file call that stands for the failed step; a
    // bad URL, a failed connection and a bad status share one name. A stopped download writes no
    // line.
    switch (result.status) {
        case FetchStatus::kSessionFailed:
            DebugLog("%s InternetOpen() failed.. ERR(%s)", log_name, reason);
            break;
        case FetchStatus::kBadUrl:
        case FetchStatus::kConnectFailed:
        case FetchStatus::kBadStatus:
            DebugLog("%s InternetOpenUrl() failed.. ERR(%s)", log_name, reason);
            break;
        case FetchStatus::kNoLength:
            DebugLog("%s HttpQueryInfo() failed.. ERR(%s)", log_name, reason);
            break;
        case FetchStatus::kFileError:
            DebugLog("%s CreateFile(%s) failed.. ERR(%s)", log_name, path.c_str(), reason);
            break;
        case FetchStatus::kTransferFailed:
            DebugLog("%s InternetReadFile() failed.. ERR(%s)", log_name, reason);
            break;
        case FetchStatus::kComplete:
        case FetchStatus::kAlreadyComplete:
        case FetchStatus::kStopped:
            break;
    }
}

// Puts the path before a file error and words an HTTP status itself, for example "the server
// answered HTTP 404". A bad status without a number falls back to the fetcher's own text.
void TellFailure(const PackageDownload& download, const FetchResult& result,
                 const std::filesystem::path& path) {
    if (!download.onFailure) {
        return;
    }
    if (result.status == FetchStatus::kFileError) {
        download.onFailure(path.string() + ": " + result.error);
    } else if (result.status == FetchStatus::kBadStatus && result.httpStatus != 0) {
        download.onFailure("the server answered HTTP " + std::to_string(result.httpStatus));
    } else {
        download.onFailure(result.error);
    }
}

}  // namespace

// `package` and `size` are written on success alone, so the caller's values survive a failure.
int DownloadUrlIntoFolder(const std::string& url, const std::filesystem::path& folder, PackageName& package,
                          std::uint64_t& size, const PackageDownload& download) {
    // Checked before the fetch, since without a name there is no file to write to.
    const auto named = PackageNameFromUrl(url);
    if (!named) {
        if (!download.logName.empty()) {
            DebugLog("%s InternetOpenUrl() failed.. ERR(%s)", download.logName.c_str(),
                     "no package name in the URL");
        }
        if (download.onFailure) {
            download.onFailure("no package name in the URL");
        }
        return 0;
    }
    // The same URL and folder lead to the same path, which is how a later attempt finds the
    // partial file.
    const std::filesystem::path path = folder / named->FileName();
    const FetchResult result = FetchToFile(url, path, download.fetch);
    if (!result.ok()) {
        LogFailure(download, result, path);
        TellFailure(download, result, path);
        return 0;
    }
    package = *named;
    size = result.size;
    return 1;
}

int DownloadUrlToFile(std::u16string_view url, std::u16string& name, std::u16string& extension,
                      std::uint64_t& size, const PackageDownload& download) {
    PackageName package;
    // An empty URL ends here without a log line or a callback, because the short-circuit skips the
    // download. On failure `name` and `extension` stay as they were.
    if (url.empty() ||
        DownloadUrlIntoFolder(WideToAnsi(url), DownloadsFolder(), package, size, download) != 1) {
        return 0;
    }
    name = AnsiToWide(package.name);
    extension = AnsiToWide(package.extension);
    return 1;
}
