#pragma once
// What a page does once the download dialog has ended. Only a download dialog that ended with OK and
// whose run was neither cancelled nor failed leads to the install dialog.

namespace client {

enum class AfterDownload {
    kCancelPage,          // the dialog did not end with OK: the page ends, nothing is installed
    kShowUpdateList,      // the run was cancelled: the list is shown again, nothing ticked
    kShowDownloadFailed,  // a package could not be unpacked: the failure view
    kInstall,             // the downloaded items go on to the install dialog
};

// `dialog_result` is what the dialog's exec() returned, `cancelled` and `failed` its two results.
AfterDownload NextStepAfterDownload(int dialog_result, int cancelled, int failed);

}  // namespace client
