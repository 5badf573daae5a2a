#pragma once

#include <atomic>

// States of a catalog check.
inline constexpr int kCheckNotStarted = 0;
inline constexpr int kCheckRunning = 2;
inline constexpr int kCheckNothingFound = 3;
inline constexpr int kCheckItemsFound = 4;
inline constexpr int kCheckFailed = 5;

// The check worker's state, written by the worker and read by the windows.
struct CheckProgress {
    std::atomic<int> state{kCheckNotStarted};
    std::atomic<int> percent{0};
    std::atomic<int> shownPercent{0};

    void Reset() {
        state = kCheckNotStarted;
        percent = 0;
        shownPercent = 0;
    }
};

// The process's check state.
CheckProgress& ProcessCheckProgress();
