/*
 * Lets one thread cut short the timed sleeps of others through a shared flag.
 */
#include "agent/end_session.h"

void EndSession::Set() {
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex, so a sleeper cannot miss the change between testing the flag and
        // starting to wait.
        flag_.store(true);
    }
    changed_.notify_all();
}

bool EndSession::SleepRound(std::chrono::milliseconds round) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, round, [this] { return flag_.load(); });
}

EndSession& EndSessionFlag() {
    static EndSession flag;
    return flag;
}
