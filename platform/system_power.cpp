#include "platform/system_power.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <mutex>
#include <system_error>
#include <utility>

#include "platform/process_spawn.h"

#include "platform/file_modes.h"

namespace platform {

namespace {

std::filesystem::path RequestLog(const MachineRoot& root) {
    return root.Run() / "restart-requests";
}

void RecordRequest(const MachineRoot& root) {
    CreateFolders(root.Run());
    const int fd =
        ::open(RequestLog(root).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, kFileMode);
    if (fd < 0) {
        return;
    }
    const std::string line = "restart " + std::to_string(getpid()) + "\n";
    if (::fchmod(fd, kFileMode) == 0) {
        // A record that cannot be written does not undo the request.
        [[maybe_unused]] const ssize_t written = ::write(fd, line.data(), line.size());
    }
    ::close(fd);
}

bool RunToTheEnd(const std::vector<std::string>& argv) {
    if (argv.empty()) {
        return false;
    }
    SpawnOptions options;
    options.program = argv[0];
    options.arguments.assign(argv.begin() + 1, argv.end());
    options.environment = std::vector<std::string>{"PATH=/usr/sbin:/usr/bin:/sbin:/bin"};
    ChildProcess child;
    if (child.Start(options) != 0) {
        return false;
    }
    const std::optional<int> status = child.Wait();
    return status && *status == 0;
}

std::mutex& RunnerMutex() {
    static std::mutex mutex;
    return mutex;
}

// Guarded by RunnerMutex(); empty means RunToTheEnd.
RebootRunner& Runner() {
    static RebootRunner runner;
    return runner;
}

}  // namespace

std::vector<std::string> SystemPower::RebootCommand() {
    std::string program = "/usr/bin/systemctl";
    if (::access(program.c_str(), X_OK) != 0 && ::access("/bin/systemctl", X_OK) == 0) {
        program = "/bin/systemctl";
    }
    return {program, "reboot"};
}

RestartAction SystemPower::RequestRestart(const MachineRoot& root) {
    if (root.IsTestRoot()) {
        RecordRequest(root);
        return RestartAction::kRecorded;
    }
    RebootRunner runner;
    {
        std::lock_guard lock(RunnerMutex());
        runner = Runner();
    }
    const std::vector<std::string> command = RebootCommand();
    const bool started = runner ? runner(command) : RunToTheEnd(command);
    return started ? RestartAction::kRebootStarted : RestartAction::kRebootFailed;
}

int SystemPower::RecordedRestartRequests(const MachineRoot& root) {
    std::ifstream log(RequestLog(root));
    int count = 0;
    // A log that does not exist fails the first getline, so the count is 0.
    for (std::string line; std::getline(log, line);) {
        ++count;
    }
    return count;
}

ScopedRebootRunner::ScopedRebootRunner(RebootRunner runner) {
    std::lock_guard lock(RunnerMutex());
    previous_ = std::exchange(Runner(), std::move(runner));
}

ScopedRebootRunner::~ScopedRebootRunner() {
    std::lock_guard lock(RunnerMutex());
    Runner() = std::move(previous_);
}

}  // namespace platform
