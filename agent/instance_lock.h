#pragma once

#include <filesystem>

// The guard against a second agent: an exclusive flock on a lock file, held until the object (or the
// process) ends.
class InstanceLock {
public:
    enum class Result { kAcquired, kAlreadyRunning, kUnavailable };

    InstanceLock() = default;
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    ~InstanceLock();

    // Opens `path` (never through a symbolic link), creating it and its folder when missing, and takes
    // the lock without waiting. kUnavailable when the file cannot be opened or locked for another reason.
    Result Acquire(const std::filesystem::path& path);

private:
    int fd_ = -1;
};

// The lock file of the agent: "TAVBackGround.lock" in the machine's runtime folder.
std::filesystem::path AgentLockFile();
