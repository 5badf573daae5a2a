#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/machine_root.h"

namespace platform {

// What a restart request did.
enum class RestartAction {
    kRecorded,       // one line appended to Run()/"restart-requests"; the machine keeps running
    kRebootStarted,  // the system's reboot command accepted the request
    kRebootFailed,   // the reboot command is missing or refused (no right to restart, for one)
};

// Runs a command given as argv (argv[0] an absolute path, no shell) to its end; true when it ended with
// status 0.
using RebootRunner = std::function<bool(const std::vector<std::string>& argv)>;

// Stands in for the machine restart: the system's own reboot ("systemctl reboot", which asks logind)
// on a production machine; on a machine under a test root the request is only recorded, so no test and
// no PATCHWELL_ROOT run ever restarts the machine.
class SystemPower {
public:
    // The system's reboot command: systemctl from /usr/bin or /bin, whichever exists.
    static std::vector<std::string> RebootCommand();

    // Records the request under a test root; elsewhere runs RebootCommand() through the current runner.
    static RestartAction RequestRestart(const MachineRoot& root);

    // The restart requests recorded under `root`.
    static int RecordedRestartRequests(const MachineRoot& root);
};

// Replaces the runner of the reboot command while it lives; the previous one comes back at its end.
class ScopedRebootRunner {
public:
    explicit ScopedRebootRunner(RebootRunner runner);
    ScopedRebootRunner(const ScopedRebootRunner&) = delete;
    ScopedRebootRunner& operator=(const ScopedRebootRunner&) = delete;
    ~ScopedRebootRunner();

private:
    RebootRunner previous_;
};

}  // namespace platform
