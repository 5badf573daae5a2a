/*
 * Runs a child program over three pipes and turns its output into answers for a caller that types
 * commands. Start spawns the child and three threads: ReadOutput gathers output and lets
 * ExamineOutput update state_ under state_mutex_, ReadErrors logs the error stream, and
 * WatchProcess notes the child's end. A caller uses PrepareForAnswer, SendChildCommand and
 * WaitForLineEvent in that order, then fetches the answer. Close stops the threads through
 * closing_ and stop_event_ and ends the child.
 */
#include "engine/inventory/redirected_process.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "engine/common/debug_log.h"

namespace {

unsigned ThreadId() {
    return static_cast<unsigned>(::gettid());
}

size_t BytesWaiting(int fd) {
    int waiting = 0;
    // A failed query counts as nothing waiting, so ReadOutput examines what it already holds
    // instead of waiting for more.
    if (::ioctl(fd, FIONREAD, &waiting) != 0 || waiting < 0) {
        return 0;
    }
    return static_cast<size_t>(waiting);
}

}  // namespace

// The flag remembers a Set that comes before the Wait. Several Sets before one Wait count as one.
void AutoResetEvent::Set() {
    {
        std::lock_guard lock(mutex_);
        signalled_ = true;
    }
    changed_.notify_one();
}

bool AutoResetEvent::Wait(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, timeout, [this] { return signalled_; })) {
        return false;
    }
    signalled_ = false;
    return true;
}

CRedirectedProcess::CRedirectedProcess(RedirectWaits waits) : waits_(waits) {}

// Close joins the threads; destroying a std::thread that is still joinable would terminate the
// program.
CRedirectedProcess::~CRedirectedProcess() {
    Close();
}

int CRedirectedProcess::Start(const std::filesystem::path& program) {
    if (child_.IsStarted()) {
        return 0;
    }
    platform::SpawnOptions options;
    options.program = program;
    options.standard_input = platform::StreamSetup::kPipe;
    options.standard_output = platform::StreamSetup::kPipe;
    options.standard_error = platform::StreamSetup::kPipe;
    if (child_.Start(options) != 0) {
        return 0;
    }
    child_pid_ = child_.Pid();
    // No thread reads this eventfd, so a single write keeps it readable and wakes all three polls.
    stop_event_ = platform::PipeEnd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    // Has to be true before the watcher starts, as its loop ends as soon as it finds running_
    // false.
    running_ = true;
    closing_ = false;
    output_reader_ = std::thread(&CRedirectedProcess::ReadOutput, this);
    error_reader_ = std::thread(&CRedirectedProcess::ReadErrors, this);
    process_watcher_ = std::thread(&CRedirectedProcess::WatchProcess, this);
    return 1;
}

bool CRedirectedProcess::SendChildCommand(std::string_view command) {
    if (command.empty() || !child_.Input().IsOpen()) {
        return false;
    }
    // One command is one line: text taken from the child's output cannot type a second one.
    for (char c : command) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed and be
        // refused as control characters.
        if (static_cast<unsigned char>(c) < 0x20) {
            return false;
        }
    }
    std::string typed(command);
    typed.append("\r\n");
    {
        // Stored before the write, because the output reader may see the child's reply as soon as
        // the line is written.
        std::lock_guard lock(state_mutex_);
        state_.last_command = typed;
    }
    return platform::WriteToPipe(child_.Input().Get(), typed) == 0;
}

void CRedirectedProcess::PrepareForAnswer(ParseMode mode) {
    // One lock covers both changes, so the reader never examines output with the new mode and the
    // old answers.
    std::lock_guard lock(state_mutex_);
    ClearAnswers(state_);
    state_.mode = mode;
}

void CRedirectedProcess::SetParseMode(ParseMode mode) {
    std::lock_guard lock(state_mutex_);
    state_.mode = mode;
}

std::string CRedirectedProcess::AddressAnswer() {
    std::lock_guard lock(state_mutex_);
    return state_.address;
}

std::string CRedirectedProcess::BlockAnswer() {
    std::lock_guard lock(state_mutex_);
    return state_.block;
}

bool CRedirectedProcess::WaitForOutput(int fd) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {stop_event_.Get(), POLLIN, 0}};
    while (::poll(fds, 2, -1) < 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    // Output that is waiting is read before the stop is seen; closing_ bounds an endless stream.
    return (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0 && !closing_;
}

void CRedirectedProcess::ReadOutput() {
    DebugLog("[Redirect][StdOutThread] Start ThreadID(0x%x)", ThreadId());
    const int fd = child_.Output().Get();
    std::string collected;
    char chunk[kCollectLimit];
    for (;;) {
        // Text is examined once the pipe has run dry or the limit is reached, so a prompt without
        // a line end is seen too. Below the limit, text that ShouldExamine turns down is kept and
        // the next read adds to it.
        if (!collected.empty() && (collected.size() >= kCollectLimit || BytesWaiting(fd) == 0)) {
            bool answered = false;
            bool examined = false;
            {
                std::lock_guard lock(state_mutex_);
                if (ShouldExamine(state_, collected.size())) {
                    examined = true;
                    DebugTrace("%s", collected.c_str());
                    answered = ExamineOutput(state_, collected);
                }
            }
            if (examined) {
                collected.clear();
            }
            if (answered) {
                // Set after the answer is stored and the lock released, so a woken caller finds
                // the answer in state_.
                line_event_.Set();
            }
        }
        if (!WaitForOutput(fd)) {
            break;
        }
        const ssize_t count = ::read(fd, chunk, kCollectLimit - collected.size());
        if (count < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        if (count <= 0) {
            break;
        }
        collected.append(chunk, static_cast<size_t>(count));
    }
    DebugLog("[Redirect][StdOutThread] Stop ThreadID(0x%x)", ThreadId());
}

// Keeps the error pipe drained: a child writing to a full pipe would block. Nothing from here
// reaches state_ or line_event_.
void CRedirectedProcess::ReadErrors() {
    DebugLog("[Redirect][StdErrThread] Start ThreadID(0x%x)", ThreadId());
    const int fd = child_.Error().Get();
    char chunk[kCollectLimit];
    while (WaitForOutput(fd)) {
        const ssize_t count = ::read(fd, chunk, sizeof chunk);
        if (count < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        if (count <= 0) {
            break;
        }
        DebugLog("%s", std::string(chunk, static_cast<size_t>(count)).c_str());
    }
    DebugLog("[Redirect][StdErrThread] Stop ThreadID(0x%x)", ThreadId());
}

void CRedirectedProcess::WatchProcess() {
    DebugLog("[Redirect][ProcessThread] Start ProcessThread");
    // Releases a caller waiting for the start; the Set at the end does the same for the child's
    // end. Neither means that an answer has arrived.
    line_event_.Set();
    pollfd stop{stop_event_.Get(), POLLIN, 0};
    while (running_) {
        // The timeout paces the checks on the child, while the stop event ends the wait at once.
        const int ready = ::poll(&stop, 1, static_cast<int>(waits_.watch_interval.count()));
        if (ready > 0) {
            break;
        }
        if (child_.HasEnded()) {
            running_ = false;
        }
    }
    DebugLog("[Redirect][ProcessThread] Stop ProcessThread");
    line_event_.Set();
}

// The order matters. closing_ is set before the event, so a woken reader sees it. The watcher is
// joined before Terminate and so no longer queries child_ by then. The readers are joined before
// their pipe ends and stop_event_ close, so neither polls a closed descriptor.
void CRedirectedProcess::Close() {
    if (!child_.IsStarted()) {
        return;
    }
    running_ = false;
    closing_ = true;
    ::eventfd_write(stop_event_.Get(), 1);
    std::this_thread::sleep_for(waits_.close_settle);
    process_watcher_.join();
    child_.Input().Close();
    std::this_thread::sleep_for(waits_.close_pause);
    // The whole group goes, so nothing the child started keeps the pipes open.
    child_.Terminate();
    output_reader_.join();
    error_reader_.join();
    child_.Output().Close();
    child_.Error().Close();
    stop_event_.Close();
}
