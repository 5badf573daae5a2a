/*
 * Starts a program as a grandchild and tells the caller whether its exec succeeded. The argument
 * array, environment and group list are built before the first fork, because the forked side must
 * not allocate memory. The first child opens a new session, forks again and exits, so the caller
 * can reap it at once and keeps no child. The result travels through a close-on-exec pipe: a
 * failed step writes its errno there, while a successful exec closes the pipe without writing.
 */
#include "platform/detached_spawn.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

extern char** environ;

namespace platform {

namespace {

// The pointers lead into the strings' own buffers, so the vector must stay alive and unchanged
// while they are in use. The closing null pointer is how execve finds the end of the list.
std::vector<char*> PointerArray(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (std::string& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// Leaves with _exit so that exit handlers and stdio buffers copied from the caller do not run or
// flush a second time.
[[noreturn]] void FailChild(int report, int error) {
    while (::write(report, &error, sizeof error) < 0 && errno == EINTR) {
    }
    ::_exit(127);
}

// Runs in the grandchild: only async-signal-safe calls.
[[noreturn]] void ExecProgram(int report, const char* program, char* const* argv, char* const* envp,
                              const char* folder, const RunAsUser* user, const gid_t* groups,
                              int group_count) {
    // A blocked signal mask and ignored signals survive an exec, so without these resets the
    // program would inherit the caller's.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
        // The kernel does not let these two be changed; a refusal for another number is ignored.
        if (signal_number != SIGKILL && signal_number != SIGSTOP) {
            sigaction(signal_number, &standard, nullptr);
        }
    }
    const int null_input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null_input < 0 || ::dup2(null_input, STDIN_FILENO) < 0) {
        FailChild(report, errno);
    }
    // Marks the descriptors instead of closing them, so the report pipe still works for the steps
    // up to the exec.
    if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
        // Kernels before 5.11: mark each possible descriptor.
        rlimit limit{};
        const rlim_t highest = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                                   ? limit.rlim_cur
                                   : 65536;
        for (rlim_t fd = 3; fd < highest; ++fd) {
            ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
        }
    }
    if (user != nullptr) {
        // The order matters: changing the groups needs privileges that setuid gives up, so the
        // user comes last.
        if (::setgroups(static_cast<std::size_t>(group_count), groups) != 0 || ::setgid(user->gid) != 0 ||
            ::setuid(user->uid) != 0) {
            FailChild(report, errno);
        }
        // Refuse to go on when root could be taken back.
        if (user->uid != 0 && ::setuid(0) == 0) {
            FailChild(report, EPERM);
        }
    }
    // Runs after the switch of user, so that user's permissions decide whether the folder can be
    // entered. An empty folder keeps the caller's directory.
    if (*folder != '\0' && ::chdir(folder) != 0) {
        FailChild(report, errno);
    }
    ::execve(program, argv, envp);
    FailChild(report, errno);
}

}  // namespace

int StartDetached(const DetachedStart& start) {
    if (!start.program.is_absolute()) {
        return EINVAL;
    }
    const std::string program = start.program.string();
    const std::string folder = start.working_folder.string();
    std::vector<std::string> arguments{program};
    arguments.insert(arguments.end(), start.arguments.begin(), start.arguments.end());
    std::vector<char*> argv = PointerArray(arguments);
    std::vector<std::string> environment_texts;
    std::vector<char*> envp;
    if (start.environment) {
        environment_texts = *start.environment;
        envp = PointerArray(environment_texts);
    }
    char* const* environment = start.environment ? envp.data() : environ;

    std::vector<gid_t> groups;
    if (start.user) {
        int count = 32;
        groups.resize(static_cast<std::size_t>(count));
        // A negative result means the array was too small, and count then holds the size needed.
        // With 40 groups the first call fails, the array grows from 32 to 40 and the second call
        // fills it.
        if (::getgrouplist(start.user->name.c_str(), start.user->gid, groups.data(), &count) < 0) {
            groups.resize(static_cast<std::size_t>(count));
            if (::getgrouplist(start.user->name.c_str(), start.user->gid, groups.data(), &count) < 0) {
                return ENOMEM;
            }
        }
        groups.resize(static_cast<std::size_t>(count));
    }

    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        return errno;
    }
    const pid_t first = ::fork();
    if (first < 0) {
        const int error = errno;
        ::close(report[0]);
        ::close(report[1]);
        return error;
    }
    if (first == 0) {
        ::setsid();
        // The grandchild does not lead the new session, so it cannot pick up a controlling
        // terminal by opening one.
        const pid_t second = ::fork();
        if (second < 0) {
            FailChild(report[1], errno);
        }
        if (second == 0) {
            ExecProgram(report[1], program.c_str(), argv.data(), environment, folder.c_str(),
                        start.user ? &*start.user : nullptr, groups.data(), static_cast<int>(groups.size()));
        }
        ::_exit(0);
    }
    ::close(report[1]);
    int status = 0;
    // Reaps the first child, which exits right after its own fork, so this wait does not last as
    // long as the program runs.
    while (::waitpid(first, &status, 0) < 0 && errno == EINTR) {
    }
    int error = 0;
    ssize_t got = 0;
    while ((got = ::read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    // A whole int is the errno of the failed step. End of file gives 0 bytes, which means the exec
    // closed the pipe and the start succeeded.
    return got == static_cast<ssize_t>(sizeof error) ? error : 0;
}

}  // namespace platform
