/*
 * Keeps a one-byte record of what became of a held child, guarded by flock. Acquire locks the file
 * and writes the waiting mark; Outcome reads the byte at once, while ReadLaunchOutcome first waits
 * for a shared lock.
 */
#include "platform/launch_marker.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/process_spawn.h"

namespace platform {
namespace {

LaunchOutcome OutcomeAt(int fd) {
    char mark = 0;
    // pread leaves the file offset alone. An empty file gives 0 bytes and so counts as not
    // started.
    if (::pread(fd, &mark, 1, 0) != 1) {
        return LaunchOutcome::kNotStarted;
    }
    if (mark == kHeldChildStarted) {
        return LaunchOutcome::kStarted;
    }
    return mark == kHeldChildExecFailed ? LaunchOutcome::kExecFailed : LaunchOutcome::kNotStarted;
}

int LockFile(int fd, int how) {
    while (::flock(fd, how) != 0) {
        if (errno != EINTR) {
            return errno;
        }
    }
    return 0;
}

}  // namespace

int LaunchMarker::Acquire(const std::filesystem::path& path) {
    fd_.Reset(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd_.Valid()) {
        return errno;
    }
    if (const int error = LockFile(fd_.Get(), LOCK_EX); error != 0) {
        fd_.Reset();
        return error;
    }
    // Emptying the file must wait for the lock, or it would wipe the mark of an earlier, undecided
    // child; hence no O_TRUNC at the open.
    if (::ftruncate(fd_.Get(), 0) != 0 || ::pwrite(fd_.Get(), &kHeldChildWaiting, 1, 0) != 1) {
        const int error = errno != 0 ? errno : EIO;
        fd_.Reset();
        return error;
    }
    return 0;
}

LaunchOutcome LaunchMarker::Outcome() const {
    return fd_.Valid() ? OutcomeAt(fd_.Get()) : LaunchOutcome::kNotStarted;
}

LaunchOutcome ReadLaunchOutcome(const std::filesystem::path& path) {
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd.Valid() || LockFile(fd.Get(), LOCK_SH) != 0) {
        return LaunchOutcome::kNotStarted;
    }
    return OutcomeAt(fd.Get());
}

}  // namespace platform
