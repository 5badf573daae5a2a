/*
 * Gives the progress dialog tests a worker thread they can hold, a wait loop for the window thread
 * and pixel checks of a painted dialog. A test opens the Gate at which the worker's body waits;
 * once the body returns, FakeWorker::Run reports finished(), and WaitUntil runs the events that
 * let the window react. The pixel checks compare a grabbed picture with the skin bitmaps, so no
 * colour values are written here.
 */
#include "tests/client/dialogs/progress_test_helpers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <chrono>
#include <iostream>

#include "tests/ui/offscreen_app.h"
#include "ui/skin/skin.h"
#include "ui/text/language_file.h"

namespace progress_test {
namespace {

class PrintingReporter : public LanguageFileReporter {
public:
    void ReportLoadFailure(const std::filesystem::path& file, const std::string& reason) override {
        std::cerr << "language file " << file << ": " << reason << "\n";
    }
};

}  // namespace

std::unique_ptr<MessageContents> ShippedTexts(const char* language) {
    auto texts = std::make_unique<MessageContents>(kClientLanguageFiles.entries);
    PrintingReporter reporter;
    LoadLanguageFileFrom(*texts, PATCHWELL_LANGUAGE_DIR, language, kClientLanguageFiles, reporter);
    return texts;
}

void Gate::Open() {
    {
        std::lock_guard lock(mutex_);
        opened_ = true;
    }
    opened_changed_.notify_all();
}

bool Gate::Wait(int bound_ms) {
    std::unique_lock lock(mutex_);
    // The predicate covers a gate opened before the wait began as well as spurious wake-ups.
    return opened_changed_.wait_for(lock, std::chrono::milliseconds(bound_ms), [this] { return opened_; });
}

bool FakeWorker::Start(client::WorkerCalls calls) {
    // A refusing worker stops at starts_, so no thread is created.
    return starts_ && ThreadedDialogWorker::Start(std::move(calls));
}

void FakeWorker::Run(const client::WorkerCalls& calls) {
    body_(calls);
    // Comes last, so everything the body set is in place when the dialog ends.
    calls.finished();
}

bool WaitUntil(const std::function<bool()>& done, int bound_ms) {
    QElapsedTimer clock;
    clock.start();
    // done() is tested first, so a condition that already holds returns without running any
    // events.
    while (!done()) {
        if (clock.elapsed() > bound_ms) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

bool HasBitmapColour(const QImage& image, int x, int y, int id, int bx, int by) {
    const QImage bitmap = LoadSkinBitmap(id).toImage();
    return image.pixelColor(x, y).rgb() == bitmap.pixelColor(bx, by).rgb();
}

int FillRunFrom(const QImage& image, int x, int y) {
    int run = 0;
    // The width test stands first and keeps the probe inside the picture.
    while (x + run < image.width() && HasBitmapColour(image, x + run, y, 180, 0, y - 86)) {
        ++run;
    }
    return run;
}

void SavePicture(const QImage& image, const QString& name) {
    if (!SaveScreenshot(image, QStringLiteral("client/dialogs"), name)) {
        std::cerr << "cannot save the picture " << name.toStdString() << "\n";
    }
}

}  // namespace progress_test
