#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

// Owned data carried by a queued message. Whatever the receiver does not take is freed with the node.
class MessagePayload {
public:
    virtual ~MessagePayload() = default;
};

// WaitMessage results.
inline constexpr int kWaitMessageOk = 100;
inline constexpr int IOCP_INVALID_HANDLE = 101;
inline constexpr int kWaitMessageError = 102;
inline constexpr int kWaitMessageTimeout = 103;

// Message keys shared by the message threads.
inline constexpr std::uint32_t kKeyClickRequest = 0;
inline constexpr std::uint32_t kKeyCancelClick = 1;
inline constexpr std::uint32_t kKeyStop = 104;

// A time-out without limit.
inline constexpr std::uint32_t kWaitInfinite = 0xFFFFFFFFu;

// A worker thread with a message queue of its own. Other threads post (key, payload) messages; the
// subclass's Run takes them one by one with WaitMessage.
//
// The queue lives as long as the object. Start opens it, Stop closes it once the thread has ended (or
// gave up waiting for it); a closed queue makes WaitMessage return IOCP_INVALID_HANDLE at once, and Run
// loops are expected to return on that result. A thread that outlived Stop's waits is joined by
// StopAndJoin, which every subclass destructor must call before its own members go.
class CMessageThread {
public:
    CMessageThread() = default;
    CMessageThread(const CMessageThread&) = delete;
    CMessageThread& operator=(const CMessageThread&) = delete;
    virtual ~CMessageThread();

    // 1 when already running or when the thread was started (after OnStart, when synchronised); 0 when
    // the thread could not be created.
    virtual int Start();
    // Posts kKeyStop and waits up to `ms` for OnStop and up to `ms` for the thread's end. 1 when not
    // running or when both waits succeeded, 0 when one timed out.
    virtual int Stop(std::uint32_t ms);
    // The two waits of Stop without posting or closing anything.
    virtual int Wait(std::uint32_t ms);

    virtual int Run() = 0;
    virtual int OnStart() = 0;
    virtual int OnStop() = 0;

    // 1 when the message was queued, 0 when the queue is closed or the node could not be allocated (the
    // payload is then freed).
    int PostQueuedMessage(std::uint32_t key, std::unique_ptr<MessagePayload> payload);

    // kWaitMessageOk with the outputs filled, kWaitMessageTimeout when `timeout_ms` passed with no
    // message, IOCP_INVALID_HANDLE when the queue is closed. kWaitInfinite waits without limit.
    int WaitMessage(std::uint32_t& key, std::unique_ptr<MessagePayload>& payload, std::uint32_t& byte_count,
                    std::uint32_t timeout_ms);

    bool IsRunning() const;
    // Run's result once the thread has ended.
    int ExitCode() const { return exit_code_.load(); }
    // The wait Run uses; read from any thread.
    std::uint32_t TimeOut() const { return timeout_ms_.load(); }

protected:
    // Stops a running thread (Stop with 500 ms) and joins it, however long it takes.
    void StopAndJoin();
    void SetTimeOut(std::uint32_t ms) { timeout_ms_.store(ms); }

    std::uint32_t last_key_ = 0;
    std::uint32_t last_byte_count_ = 0;
    std::unique_ptr<MessagePayload> last_payload_;

private:
    struct MessageNode {
        std::uint32_t key = 0;
        std::unique_ptr<MessagePayload> payload;
    };

    static void ThreadProc(CMessageThread* self);
    // Waits up to `ms` for OnStop to have run and up to `ms` for the thread to end.
    bool WaitForEnd(std::uint32_t ms);
    void CloseQueue();

    std::atomic<std::uint32_t> timeout_ms_{kWaitInfinite};
    std::atomic<int> exit_code_{0};

    std::thread thread_;

    mutable std::mutex queue_mutex_;
    std::condition_variable queue_ready_;
    std::deque<MessageNode> queue_;
    bool queue_open_ = false;

    mutable std::mutex state_mutex_;
    std::condition_variable state_changed_;
    bool started_ = false;
    bool stopped_ = false;
    bool finished_ = false;
};
