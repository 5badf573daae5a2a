#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/unique_fd.h"

namespace platform {

// The system's number of a running process.
using ProcessId = pid_t;

// Owns one file descriptor; closes it when destroyed.
class PipeEnd {
public:
    PipeEnd() = default;
    explicit PipeEnd(int fd) : fd_(fd) {}
    ~PipeEnd() { Close(); }
    PipeEnd(PipeEnd&& other) noexcept : fd_(other.Release()) {}
    PipeEnd& operator=(PipeEnd&& other) noexcept;
    PipeEnd(const PipeEnd&) = delete;
    PipeEnd& operator=(const PipeEnd&) = delete;

    int Get() const { return fd_; }
    bool IsOpen() const { return fd_ >= 0; }
    void Close();
    int Release();

private:
    int fd_ = -1;
};

// What a child's standard stream is connected to.
enum class StreamSetup {
    kInherit,  // the caller's own descriptor
    kNull,     // /dev/null
    kPipe,     // a pipe whose other end the caller gets
};

struct SpawnOptions {
    // Absolute path of the program; there is no PATH search and no shell.
    std::filesystem::path program;
    // When set: the file the child runs, opened read-only on `program` (which then only names it), so
    // that what runs is the file checked through this descriptor even when `program` is replaced
    // meanwhile. A script's interpreter reads it through /dev/fd/N, so the script's $0 is that name.
    std::shared_ptr<const UniqueFd> program_file;
    // argv[1] onwards; argv[0] is `argv0`, or the program's path when that is empty.
    std::vector<std::string> arguments;
    std::string argv0;
    // Empty: the caller's working folder.
    std::filesystem::path working_folder;
    // "NAME=value" entries; unset: the caller's environment.
    std::optional<std::vector<std::string>> environment;
    StreamSetup standard_input = StreamSetup::kNull;
    StreamSetup standard_output = StreamSetup::kInherit;
    StreamSetup standard_error = StreamSetup::kInherit;
    // The child leads a new process group, so Terminate() also ends whatever it started.
    bool new_process_group = true;
};

// A child started with posix_spawn: descriptors other than 0-2 closed, signal mask emptied, every signal
// disposition reset to its default. The child is ended and reaped when the object goes away, so no zombie
// is left.
class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // 0 on success, else the errno value of the failure (EINVAL for a relative program path, ENOENT for a
    // missing program, EBUSY when this object already owns a child).
    int Start(const SpawnOptions& options);

    // Starts a child set up as Start() sets it up that waits before it runs the program: it runs it once
    // Release() is called, and exits with 126 without running it when this object or the whole process
    // goes away first. Right before its exec the child writes kHeldChildStarted at offset 0 of
    // `marker_fd`, and kHeldChildExecFailed over it when the exec fails. 0 or the errno value.
    int StartHeld(const SpawnOptions& options, int marker_fd);
    // Lets a held child run its program. 0 once the program runs; else the errno value of the failure,
    // and the child is reaped.
    int Release();

    bool IsStarted() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }

    // The caller's ends of the pipes asked for in SpawnOptions (closed otherwise).
    PipeEnd& Input() { return input_; }
    PipeEnd& Output() { return output_; }
    PipeEnd& Error() { return error_; }

    // True once the child has ended. The child is not reaped, so its process group stays addressable.
    bool HasEnded() const;

    // Waits for the child's end (without a timeout: as long as it takes) and reaps it. The exit code, or
    // 128 + the signal number for a child ended by a signal; nullopt when the time ran out or there is no
    // child.
    std::optional<int> Wait(std::optional<std::chrono::milliseconds> timeout = std::nullopt);

    // Ends the child's process group (the child alone without one) with SIGKILL and reaps the child.
    // The exit code as for Wait(); nullopt when there is no child.
    std::optional<int> Terminate();

private:
    // Forks a child that runs `options` once `held` is false or Release() is called.
    int StartForked(const SpawnOptions& options, int marker_fd, bool held);
    std::optional<int> Reap(bool block);
    // Waits for the exec report of the child: 0 once it runs its program, else the errno value.
    int AwaitExec();

    pid_t pid_ = -1;
    bool own_group_ = false;
    PipeEnd input_;
    PipeEnd output_;
    PipeEnd error_;
    // A held child's gate (closed: the child goes) and the pipe its exec failure comes back on.
    PipeEnd gate_;
    PipeEnd exec_report_;
};

// What a held child's marker holds: the holder's placeholder, then what the child writes over it.
inline constexpr char kHeldChildWaiting = 'W';
inline constexpr char kHeldChildStarted = 'S';
inline constexpr char kHeldChildExecFailed = 'F';

// Writes all of `data` to a pipe. A reader that went away gives EPIPE, never SIGPIPE. 0 or the errno value.
int WriteToPipe(int fd, std::string_view data);

}  // namespace platform
