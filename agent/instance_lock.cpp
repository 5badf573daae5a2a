/*
 * Uses a file lock as the sign that an agent is running. The kernel drops the lock with its last
 * descriptor, so a crashed agent blocks nobody although the file remains.
 */
#include "agent/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/machine_root.h"

InstanceLock::~InstanceLock() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

InstanceLock::Result InstanceLock::Acquire(const std::filesystem::path& path) {
    std::error_code error;
    // The error is not examined: if the folder is still missing, the open below fails and reports
    // it.
    std::filesystem::create_directories(path.parent_path(), error);
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        return Result::kUnavailable;
    }
    int locked = 0;
    while ((locked = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (locked != 0) {
        // Read before close, which may change errno.
        const bool held = errno == EWOULDBLOCK;
        ::close(fd);
        return held ? Result::kAlreadyRunning : Result::kUnavailable;
    }
    // The old lock is released only once the new one is held, so a failed second call keeps it.
    if (fd_ >= 0) {
        ::close(fd_);
    }
    fd_ = fd;
    return Result::kAcquired;
}

std::filesystem::path AgentLockFile() {
    return platform::CurrentMachineRoot().Run() / "TAVBackGround.lock";
}
