#include "engine/common/notify_kind.h"

const char* KindKeyword(int kind) {
    switch (kind) {
        case kNotifyEulaCheck:
            return "EULACHECK";
        case kNotifyNewUpdate:
            return "NEWUPDATE";
        case kNotifyInstallation:
            return "INSTALLATION";
        case kNotifyInstallationComplete:
            return "INSTALLATIONCOMPLETE";
        case kNotifyReset:
            return "RESET";
        case kNotifyDownload:
            return "DOWNLOAD";
        case kNotifyDownloadComplete:
            return "DOWNLOADCOMPLETE";
        default:
            return "UNKNOWN";
    }
}

std::vector<std::string_view> SplitAtBlanks(std::string_view text) {
    std::vector<std::string_view> pieces;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t blank = text.find(' ', at);
        const std::size_t end = blank == std::string_view::npos ? text.size() : blank;
        if (end > at) {
            pieces.push_back(text.substr(at, end - at));
        }
        at = end + 1;
    }
    return pieces;
}
