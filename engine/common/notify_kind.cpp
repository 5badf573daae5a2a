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
