#pragma once
// The base of the two progress dialogs: it starts its worker when the window is first shown, ticks
// every 100 ms, and ends with kIdOk only when the worker reports its end. Nothing else closes it: no
// close box, Escape and both Enter keys swallowed, a close request refused. The worker's end and its
// message boxes reach the window as queued calls on the window's thread.

#include <QString>
#include <QTimer>

#include <condition_variable>
#include <mutex>
#include <string_view>

#include "client/dialogs/dialog_worker.h"
#include "client/dialogs/skin_dialog.h"

namespace client {

class ProgressDialog : public SkinDialog {
    Q_OBJECT

public:
    static constexpr int kTickMs = 100;
    // Outer size of both dialogs.
    static constexpr QSize kOuterSize{500, 242};

    // Refused: only the worker's end ends the dialog.
    void reject() override {}

    bool workerRunning() const { return running_; }

protected:
    // `worker` must outlive the dialog.
    explicit ProgressDialog(DialogWorker& worker, QWidget* parent = nullptr);
    // Lets a worker that waits for a message box go, then waits for the worker's end.
    ~ProgressDialog() override;

    // Every 100 ms while the worker runs.
    virtual void OnTick() = 0;
    // The worker reported its end (its thread is over): take its results.
    virtual void OnWorkerEnded() = 0;
    // The worker's thread could not be started.
    virtual void OnWorkerNotStarted() = 0;

    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void StartWorker();
    // On the window's thread: the worker's end.
    void EndRun();
    // Called by the worker on its thread.
    void PostEnd();
    void ShowWorkerMessage(std::string_view text);
    void AnswerOnWindowThread(const QString& text, int ticket);
    // A box with the text and an OK button, over this window; returns once it was answered.
    void ShowMessageBox(const QString& text);

    DialogWorker& worker_;
    QTimer timer_;
    bool started_ = false;
    bool running_ = false;

    // Shared with the worker's thread.
    std::mutex mutex_;
    std::condition_variable answered_changed_;
    bool closing_ = false;  // the window is going: nothing more is posted to it
    int asked_ = 0;
    int answered_ = 0;
};

}  // namespace client
