#include "notifier/session_end_signals.h"

#include <pthread.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace {

sigset_t SessionEndSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    return set;
}

}  // namespace

void BlockSessionEndSignals() {
    const sigset_t set = SessionEndSignalSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

SessionEndSignals::SessionEndSignals(QObject* parent) : QObject(parent) {
    const sigset_t set = SessionEndSignalSet();
    signal_fd_ = ::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
    if (signal_fd_ < 0) {
        return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(signal_fd_, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
        signalfd_siginfo info{};
        while (::read(signal_fd_, &info, sizeof info) == sizeof info) {
        }
        emit received();
    });
}

SessionEndSignals::~SessionEndSignals() {
    notifier_.reset();
    if (signal_fd_ >= 0) {
        ::close(signal_fd_);
    }
}
