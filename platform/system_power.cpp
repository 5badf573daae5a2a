#include "platform/system_power.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>
#include <system_error>

#include "platform/file_modes.h"

namespace platform {

namespace {

#ifdef PATCHWELL_ENABLE_REBOOT
constexpr bool kRebootBuilt = true;
#else
constexpr bool kRebootBuilt = false;
#endif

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

void SpawnReboot() {
    posix_spawnattr_t attributes;
    if (posix_spawnattr_init(&attributes) != 0) {
        return;
    }
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attributes, &signals);
    sigfillset(&signals);
    posix_spawnattr_setsigdefault(&attributes, &signals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    char program[] = "/usr/bin/systemctl";
    char name[] = "systemctl";
    char verb[] = "reboot";
    char* argv[] = {name, verb, nullptr};
    char path[] = "PATH=/usr/sbin:/usr/bin:/sbin:/bin";
    char* envp[] = {path, nullptr};
    pid_t child = -1;
    if (posix_spawn(&child, program, nullptr, &attributes, argv, envp) == 0) {
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }
    posix_spawnattr_destroy(&attributes);
}

}  // namespace

bool SystemPower::RebootBuilt() {
    return kRebootBuilt;
}

RestartAction SystemPower::ChooseRestartAction(const MachineRoot& root, bool reboot_built) {
    return reboot_built && !root.IsTestRoot() ? RestartAction::kReboot : RestartAction::kRecord;
}

RestartAction SystemPower::RequestRestart(const MachineRoot& root) {
    const RestartAction action = ChooseRestartAction(root, kRebootBuilt);
    if (action == RestartAction::kReboot) {
        SpawnReboot();
    } else {
        RecordRequest(root);
    }
    return action;
}

int SystemPower::RecordedRestartRequests(const MachineRoot& root) {
    std::ifstream log(RequestLog(root));
    int count = 0;
    for (std::string line; std::getline(log, line);) {
        ++count;
    }
    return count;
}

}  // namespace platform
