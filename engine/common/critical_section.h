/*
 * Forwards to a std::mutex, so it is not recursive: a thread that holds the lock must not take it
 * again before unlocking.
 */
#pragma once

#include <mutex>

// A lock object; usable with std::lock_guard and std::unique_lock.
class CCriticalSectionEx {
public:
    CCriticalSectionEx() = default;
    CCriticalSectionEx(const CCriticalSectionEx&) = delete;
    CCriticalSectionEx& operator=(const CCriticalSectionEx&) = delete;
    virtual ~CCriticalSectionEx() = default;

    void lock() { mutex_.lock(); }
    void unlock() { mutex_.unlock(); }
    bool try_lock() { return mutex_.try_lock(); }

private:
    std::mutex mutex_;
};
