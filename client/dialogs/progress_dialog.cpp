#include "client/dialogs/progress_dialog.h"

#include <QCloseEvent>
#include <QMessageBox>
#include <QThread>

#include <algorithm>

namespace client {

ProgressDialog::ProgressDialog(DialogWorker& worker, QWidget* parent)
    : SkinDialog(178, SystemMenu::kWithout, Keys::kSwallowEnterEscape, parent), worker_(worker) {
    timer_.setInterval(kTickMs);
    connect(&timer_, &QTimer::timeout, this, [this] { OnTick(); });
}

ProgressDialog::~ProgressDialog() {
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
    }
    answered_changed_.notify_all();
    worker_.Join();
}

void ProgressDialog::showEvent(QShowEvent* event) {
    SkinDialog::showEvent(event);
    if (!started_) {
        started_ = true;
        StartWorker();
    }
}

void ProgressDialog::closeEvent(QCloseEvent* event) {
    event->ignore();
}

void ProgressDialog::StartWorker() {
    WorkerCalls calls;
    calls.finished = [this] { PostEnd(); };
    calls.show_message = [this](std::string_view text) { ShowWorkerMessage(text); };
    running_ = worker_.Start(std::move(calls));
    if (!running_) {
        OnWorkerNotStarted();
        // Ended once the dialog's own loop runs, so exec() returns at once.
        QMetaObject::invokeMethod(
            this, [this] { OnOK(); }, Qt::QueuedConnection);
        return;
    }
    timer_.start();
}

void ProgressDialog::PostEnd() {
    std::lock_guard lock(mutex_);
    if (!closing_) {
        QMetaObject::invokeMethod(
            this, [this] { EndRun(); }, Qt::QueuedConnection);
    }
}

void ProgressDialog::EndRun() {
    timer_.stop();
    worker_.Join();
    running_ = false;
    OnWorkerEnded();
    OnOK();
}

void ProgressDialog::ShowWorkerMessage(std::string_view text) {
    const QString message = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    if (QThread::currentThread() == thread()) {
        ShowMessageBox(message);
        return;
    }
    std::unique_lock lock(mutex_);
    if (closing_) {
        return;
    }
    const int ticket = ++asked_;
    QMetaObject::invokeMethod(
        this, [this, message, ticket] { AnswerOnWindowThread(message, ticket); }, Qt::QueuedConnection);
    answered_changed_.wait(lock, [&] { return closing_ || answered_ >= ticket; });
}

void ProgressDialog::ShowMessageBox(const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, QString::fromLatin1(kDialogCaption), text, QMessageBox::Ok, this);
    box.exec();
}

void ProgressDialog::AnswerOnWindowThread(const QString& text, int ticket) {
    ShowMessageBox(text);
    {
        std::lock_guard lock(mutex_);
        answered_ = std::max(answered_, ticket);
    }
    answered_changed_.notify_all();
}

}  // namespace client
