#include "platform/end_session_signals.h"

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace platform {

namespace {

sigset_t EndSessionSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    return set;
}

}  // namespace

void BlockEndSessionSignals() {
    const sigset_t set = EndSessionSignalSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void UnblockEndSessionSignals() {
    const sigset_t set = EndSessionSignalSet();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

EndSessionSignalStream::EndSessionSignalStream() {
    const sigset_t set = EndSessionSignalSet();
    fd_.Reset(::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK));
}

std::vector<int> EndSessionSignalStream::TakePending() const {
    std::vector<int> numbers;
    signalfd_siginfo info{};
    while (::read(fd_.Get(), &info, sizeof info) == sizeof info) {
        numbers.push_back(static_cast<int>(info.ssi_signo));
    }
    return numbers;
}

EndSessionSignalThread::EndSessionSignalThread(std::function<void(int)> on_signal)
    : on_signal_(std::move(on_signal)) {
    if (!signals_.IsOpen() || !stop_.IsValid()) {
        return;
    }
    thread_ = std::thread([this] { Listen(); });
}

EndSessionSignalThread::~EndSessionSignalThread() {
    if (!thread_.joinable()) {
        return;
    }
    stop_.Raise();
    thread_.join();
}

void EndSessionSignalThread::Listen() {
    while (WaitForInputOrStop(signals_.Fd(), stop_)) {
        if (WaitForStop(stop_, std::chrono::milliseconds(0))) {
            return;
        }
        for (const int number : signals_.TakePending()) {
            if (on_signal_) {
                on_signal_(number);
            }
        }
    }
}

}  // namespace platform
