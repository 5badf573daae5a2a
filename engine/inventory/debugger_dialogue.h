#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The dialogue with the memory debugger behind "TAVDebug.bat": what its output means at each step.
// These functions keep no state of their own; the reader thread owns a DialogueState per child.

enum class ParseMode : uint8_t {
    kAddress = 0,  // look for an address line ("F000:1234")
    kBlock = 1,    // take the dump block
    kDone = 2,     // output is no longer examined
};

// At most this many bytes of output are collected between two examinations.
inline constexpr size_t kCollectLimit = 2048;
// At most this many bytes of a dump block are kept.
inline constexpr size_t kBlockLimit = 2047;
// Output of this many bytes or fewer waits for more before it is examined.
inline constexpr size_t kExamineThreshold = 9;
// An address line's answer: its first 9 characters.
inline constexpr size_t kAddressLength = 9;

struct DialogueState {
    ParseMode mode = ParseMode::kAddress;
    // The text last typed, with its CR LF.
    std::string last_command;
    // An unfinished line, kept for the next examination (at most kCollectLimit bytes).
    std::string line;
    // The address answer (mode 0) and the block answer (mode 1).
    std::string address;
    std::string block;
    bool block_started = false;
    int answer_length = 0;
};

// Clears both answers before a command is typed; the unfinished line is kept.
void ClearAnswers(DialogueState& state);

// True when `collected` bytes of output are examined once no more bytes are waiting: more than 9 bytes
// together with the unfinished line kept from before, or any bytes once a block has started (its prompt
// may come alone).
bool ShouldExamine(const DialogueState& state, size_t collected);

// Examines one collection of output in the state's mode. True when an answer is ready: an address line
// was found (mode 0), or the block ends with the debugger's prompt or is full (mode 1).
bool ExamineOutput(DialogueState& state, std::string_view collected);

// True when the line's first 19 characters are those of the last command (the debugger's echo).
bool IsEchoOfCommand(std::string_view line, std::string_view last_command);

// True for a line whose fifth character is ':' ("F000:1234").
bool IsAddressLine(std::string_view line);

// The dump's character column: for every "F000:" in the block, the (at most) 16 characters that begin
// 61 characters after it.
std::string BuildTextColumn(std::string_view block);

// The BIOS version in a text column: with "DiaG" in it, the first 4 characters of the fourth '-'
// separated part (`out` unchanged when there is none); without "DiaG", empty.
void BiosVersionFromText(std::string_view text, std::string& out);

// The BIOS part code: the 3 characters after the first "DEVEL" that follows a "BCPSYS"; else empty.
std::string BiosPartCodeFromText(std::string_view text);
