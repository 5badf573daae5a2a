#include "platform/process_spawn.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

extern char** environ;

namespace platform {

PipeEnd& PipeEnd::operator=(PipeEnd&& other) noexcept {
    // Without this test a self-move would close the descriptor and leave the object with -1.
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

// Gives the descriptor up without closing it; the caller has to close it or hand it to another
// PipeEnd.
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
            // No action is needed: the child keeps descriptors 0 to 2, as Start() closes from 3
            // upwards.
            return 0;
        case StreamSetup::kNull:
            return posix_spawn_file_actions_addopen(setup.Actions(), target, "/dev/null",
                                                    target == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
        case StreamSetup::kPipe: {
            int fds[2];
            // Close-on-exec keeps both ends out of programs that other threads start meanwhile.
            // The copy made by dup2 doesn't carry the flag, so the child's stream survives its
            // exec.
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
            // The action stores just the descriptor's number, so child_end has to stay open until
            // posix_spawn has run.
            return posix_spawn_file_actions_adddup2(setup.Actions(), child_end.Get(), target);
        }
    }
    return EINVAL;
}

// The argv and envp arrays of a child, built before it starts.
class ExecArguments {
public:
    explicit ExecArguments(const SpawnOptions& options)
        : strings_{options.argv0.empty() ? options.program.string() : options.argv0} {
        strings_.insert(strings_.end(), options.arguments.begin(), options.arguments.end());
        // Pointers are taken after the last insertion; a growing vector moves its strings, and
        // short ones keep their text inside the object, so earlier pointers would dangle.
        for (std::string& text : strings_) {
            argv_.push_back(text.data());
        }
        argv_.push_back(nullptr);
        if (options.environment) {
            environment_ = *options.environment;
            for (std::string& entry : environment_) {
                envp_.push_back(entry.data());
            }
            // An environment that is set but has no entries still gets this null, so envp_ isn't
            // empty and the child starts with no variables. An unset one leaves envp_ empty, which
            // makes Envp() give the caller's environ.
            envp_.push_back(nullptr);
        }
    }
    ExecArguments(const ExecArguments&) = delete;
    ExecArguments& operator=(const ExecArguments&) = delete;

    char** Argv() { return argv_.data(); }
    char** Envp() { return envp_.empty() ? environ : envp_.data(); }

private:
    std::vector<std::string> strings_;
    std::vector<std::string> environment_;
    std::vector<char*> argv_;
    std::vector<char*> envp_;
};

// What a held child needs between fork and exec, all prepared before the fork.
struct HeldChildSetup {
    const char* program;
    char** argv;
    char** envp;
    const char* working_folder;  // null: stays
    StreamSetup streams[3];
    int stream_ends[3];  // the child's pipe ends, -1 where none
    bool new_process_group;
    bool held;
    int gate_read;
    int gate_write;
    int report_write;
    int marker_fd;
    int program_fd;        // -1: the program is looked up by its path
    bool keep_program_fd;  // a script: its interpreter reads it through /dev/fd
    int descriptor_limit;
};

// Sends the raw int that Release() reads. _exit is used so that the child doesn't run the parent's
// exit handlers or flush its copied stdio buffers.
[[noreturn]] void ReportAndExit(int report_fd, int error) {
    while (::write(report_fd, &error, sizeof error) < 0 && errno == EINTR) {
    }
    ::_exit(127);
}

// The held child: async-signal-safe calls only, as the parent may run other threads.
[[noreturn]] void RunHeldChild(const HeldChildSetup& setup) {
    const auto fail = [&](int error) { ReportAndExit(setup.report_write, error); };
    if (setup.held) {
        ::close(setup.gate_write);
    }
    // Above the standard streams, which are set up next.
    const int exec_fd = setup.program_fd >= 0 ? ::fcntl(setup.program_fd, F_DUPFD_CLOEXEC, 3) : -1;
    if (setup.program_fd >= 0 && exec_fd < 0) {
        fail(errno);
    }
    for (int target = 0; target < 3; ++target) {
        int fd = setup.stream_ends[target];
        if (setup.streams[target] == StreamSetup::kNull) {
            fd = ::open("/dev/null", target == STDIN_FILENO ? O_RDONLY : O_WRONLY);
            if (fd < 0) {
                fail(errno);
            }
        }
        if (fd >= 0 && ::dup2(fd, target) < 0) {
            fail(errno);
        }
    }
    if (setup.new_process_group) {
        ::setpgid(0, 0);
    }
    if (setup.working_folder != nullptr && ::chdir(setup.working_folder) != 0) {
        fail(errno);
    }
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
        ::sigaction(signal_number, &default_action, nullptr);
    }

    if (setup.held) {
        char go = 0;
        ssize_t got;
        while ((got = ::read(setup.gate_read, &go, 1)) < 0 && errno == EINTR) {
        }
        if (got != 1) {
            ::_exit(126);
        }
        // The byte goes over the holder's placeholder, so it needs no new space; without it the program
        // does not run, as nothing could tell later that it did.
        ssize_t marked;
        while ((marked = ::pwrite(setup.marker_fd, &kHeldChildStarted, 1, 0)) < 0 && errno == EINTR) {
        }
        if (marked != 1) {
            fail(marked < 0 ? errno : EIO);
        }
    }
    if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
        for (int fd = 3; fd < setup.descriptor_limit; ++fd) {
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
    }
    if (exec_fd >= 0 && setup.keep_program_fd && ::fcntl(exec_fd, F_SETFD, 0) != 0) {
        fail(errno);
    }
    sigset_t empty_mask;
    sigemptyset(&empty_mask);
    ::sigprocmask(SIG_SETMASK, &empty_mask, nullptr);
    if (exec_fd >= 0) {
        ::fexecve(exec_fd, setup.argv, setup.envp);
    } else {
        ::execve(setup.program, setup.argv, setup.envp);
    }
    const int error = errno;
    if (setup.held) {
        while (::pwrite(setup.marker_fd, &kHeldChildExecFailed, 1, 0) < 0 && errno == EINTR) {
        }
    }
    ReportAndExit(setup.report_write, error);
}

// An exit with 3 gives 3; an end by SIGKILL, signal 9, gives 137.
int DecodeStatus(int status) {
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    if (WIFSIGNALED(status)) {
        return 128 + WTERMSIG(status);
    }
    return -1;
}

// True when the file starts with "#!": the kernel then hands it to an interpreter by its /dev/fd name.
bool IsScript(int fd) {
    char start[2] = {};
    return ::pread(fd, start, sizeof start, 0) == 2 && start[0] == '#' && start[1] == '!';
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
      error_(std::move(other.error_)),
      gate_(std::move(other.gate_)),
      exec_report_(std::move(other.exec_report_)) {
    // The source no longer owns the child, so its destructor doesn't kill it.
    other.pid_ = -1;
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        // The child owned so far is ended and reaped first; overwriting its pid would leave it
        // running with no owner.
        Terminate();
        pid_ = other.pid_;
        own_group_ = other.own_group_;
        input_ = std::move(other.input_);
        output_ = std::move(other.output_);
        error_ = std::move(other.error_);
        gate_ = std::move(other.gate_);
        exec_report_ = std::move(other.exec_report_);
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
    if (options.program_file) {
        return StartForked(options, -1, false);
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

    ExecArguments exec(options);
    pid_t pid = -1;
    int error = posix_spawn(&pid, options.program.c_str(), setup.Actions(), setup.Attributes(), exec.Argv(),
                            exec.Envp());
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

int ChildProcess::StartHeld(const SpawnOptions& options, int marker_fd) {
    if (pid_ > 0) {
        return EBUSY;
    }
    if (!options.program.is_absolute() || marker_fd < 0) {
        return EINVAL;
    }
    return StartForked(options, marker_fd, true);
}

int ChildProcess::StartForked(const SpawnOptions& options, int marker_fd, bool held) {
    if (options.program_file && !options.program_file->Valid()) {
        return EBADF;
    }
    PipeEnd parent_ends[3];
    PipeEnd child_ends[3];
    HeldChildSetup setup{};
    for (int target = 0; target < 3; ++target) {
        const StreamSetup how = target == 0   ? options.standard_input
                                : target == 1 ? options.standard_output
                                              : options.standard_error;
        setup.streams[target] = how;
        setup.stream_ends[target] = -1;
        if (how != StreamSetup::kPipe) {
            continue;
        }
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            return errno;
        }
        parent_ends[target] = PipeEnd(target == STDIN_FILENO ? fds[1] : fds[0]);
        child_ends[target] = PipeEnd(target == STDIN_FILENO ? fds[0] : fds[1]);
        setup.stream_ends[target] = child_ends[target].Get();
    }
    int gate[2];
    if (::pipe2(gate, O_CLOEXEC) != 0) {
        return errno;
    }
    PipeEnd gate_read(gate[0]);
    PipeEnd gate_write(gate[1]);
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        return errno;
    }
    PipeEnd report_read(report[0]);
    PipeEnd report_write(report[1]);

    ExecArguments exec(options);
    const std::string program = options.program.string();
    const std::string folder = options.working_folder.string();
    setup.program = program.c_str();
    setup.argv = exec.Argv();
    setup.envp = exec.Envp();
    setup.working_folder = folder.empty() ? nullptr : folder.c_str();
    setup.new_process_group = options.new_process_group;
    setup.held = held;
    setup.gate_read = gate_read.Get();
    setup.gate_write = gate_write.Get();
    setup.report_write = report_write.Get();
    setup.marker_fd = marker_fd;
    setup.program_fd = options.program_file ? options.program_file->Get() : -1;
    setup.keep_program_fd = setup.program_fd >= 0 && IsScript(setup.program_fd);
    rlimit descriptors{};
    setup.descriptor_limit = ::getrlimit(RLIMIT_NOFILE, &descriptors) == 0 && descriptors.rlim_cur < 1u << 20
                                 ? static_cast<int>(descriptors.rlim_cur)
                                 : 1 << 20;

    // No handler of ours may run in the child before it has reset them.
    sigset_t all_signals;
    sigfillset(&all_signals);
    sigset_t old_mask;
    pthread_sigmask(SIG_SETMASK, &all_signals, &old_mask);
    const pid_t pid = ::fork();
    if (pid == 0) {
        RunHeldChild(setup);
    }
    const int fork_error = errno;
    pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
    if (pid < 0) {
        return fork_error;
    }
    if (options.new_process_group) {
        ::setpgid(pid, pid);
    }
    pid_ = pid;
    own_group_ = options.new_process_group;
    input_ = std::move(parent_ends[0]);
    output_ = std::move(parent_ends[1]);
    error_ = std::move(parent_ends[2]);
    exec_report_ = std::move(report_read);
    report_write.Close();
    if (!held) {
        return AwaitExec();
    }
    gate_ = std::move(gate_write);
    return 0;
}

int ChildProcess::Release() {
    if (pid_ <= 0 || !gate_.IsOpen()) {
        return EINVAL;
    }
    WriteToPipe(gate_.Get(), std::string_view("g", 1));
    gate_.Close();
    return AwaitExec();
}

int ChildProcess::AwaitExec() {
    // The pipe closes at the child's exec; anything sent on it is the failure of the exec.
    int error = 0;
    size_t got = 0;
    while (got < sizeof error) {
        const ssize_t n =
            ::read(exec_report_.Get(), reinterpret_cast<char*>(&error) + got, sizeof error - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        got += static_cast<size_t>(n);
    }
    exec_report_.Close();
    if (got == 0) {
        return 0;
    }
    Reap(true);
    return got == sizeof error && error != 0 ? error : ECHILD;
}

bool ChildProcess::HasEnded() const {
    if (pid_ <= 0) {
        return true;
    }
    // Zeroed because waitid also returns 0 for a child that is still running; si_pid then stays 0
    // and tells the two cases apart.
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
        if (errno != EINTR) {
            return true;
        }
    }
    return info.si_pid != 0;
}

// Callers check that pid_ is above 0 first: waitpid with -1 would take whichever child of the
// process ended. The result is nullopt while the child runs, and -1 when waitpid fails, which
// clears the pid as well.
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
        // Tried before the clock is looked at, so a timeout of 0 still collects a child that has
        // ended.
        if (auto code = Reap(false)) {
            return code;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            return std::nullopt;
        }
        // The pauses go 1, 2, 4, 8 and then 10 ms, and the last is cut to the time left: with 3 ms
        // to go it sleeps 3.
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
    // A child that had already ended isn't changed by the signal, so its own exit code comes back.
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
    // A SIGPIPE that was pending before the write belongs to someone else and has to stay pending.
    const bool was_pending = sigismember(&pending, SIGPIPE) == 1;
    sigset_t old_mask;
    pthread_sigmask(SIG_BLOCK, &pipe_signal, &old_mask);

    int result = 0;
    // A pipe may take part of the data: if 60 of 100 bytes go, the next round writes the other 40.
    // Empty data gives 0 without a write.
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

    // Takes back the signal this write raised without waiting for one. Left pending, it would be
    // delivered at the unblocking below and, by default, end the process.
    if (result == EPIPE && !was_pending) {
        const timespec no_wait{0, 0};
        while (sigtimedwait(&pipe_signal, nullptr, &no_wait) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
    return result;
}

}  // namespace platform
