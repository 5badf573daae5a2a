#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "engine/inventory/debugger_dialogue.h"
#include "platform/process_spawn.h"
#include "platform/stream_wait.h"

// The waits of a debugger session. Production keeps these values; tests shorten them.
struct RedirectWaits {
    std::chrono::milliseconds after_start{500};
    std::chrono::milliseconds answer{5000};
    std::chrono::milliseconds child_end{10000};
    std::chrono::milliseconds close_settle{500};
    std::chrono::milliseconds close_pause{100};
    std::chrono::milliseconds watch_interval{10};
};

// An event that releases one waiter and then resets itself.
class AutoResetEvent {
public:
    void Set();
    // True when the event was set within `timeout`.
    bool Wait(std::chrono::milliseconds timeout);

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool signalled_ = false;
};

// A child whose standard input, output and error are pipes, with an output reader, an error reader and
// a process watcher. One object is one session; its state is its own, so sessions never share a flag.
class CRedirectedProcess {
public:
    explicit CRedirectedProcess(RedirectWaits waits = {});
    ~CRedirectedProcess();
    CRedirectedProcess(const CRedirectedProcess&) = delete;
    CRedirectedProcess& operator=(const CRedirectedProcess&) = delete;

    // Starts `program` (an absolute path, no shell) in the caller's working folder and environment, and
    // the three threads. 1, or 0 when the child cannot be started.
    int Start(const std::filesystem::path& program);

    // Stores `command` as the last command and types it with CR LF. An empty command, or one holding a
    // control character, is not sent. False when it was not sent or could not be written.
    bool SendChildCommand(std::string_view command);

    // Waits for an answer, the child's start or its end.
    bool WaitForLineEvent(std::chrono::milliseconds timeout) { return line_event_.Wait(timeout); }

    // Clears both answers and sets the parse mode before the next command.
    void PrepareForAnswer(ParseMode mode);
    void SetParseMode(ParseMode mode);
    std::string AddressAnswer();
    std::string BlockAnswer();

    // Stops the threads, ends the child's whole process group, reaps the child and closes the pipes.
    void Close();

    const RedirectWaits& Waits() const { return waits_; }
    // True while the child runs.
    bool IsRunning() const { return running_; }
    platform::ProcessId ChildPid() const { return child_pid_; }

private:
    void ReadOutput();
    void ReadErrors();
    void WatchProcess();
    // Waits for readable output or the stop event: true when output can be read.
    bool WaitForOutput(int fd);

    RedirectWaits waits_;
    AutoResetEvent line_event_;
    std::unique_ptr<platform::StopEvent> stop_event_;
    std::atomic<bool> running_{false};
    std::atomic<bool> closing_{false};
    std::mutex state_mutex_;
    DialogueState state_;
    platform::ChildProcess child_;
    platform::ProcessId child_pid_ = -1;
    std::thread output_reader_;
    std::thread error_reader_;
    std::thread process_watcher_;
};
