#include "client/dialogs/page_progress_dialogs.h"

#include "client/dialogs/download_dialog.h"
#include "client/dialogs/download_dialog_worker.h"
#include "client/dialogs/install_dialog.h"

namespace client {

PageProgressDialogs::PageProgressDialogs(const MessageContents& texts, MXSortedPtrList& items,
                                         DownloadWorkerContext download, InstallSession& session,
                                         InstallProgress& install_progress, InstallMessageRelay& relay,
                                         QWidget* parent)
    : texts_(texts),
      items_(items),
      download_(std::move(download)),
      session_(session),
      install_progress_(install_progress),
      relay_(relay),
      parent_(parent) {}

DownloadDialogEnd PageProgressDialogs::RunDownload(int total_count) {
    DownloadProgress progress;
    progress.SetTotalCount(total_count);
    DownloadWorkerContext context = download_;
    context.itemList = &items_;
    context.progress = &progress;
    DownloadDialogWorker worker(context);
    CDownloadDlg dialog(progress, worker, texts_, parent_);
    DownloadDialogEnd end;
    end.result = dialog.exec();
    end.cancelled = dialog.cancelled();
    end.failed = dialog.failed();
    return end;
}

InstallDialogEnd PageProgressDialogs::RunInstall() {
    InstallDialogWorker worker(session_, relay_);
    CInstallDlg dialog(install_progress_, worker, texts_, parent_);
    InstallDialogEnd end;
    end.result = dialog.exec();
    end.reboot_required = dialog.rebootRequired();
    end.resume_after_reboot = dialog.resumeAfterReboot();
    return end;
}

}  // namespace client
