#include "platform/process_spawn.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

extern char** environ;

namespace platform {

PipeEnd& PipeEnd::operator=(PipeEnd&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = other.Release();
    }
    return *this;
}

void PipeEnd::Close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

int PipeEnd::Release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
}

namespace {

// posix_spawn's attribute and file-action objects, destroyed on every path.
class SpawnSetup {
public:
    SpawnSetup() {
        posix_spawnattr_init(&attributes_);
        posix_spawn_file_actions_init(&actions_);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions_);
        posix_spawnattr_destroy(&attributes_);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    posix_spawnattr_t* Attributes() { return &attributes_; }
    posix_spawn_file_actions_t* Actions() { return &actions_; }

private:
    posix_spawnattr_t attributes_;
    posix_spawn_file_actions_t actions_;
};

// Connects one standard stream of the child. `parent_end` receives the caller's end of a pipe.
int SetUpStream(SpawnSetup& setup, StreamSetup how, int target, PipeEnd& parent_end, PipeEnd& child_end) {
    switch (how) {
        case StreamSetup::kInherit:
            return 0;
        case StreamSetup::kNull:
            return posix_spawn_file_actions_addopen(setup.Actions(), target, "/dev/null",
                                                    target == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
        case StreamSetup::kPipe: {
            int fds[2];
            if (::pipe2(fds, O_CLOEXEC) != 0) {
                return errno;
            }
            PipeEnd read_end(fds[0]);
            PipeEnd write_end(fds[1]);
            if (target == STDIN_FILENO) {
                parent_end = std::move(write_end);
                child_end = std::move(read_end);
            } else {
                parent_end = std::move(read_end);
                child_end = std::move(write_end);
            }
            return posix_spawn_file_actions_adddup2(setup.Actions(), child_end.Get(), target);
        }
    }
    return EINVAL;
}

int DecodeStatus(int status) {
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    if (WIFSIGNALED(status)) {
        return 128 + WTERMSIG(status);
    }
    return -1;
}

}  // namespace

ChildProcess::~ChildProcess() {
    Terminate();
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(other.pid_),
      own_group_(other.own_group_),
      input_(std::move(other.input_)),
      output_(std::move(other.output_)),
      error_(std::move(other.error_)) {
    other.pid_ = -1;
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        Terminate();
        pid_ = other.pid_;
        own_group_ = other.own_group_;
        input_ = std::move(other.input_);
        output_ = std::move(other.output_);
        error_ = std::move(other.error_);
        other.pid_ = -1;
    }
    return *this;
}

int ChildProcess::Start(const SpawnOptions& options) {
    if (pid_ > 0) {
        return EBUSY;
    }
    if (!options.program.is_absolute()) {
        return EINVAL;
    }

    SpawnSetup setup;
    PipeEnd child_ends[3];
    PipeEnd parent_ends[3];
    const StreamSetup streams[3] = {options.standard_input, options.standard_output, options.standard_error};
    for (int target = 0; target < 3; ++target) {
        if (int error =
                SetUpStream(setup, streams[target], target, parent_ends[target], child_ends[target])) {
            return error;
        }
    }
    if (int error = posix_spawn_file_actions_addclosefrom_np(setup.Actions(), 3)) {
        return error;
    }
    if (!options.working_folder.empty()) {
        if (int error =
                posix_spawn_file_actions_addchdir_np(setup.Actions(), options.working_folder.c_str())) {
            return error;
        }
    }

    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    sigset_t empty_mask;
    sigemptyset(&empty_mask);
    sigset_t all_signals;
    sigfillset(&all_signals);
    posix_spawnattr_setsigmask(setup.Attributes(), &empty_mask);
    posix_spawnattr_setsigdefault(setup.Attributes(), &all_signals);
    if (options.new_process_group) {
        flags |= POSIX_SPAWN_SETPGROUP;
        posix_spawnattr_setpgroup(setup.Attributes(), 0);
    }
    posix_spawnattr_setflags(setup.Attributes(), flags);

    std::string argv0 = options.argv0.empty() ? options.program.string() : options.argv0;
    std::vector<char*> argv;
    argv.push_back(argv0.data());
    std::vector<std::string> arguments = options.arguments;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    std::vector<std::string> environment_copy;
    std::vector<char*> envp;
    char** environment = environ;
    if (options.environment) {
        environment_copy = *options.environment;
        for (std::string& entry : environment_copy) {
            envp.push_back(entry.data());
        }
        envp.push_back(nullptr);
        environment = envp.data();
    }

    pid_t pid = -1;
    int error = posix_spawn(&pid, options.program.c_str(), setup.Actions(), setup.Attributes(), argv.data(),
                            environment);
    if (error != 0) {
        return error;
    }
    pid_ = pid;
    own_group_ = options.new_process_group;
    input_ = std::move(parent_ends[0]);
    output_ = std::move(parent_ends[1]);
    error_ = std::move(parent_ends[2]);
    return 0;
}

bool ChildProcess::HasEnded() const {
    if (pid_ <= 0) {
        return true;
    }
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
        if (errno != EINTR) {
            return true;
        }
    }
    return info.si_pid != 0;
}

std::optional<int> ChildProcess::Reap(bool block) {
    int status = 0;
    pid_t result;
    do {
        result = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
    } while (result < 0 && errno == EINTR);
    if (result == 0) {
        return std::nullopt;
    }
    pid_ = -1;
    if (result < 0) {
        return -1;
    }
    return DecodeStatus(status);
}

std::optional<int> ChildProcess::Wait(std::optional<std::chrono::milliseconds> timeout) {
    if (pid_ <= 0) {
        return std::nullopt;
    }
    if (!timeout) {
        return Reap(true);
    }
    const auto deadline = std::chrono::steady_clock::now() + *timeout;
    auto step = std::chrono::milliseconds(1);
    for (;;) {
        if (auto code = Reap(false)) {
            return code;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(step, deadline - now));
        step = std::min(step * 2, std::chrono::milliseconds(10));
    }
}

std::optional<int> ChildProcess::Terminate() {
    if (pid_ <= 0) {
        return std::nullopt;
    }
    // The child is not reaped yet, so its pid (and group id) cannot have been reused.
    if (own_group_) {
        ::kill(-pid_, SIGKILL);
    }
    ::kill(pid_, SIGKILL);
    return Reap(true);
}

int WriteToPipe(int fd, std::string_view data) {
    // SIGPIPE is blocked on this thread while writing; one raised here is taken back before unblocking.
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    const bool was_pending = sigismember(&pending, SIGPIPE) == 1;
    sigset_t old_mask;
    pthread_sigmask(SIG_BLOCK, &pipe_signal, &old_mask);

    int result = 0;
    while (!data.empty()) {
        ssize_t written = ::write(fd, data.data(), data.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            result = errno;
            break;
        }
        data.remove_prefix(static_cast<size_t>(written));
    }

    if (result == EPIPE && !was_pending) {
        const timespec no_wait{0, 0};
        while (sigtimedwait(&pipe_signal, nullptr, &no_wait) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
    return result;
}

}  // namespace platform
