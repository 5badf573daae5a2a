#pragma once

#include <string>
#include <string_view>

namespace platform {

class LogCapture;

// Where log records go. On a stream (stderr, a file) every record ends with a line break: one that has
// none gets a line feed, one that has its own (CR LF, LF) keeps it. Syslog frames records itself and
// gets them without their trailing CR LF. A capture for tests keeps the bytes exactly as written. On stderr,
// often a terminal, control characters other than tabs and line ends are shown as '?' (ShownLines).
//
// The target comes from PATCHWELL_LOG (read with secure_getenv at the first record):
//   "stderr" (default, also for an unknown value), "syslog", "file:PATH" (appended), "off".
// A file that cannot be opened falls back to stderr with one note there.
class LogSink {
public:
    // Writes one record; safe from any thread, records never interleave.
    static void Write(std::string_view record);
    // True when a record written now would go somewhere (a capture, or a target other than "off"); one
    // atomic load once the target is known. Lets a logger skip building a record nobody takes.
    static bool TakesRecords();

    // Sets the target from a text in the PATCHWELL_LOG forms; false (and stderr) for an unknown form.
    static bool Configure(std::string_view setting);
    // Forgets the configured target; the next record reads PATCHWELL_LOG again.
    static void Reset();

    // While the returned guard lives, records go to it (byte for byte) instead of the target.
    // Guards nest: the innermost one captures.
    [[nodiscard]] static LogCapture CaptureForTesting();
};

class LogCapture {
public:
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    ~LogCapture();

    // The bytes captured so far.
    std::string Text() const;
    void Clear();

private:
    friend class LogSink;
    friend struct LogSinkState;
    LogCapture();

    LogCapture* previous_ = nullptr;
    std::string text_;
};

}  // namespace platform
