#include "platform/log_sink.h"

#include <fcntl.h>
#include <syslog.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/file_content.h"
#include "platform/shown_text.h"

namespace platform {

namespace {

enum class Target { kStderr, kSyslog, kFile, kOff };

// Writes one record to a stream and ends it with a line break when it has none, so the next record
// starts on its own line.
void WriteRecordToStream(int fd, std::string_view record) {
    if (record.empty()) {
        return;
    }
    if (record.back() == '\n') {
        WriteAll(fd, record.data(), record.size());
        return;
    }
    std::string line;
    line.reserve(record.size() + 1);
    line.append(record).push_back('\n');
    WriteAll(fd, line.data(), line.size());
}

}  // namespace

struct LogSinkState {
    std::mutex mutex;
    bool configured = false;
    Target target = Target::kStderr;
    int file = -1;
    bool syslog_open = false;
    LogCapture* capture = nullptr;
    // What TakesRecords answers without the lock; kUnknown until the target is configured.
    enum Taking { kUnknown, kTaking, kNotTaking };
    std::atomic<Taking> taking{kUnknown};

    static LogSinkState& Get() {
        static LogSinkState state;
        return state;
    }

    void CloseTarget() {
        if (file >= 0) {
            ::close(file);
            file = -1;
        }
        if (syslog_open) {
            closelog();
            syslog_open = false;
        }
        target = Target::kStderr;
        configured = false;
        UpdateTakingLocked();
    }

    void UpdateTakingLocked() {
        if (capture != nullptr) {
            taking = kTaking;
        } else if (!configured) {
            taking = kUnknown;
        } else {
            taking = target == Target::kOff ? kNotTaking : kTaking;
        }
    }

    bool ApplyLocked(std::string_view setting) {
        const bool applied = ApplyTargetLocked(setting);
        UpdateTakingLocked();
        return applied;
    }

    bool ApplyTargetLocked(std::string_view setting) {
        CloseTarget();
        configured = true;
        constexpr std::string_view kFilePrefix = "file:";
        if (setting.empty() || setting == "stderr") {
            target = Target::kStderr;
            return true;
        }
        if (setting == "off") {
            target = Target::kOff;
            return true;
        }
        if (setting == "syslog") {
            openlog(nullptr, LOG_PID, LOG_USER);
            syslog_open = true;
            target = Target::kSyslog;
            return true;
        }
        if (setting.substr(0, kFilePrefix.size()) == kFilePrefix && setting.size() > kFilePrefix.size()) {
            const std::string path(setting.substr(kFilePrefix.size()));
            file = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0640);
            if (file >= 0) {
                target = Target::kFile;
                return true;
            }
            const std::string note = "PATCHWELL_LOG: cannot open " + path + ", logging to stderr\n";
            WriteAll(STDERR_FILENO, note.data(), note.size());
            target = Target::kStderr;
            return false;
        }
        target = Target::kStderr;
        return false;
    }

    void EnsureConfiguredLocked() {
        if (configured) {
            return;
        }
        const char* setting = secure_getenv("PATCHWELL_LOG");
        ApplyLocked(setting != nullptr ? std::string_view(setting) : std::string_view());
    }
};

void LogSink::Write(std::string_view record) {
    LogSinkState& state = LogSinkState::Get();
    std::lock_guard lock(state.mutex);
    if (state.capture != nullptr) {
        state.capture->text_.append(record);
        return;
    }
    state.EnsureConfiguredLocked();
    switch (state.target) {
        case Target::kOff:
            return;
        case Target::kStderr:
            // Often a terminal: texts from outside cannot drive it.
            WriteRecordToStream(STDERR_FILENO, ShownLines(record));
            return;
        case Target::kFile:
            WriteRecordToStream(state.file, record);
            return;
        case Target::kSyslog: {
            std::string_view text = record;
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
                text.remove_suffix(1);
            }
            const std::string message(text);
            syslog(LOG_DEBUG, "%s", message.c_str());
            return;
        }
    }
}

bool LogSink::TakesRecords() {
    LogSinkState& state = LogSinkState::Get();
    const LogSinkState::Taking taking = state.taking.load(std::memory_order_acquire);
    if (taking != LogSinkState::kUnknown) {
        return taking == LogSinkState::kTaking;
    }
    std::lock_guard lock(state.mutex);
    state.EnsureConfiguredLocked();
    return state.taking == LogSinkState::kTaking;
}

bool LogSink::Configure(std::string_view setting) {
    LogSinkState& state = LogSinkState::Get();
    std::lock_guard lock(state.mutex);
    return state.ApplyLocked(setting);
}

void LogSink::Reset() {
    LogSinkState& state = LogSinkState::Get();
    std::lock_guard lock(state.mutex);
    state.CloseTarget();
}

LogCapture LogSink::CaptureForTesting() {
    // The object is built directly in the caller's place, so the address its constructor puts into
    // the list stays right.
    return LogCapture();
}

LogCapture::LogCapture() {
    LogSinkState& state = LogSinkState::Get();
    std::lock_guard lock(state.mutex);
    previous_ = state.capture;
    state.capture = this;
    state.UpdateTakingLocked();
}

LogCapture::~LogCapture() {
    LogSinkState& state = LogSinkState::Get();
    std::lock_guard lock(state.mutex);
    // Guards end in reverse order of creation; unlink this one wherever it sits.
    LogCapture** link = &state.capture;
    while (*link != nullptr && *link != this) {
        link = &(*link)->previous_;
    }
    if (*link == this) {
        *link = previous_;
    }
    state.UpdateTakingLocked();
}

std::string LogCapture::Text() const {
    std::lock_guard lock(LogSinkState::Get().mutex);
    // The copy is made under the lock, so a writer on another thread cannot change the text
    // meanwhile.
    return text_;
}

void LogCapture::Clear() {
    std::lock_guard lock(LogSinkState::Get().mutex);
    // Empties the text only; the capture goes on collecting.
    text_.clear();
}

}  // namespace platform
