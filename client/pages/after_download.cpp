#include "client/pages/after_download.h"

#include "client/pages/dialog_results.h"

namespace client {

AfterDownload NextStepAfterDownload(int dialog_result, int cancelled, int failed) {
    if (dialog_result != kIdOk) {
        return AfterDownload::kCancelPage;
    }
    if (cancelled != 0) {
        return AfterDownload::kShowUpdateList;
    }
    if (failed != 0) {
        return AfterDownload::kShowDownloadFailed;
    }
    return AfterDownload::kInstall;
}

}  // namespace client
