#pragma once
// Small helpers of the progress dialog tests: the shipped texts, a worker the test holds, waiting for
// the window's thread, and pixel probes of the drawn bar.

#include <QImage>
#include <QString>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "client/dialogs/dialog_worker.h"
#include "ui/text/message_contents.h"

namespace progress_test {

// The client's table from the generated language file of `language` ("ENGLISH", "KOREAN").
std::unique_ptr<MessageContents> ShippedTexts(const char* language);

// A gate the worker waits at until the test opens it.
class Gate {
public:
    void Open();
    // False when `bound_ms` passed first.
    bool Wait(int bound_ms = 60000);

private:
    std::mutex mutex_;
    std::condition_variable opened_changed_;
    bool opened_ = false;
};

// A worker that runs `body` and then reports its end, or refuses to start.
class FakeWorker final : public client::ThreadedDialogWorker {
public:
    explicit FakeWorker(std::function<void(const client::WorkerCalls&)> body, bool starts = true)
        : body_(std::move(body)), starts_(starts) {}
    ~FakeWorker() override { Join(); }
    bool Start(client::WorkerCalls calls) override;

protected:
    void Run(const client::WorkerCalls& calls) override;

private:
    std::function<void(const client::WorkerCalls&)> body_;
    bool starts_;
};

// Runs the window thread's events until `done` holds; false when a generous bound passed first.
bool WaitUntil(const std::function<bool()>& done, int bound_ms = 60000);

// The pixels of row `y` (86 to 90) from `x` on that have the colour of the bar's fill (bitmap 180) on
// that row, side by side.
int FillRunFrom(const QImage& image, int x, int y);
// True when the pixel at (x, y) has the colour of the bitmap `id` at (bx, by).
bool HasBitmapColour(const QImage& image, int x, int y, int id, int bx, int by);

// Saves `image` as <build>/screenshots/client/dialogs/<name>.png.
void SavePicture(const QImage& image, const QString& name);

}  // namespace progress_test
