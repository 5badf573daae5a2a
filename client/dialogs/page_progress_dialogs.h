#pragma once
// The download and install dialogs as the check and downloaded pages open them, over the engine's
// workers.

#include <QPointer>
#include <QWidget>

#include "client/dialogs/install_dialog_worker.h"
#include "client/pages/update_page_services.h"
#include "engine/download/download_worker.h"
#include "engine/install/install_progress.h"

class InstallSession;
class MessageContents;

namespace client {

class PageProgressDialogs : public ProgressDialogs {
public:
    // `download` gives the fetch and unpack settings (its list, progress and onFinished are the run's);
    // `session` is made over `items` and `install_progress` with `relay`'s forwarder as its
    // show_message. All outlive this object.
    PageProgressDialogs(const MessageContents& texts, MXSortedPtrList& items, DownloadWorkerContext download,
                        InstallSession& session, InstallProgress& install_progress,
                        InstallMessageRelay& relay, QWidget* parent);

    DownloadDialogEnd RunDownload(int total_count) override;
    InstallDialogEnd RunInstall() override;

private:
    const MessageContents& texts_;
    MXSortedPtrList& items_;
    DownloadWorkerContext download_;
    InstallSession& session_;
    InstallProgress& install_progress_;
    InstallMessageRelay& relay_;
    QPointer<QWidget> parent_;
};

}  // namespace client
