/*
 * Gathers quit and end-of-session events from several threads in one queue, which a single thread
 * drains until it takes a quit. Signals are read from a descriptor by a listener thread, so the
 * callback runs as ordinary code and may lock the queue's mutex. Sent messages go straight to the
 * window procedure, which answers the end of the session by posting a quit behind whatever is
 * already queued. The signals must be blocked beforehand, or their default action could end the
 * process before the descriptor delivers them.
 */
#include "agent/hidden_window.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "engine/common/debug_log.h"

void HiddenWindow::PostQuitMessage() {
    Enqueue({kWmQuit, false});
}

void HiddenWindow::SendEndSession() {
    // Returns as soon as both are queued; the window thread handles them later, in this order.
    Enqueue({kWmQueryEndSession, true});
    Enqueue({kWmEndSession, true});
}

void HiddenWindow::Enqueue(Message message) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(message);
    }
    ready_.notify_one();
}

long HiddenWindow::WindowProc(unsigned message) {
    switch (message) {
        case kWmQueryEndSession:
            return 1;
        case kWmEndSession:
            PostQuitMessage();
            return 0;
        default:
            return 0;
    }
}

void HiddenWindow::WaitForEndSession(EndSession& flag) {
    for (;;) {
        Message message;
        {
            std::unique_lock lock(mutex_);
            // The predicate is tested before sleeping, so a message queued before the loop
            // started, such as a signal during start-up, is still taken.
            ready_.wait(lock, [this] { return !queue_.empty(); });
            message = queue_.front();
            queue_.pop_front();
        }
        if (message.sent) {
            // Runs with the mutex released: the procedure may post a quit, which locks the same
            // mutex again.
            WindowProc(message.number);
            continue;
        }
        DebugTrace("[WaitForEndSession] PeekMessage : 0x%x", message.number);
        if (message.number == kWmQuit) {
            flag.Set();
            return;
        }
        WindowProc(message.number);
    }
}

sigset_t EndSessionSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    return set;
}

void BlockEndSessionSignals() {
    const sigset_t set = EndSessionSignalSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

EndSessionSignalThread::EndSessionSignalThread(std::function<void(int)> on_signal)
    : on_signal_(std::move(on_signal)) {
    const sigset_t set = EndSessionSignalSet();
    signal_fd_ = ::signalfd(-1, &set, SFD_CLOEXEC);
    stop_fd_ = ::eventfd(0, EFD_CLOEXEC);
    // Both descriptors or neither: whichever opened is closed, and the -1 makes IsListening false.
    // No thread is started, so the destructor has nothing to join.
    if (signal_fd_ < 0 || stop_fd_ < 0) {
        if (signal_fd_ >= 0) {
            ::close(signal_fd_);
        }
        if (stop_fd_ >= 0) {
            ::close(stop_fd_);
        }
        signal_fd_ = -1;
        stop_fd_ = -1;
        return;
    }
    thread_ = std::thread([this] { Listen(); });
}

EndSessionSignalThread::~EndSessionSignalThread() {
    if (!thread_.joinable()) {
        return;
    }
    const std::uint64_t one = 1;
    // Makes the stop descriptor readable, which wakes the listener from its endless poll. The
    // descriptors may be closed only after the join, as the listener polls them until it ends.
    while (::write(stop_fd_, &one, sizeof one) < 0 && errno == EINTR) {
    }
    thread_.join();
    ::close(signal_fd_);
    ::close(stop_fd_);
}

void EndSessionSignalThread::Listen() {
    for (;;) {
        pollfd entries[2] = {{signal_fd_, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
        if (::poll(entries, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        // Tested before the signal, so once a stop is requested a signal that is ready at the same
        // moment is not delivered.
        if (entries[1].revents != 0) {
            return;
        }
        signalfd_siginfo info{};
        if ((entries[0].revents & POLLIN) != 0 && ::read(signal_fd_, &info, sizeof info) == sizeof info &&
            on_signal_) {
            on_signal_(static_cast<int>(info.ssi_signo));
        }
    }
}
