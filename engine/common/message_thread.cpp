/*
 * Runs a subclass's OnStart, Run and OnStop on a worker thread and feeds it through a queue that
 * can be closed. One mutex guards the queue, another the started, stopped and finished flags,
 * which the worker raises in that order and the controlling side waits for. Stop posts its message
 * first and closes the queue only after waiting, so messages queued earlier can still be handled.
 */
#include "engine/common/message_thread.h"

#include <chrono>
#include <new>
#include <system_error>

namespace {

// Waits on `cv` until `ready` holds, at most `ms` (kWaitInfinite: without limit). True when it holds.
template <typename Predicate>
bool WaitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, std::uint32_t ms,
             Predicate ready) {
    if (ms == kWaitInfinite) {
        cv.wait(lock, ready);
        return true;
    }
    return cv.wait_for(lock, std::chrono::milliseconds(ms), ready);
}

}  // namespace

CMessageThread::~CMessageThread() {
    StopAndJoin();
}

int CMessageThread::Start() {
    // A thread whose Run has already returned stays joinable and counts as running here; a new one
    // can start only after a join.
    if (thread_.joinable()) {
        return 1;
    }
    {
        std::lock_guard lock(state_mutex_);
        started_ = false;
        stopped_ = false;
        finished_ = false;
    }
    {
        // The queue must open before the thread exists, or a Run that waits at once could find it
        // closed and return.
        std::lock_guard lock(queue_mutex_);
        queue_.clear();
        queue_open_ = true;
    }
    try {
        thread_ = std::thread(&CMessageThread::ThreadProc, this);
    } catch (const std::system_error&) {
        CloseQueue();
        return 0;
    }
    std::unique_lock lock(state_mutex_);
    // The flag decides, not the notification, so a worker that gets through OnStart before this
    // wait begins is not missed.
    state_changed_.wait(lock, [this] { return started_; });
    return 1;
}

int CMessageThread::Stop(std::uint32_t ms) {
    if (!thread_.joinable()) {
        return 1;
    }
    PostQueuedMessage(kKeyStop, nullptr);
    const bool ended = WaitForEnd(ms);
    // Closing makes a Run that missed the stop message return at once; the queue object itself stays.
    CloseQueue();
    bool finished = false;
    {
        // Read again after closing, because the thread may have ended since the wait timed out.
        // Joining only when it is set keeps Stop from blocking on a busy thread, which stays
        // joinable for a later call.
        std::lock_guard lock(state_mutex_);
        finished = finished_;
    }
    if (finished) {
        thread_.join();
    }
    return ended ? 1 : 0;
}

int CMessageThread::Wait(std::uint32_t ms) {
    if (!thread_.joinable()) {
        return 1;
    }
    return WaitForEnd(ms) ? 1 : 0;
}

int CMessageThread::PostQueuedMessage(std::uint32_t key, std::unique_ptr<MessagePayload> payload) {
    {
        std::lock_guard lock(queue_mutex_);
        if (!queue_open_) {
            return 0;
        }
        try {
            queue_.push_back(MessageNode{key, std::move(payload)});
        } catch (const std::bad_alloc&) {
            return 0;
        }
    }
    queue_ready_.notify_one();
    return 1;
}

int CMessageThread::WaitMessage(std::uint32_t& key, std::unique_ptr<MessagePayload>& payload,
                                std::uint32_t& byte_count, std::uint32_t timeout_ms) {
    std::unique_lock lock(queue_mutex_);
    if (!queue_open_) {
        return IOCP_INVALID_HANDLE;
    }
    WaitFor(queue_ready_, lock, timeout_ms, [this] { return !queue_open_ || !queue_.empty(); });
    // Closing wins over pending messages: a wait woken by it reports the closed queue and leaves
    // the outputs untouched.
    if (!queue_open_) {
        return IOCP_INVALID_HANDLE;
    }
    if (queue_.empty()) {
        return kWaitMessageTimeout;
    }
    MessageNode node = std::move(queue_.front());
    queue_.pop_front();
    key = node.key;
    payload = std::move(node.payload);
    byte_count = 0;
    return kWaitMessageOk;
}

bool CMessageThread::IsRunning() const {
    return thread_.joinable();
}

void CMessageThread::StopAndJoin() {
    if (!thread_.joinable()) {
        return;
    }
    Stop(500);
    // Stop gave up, so this join has no limit: a Run that never returns blocks the caller here.
    if (thread_.joinable()) {
        CloseQueue();
        thread_.join();
    }
}

void CMessageThread::ThreadProc(CMessageThread* self) {
    self->OnStart();
    {
        std::lock_guard lock(self->state_mutex_);
        self->started_ = true;
    }
    self->state_changed_.notify_all();

    const int result = self->Run();

    self->OnStop();
    {
        std::lock_guard lock(self->state_mutex_);
        self->stopped_ = true;
    }
    self->state_changed_.notify_all();

    // Stored before finished_ is raised, so whoever sees the thread as ended reads this run's
    // result.
    self->exit_code_.store(result);
    {
        std::lock_guard lock(self->state_mutex_);
        self->finished_ = true;
    }
    self->state_changed_.notify_all();
}

bool CMessageThread::WaitForEnd(std::uint32_t ms) {
    std::unique_lock lock(state_mutex_);
    // Each wait gets the full time, and the second runs even if the first timed out: with 500 ms
    // the call can take about a second.
    const bool stopped = WaitFor(state_changed_, lock, ms, [this] { return stopped_; });
    const bool finished = WaitFor(state_changed_, lock, ms, [this] { return finished_; });
    return stopped && finished;
}

void CMessageThread::CloseQueue() {
    {
        std::lock_guard lock(queue_mutex_);
        queue_open_ = false;
        queue_.clear();
    }
    queue_ready_.notify_all();
}
