#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/machine_root.h"
#include "platform/unique_fd.h"

namespace platform {

// The guard against a second instance of a program: an exclusive lock on a lock file, held until the
// object (or the process) ends. The lock is an open-file-description lock, so another process can test
// it without taking it. The lock file is made 0600 by its owner inside a folder that only root (or the
// running account, when that is not root) may write; a lock file or folder others could reach is refused,
// so no other account can hold the lock.
class InstanceLock {
public:
    enum class Result {
        kAcquired,
        kAlreadyRunning,
        kRefused,      // the folder or the file is a link, or others may write or open them
        kUnavailable,  // the file cannot be made, opened or locked for another reason
    };

    InstanceLock() = default;
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Opens `path` (never through a symbolic link), creating it and its folder (0755) when missing, and
    // takes the lock without waiting. Failure() says why for kRefused and kUnavailable.
    Result Acquire(const std::filesystem::path& path);
    bool IsHeld() const { return fd_.Valid(); }
    const std::string& Failure() const { return failure_; }

private:
    UniqueFd fd_;
    std::string failure_;
};

// True when some process holds the instance lock at `path`; the lock is only tested, never taken. A
// missing file is not held; a file that cannot be tested counts as held.
bool IsInstanceLockHeld(const std::filesystem::path& path);

// The lock file of the program `name` ("TAVBackGround", "TavClientApp", "TAVHelp"): "<name>.lock" in the
// machine's runtime folder.
std::filesystem::path InstanceLockFile(const MachineRoot& root, std::string_view name);

}  // namespace platform
