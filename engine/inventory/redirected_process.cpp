#include "engine/inventory/redirected_process.h"

#include "engine/common/debug_log.h"
#include "platform/stream_wait.h"
#include "platform/thread_id.h"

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
    stop_event_ = std::make_unique<platform::StopEvent>();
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
    // Output that is waiting is read before the stop is seen; closing_ bounds an endless stream.
    return platform::WaitForInputOrStop(fd, *stop_event_) && !closing_;
}

void CRedirectedProcess::ReadOutput() {
    DebugLog("[Redirect][StdOutThread] Start ThreadID(0x%x)", platform::CurrentThreadId());
    const int fd = child_.Output().Get();
    std::string collected;
    char chunk[kCollectLimit];
    for (;;) {
        if (!collected.empty() && (collected.size() >= kCollectLimit || platform::BytesWaiting(fd) == 0)) {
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
                line_event_.Set();
            }
        }
        if (!WaitForOutput(fd)) {
            break;
        }
        bool again = false;
        const long count = platform::ReadSome(fd, chunk, kCollectLimit - collected.size(), again);
        if (again) {
            continue;
        }
        if (count <= 0) {
            break;
        }
        collected.append(chunk, static_cast<size_t>(count));
    }
    DebugLog("[Redirect][StdOutThread] Stop ThreadID(0x%x)", platform::CurrentThreadId());
}

void CRedirectedProcess::ReadErrors() {
    DebugLog("[Redirect][StdErrThread] Start ThreadID(0x%x)", platform::CurrentThreadId());
    const int fd = child_.Error().Get();
    char chunk[kCollectLimit];
    while (WaitForOutput(fd)) {
        bool again = false;
        const long count = platform::ReadSome(fd, chunk, sizeof chunk, again);
        if (again) {
            continue;
        }
        if (count <= 0) {
            break;
        }
        DebugLog("%s", std::string(chunk, static_cast<size_t>(count)).c_str());
    }
    DebugLog("[Redirect][StdErrThread] Stop ThreadID(0x%x)", platform::CurrentThreadId());
}

void CRedirectedProcess::WatchProcess() {
    DebugLog("[Redirect][ProcessThread] Start ProcessThread");
    line_event_.Set();
    while (running_) {
        if (platform::WaitForStop(*stop_event_, waits_.watch_interval)) {
            break;
        }
        if (child_.HasEnded()) {
            running_ = false;
        }
    }
    DebugLog("[Redirect][ProcessThread] Stop ProcessThread");
    line_event_.Set();
}

void CRedirectedProcess::Close() {
    if (!child_.IsStarted()) {
        return;
    }
    running_ = false;
    closing_ = true;
    stop_event_->Raise();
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
    stop_event_.reset();
}
