#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

// The end-of-session flag: 0 at start, set once when the window thread's loop ends, never reset.
// Every wait of the agent polls it.
class EndSession {
public:
    bool IsSet() const { return flag_.load(); }
    void Set();
    // Sleeps up to `round`, less when the flag gets set meanwhile. True when the flag is set.
    bool SleepRound(std::chrono::milliseconds round);

private:
    std::atomic<bool> flag_{false};
    std::mutex mutex_;
    std::condition_variable changed_;
};

// The agent's EndSessionFlag.
EndSession& EndSessionFlag();

// One round of an agent wait: the flag test, then the sleep.
class RoundWaiter {
public:
    virtual ~RoundWaiter() = default;
    virtual bool EndSessionSet() const = 0;
    virtual void SleepRound() = 0;
};

// Rounds over an EndSession; one second in production.
class EndSessionWaiter final : public RoundWaiter {
public:
    explicit EndSessionWaiter(EndSession& flag, std::chrono::milliseconds round = std::chrono::seconds(1))
        : flag_(flag), round_(round) {}

    bool EndSessionSet() const override { return flag_.IsSet(); }
    void SleepRound() override { flag_.SleepRound(round_); }

private:
    EndSession& flag_;
    std::chrono::milliseconds round_;
};
