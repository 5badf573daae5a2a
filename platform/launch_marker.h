#pragma once

#include <filesystem>

#include "platform/unique_fd.h"

namespace platform {

enum class LaunchOutcome {
    kNotStarted,  // the child went without running it, or there was no child
    kStarted,
    kExecFailed,
};

// The file a held child (ChildProcess::StartHeld) writes to once it runs its program. Its holder keeps it
// locked until the child has run the program or gone, so another process can tell afterwards, also when
// the holder was killed, whether the program was started.
class LaunchMarker {
public:
    // Opens `path` (created 0600; a link is refused), waits for the lock, which a child an earlier holder
    // left behind keeps until it has decided, and leaves the placeholder alone in the file. 0 or the errno
    // value.
    int Acquire(const std::filesystem::path& path);
    int Fd() const { return fd_.Get(); }
    // What the child held with this marker did so far.
    LaunchOutcome Outcome() const;
    // Gives up the lock; a child that still holds the file keeps it locked until it has decided.
    void Close() { fd_.Reset(); }

private:
    UniqueFd fd_;
};

// What the last child held with the marker at `path` did; waits while one still holds it undecided. An
// absent or empty marker: kNotStarted.
LaunchOutcome ReadLaunchOutcome(const std::filesystem::path& path);

}  // namespace platform
