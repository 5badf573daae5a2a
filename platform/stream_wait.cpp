#include "platform/stream_wait.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

StopEvent::StopEvent() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

void StopEvent::Raise() const {
    ::eventfd_write(fd_.Get(), 1);
}

bool WaitForInputOrStop(int fd, const StopEvent& stop) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {stop.Fd(), POLLIN, 0}};
    while (::poll(fds, 2, -1) < 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    return (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

bool WaitForStop(const StopEvent& stop, std::chrono::milliseconds timeout) {
    pollfd entry{stop.Fd(), POLLIN, 0};
    return ::poll(&entry, 1, static_cast<int>(timeout.count())) > 0;
}

std::size_t BytesWaiting(int fd) {
    int waiting = 0;
    if (::ioctl(fd, FIONREAD, &waiting) != 0 || waiting < 0) {
        return 0;
    }
    return static_cast<std::size_t>(waiting);
}

long ReadSome(int fd, void* buffer, std::size_t size, bool& again) {
    const ssize_t count = ::read(fd, buffer, size);
    again = count < 0 && (errno == EINTR || errno == EAGAIN);
    return count < 0 ? -1 : static_cast<long>(count);
}

}  // namespace platform
