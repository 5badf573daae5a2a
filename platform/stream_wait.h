#pragma once

#include <chrono>
#include <cstddef>

#include "platform/unique_fd.h"

// Waiting on streams (a child's output, signals) together with a stop that another thread raises.
namespace platform {

// A stop other threads raise to wake every wait on it; it stays raised.
class StopEvent {
public:
    StopEvent();
    bool IsValid() const { return fd_.Valid(); }
    void Raise() const;
    // Gives the event's resources back; waits on it must be over.
    void Close() { fd_.Reset(); }
    int Fd() const { return fd_.Get(); }

private:
    UniqueFd fd_;
};

// Waits until `fd` has input, hangs up or fails, or `stop` is raised. True when `fd` is ready (also when
// the stop came at the same time, so waiting input is read first); false when only the stop came or the
// wait failed.
bool WaitForInputOrStop(int fd, const StopEvent& stop);

// Waits up to `timeout` for `stop`; true when it was raised.
bool WaitForStop(const StopEvent& stop, std::chrono::milliseconds timeout);

// The number of bytes that can be read from `fd` now.
std::size_t BytesWaiting(int fd);

// One read of up to `size` bytes: the count, 0 at the end, -1 on a failure. `again` is set when the read
// was interrupted or nothing was waiting: wait and read again.
long ReadSome(int fd, void* buffer, std::size_t size, bool& again);

}  // namespace platform
