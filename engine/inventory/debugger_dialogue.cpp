/*
 * Interprets the debugger's output as it arrives in pieces and extracts the BIOS values from the
 * finished dump. ExamineOutput follows the state's mode: it either assembles lines until an
 * address appears or gathers a dump block until the prompt returns. DialogueState carries the
 * unfinished line, the answers and the block flag from one piece to the next, so the pieces must
 * be passed in order. BuildTextColumn then reduces a block to its characters, which the version
 * and part code functions search.
 */
#include "engine/inventory/debugger_dialogue.h"

#include <vector>

#include "engine/common/debug_log.h"

namespace {

constexpr size_t kEchoCompareLength = 19;
constexpr size_t kTextColumnOffset = 61;
constexpr size_t kTextColumnWidth = 16;
constexpr std::string_view kDumpLineStart = "F000:";

// A line as the debugger's dialogue reads it: leading CR and LF skipped, cut at its CR, one leading
// prompt '-' skipped.
std::string_view NormaliseLine(std::string_view line) {
    // For "\r\n-F000:1234\r\n" the result is "F000:1234". Without the prompt skipped, the colon
    // would not be the fifth character and the address would be missed.
    while (!line.empty() && (line.front() == '\r' || line.front() == '\n')) {
        line.remove_prefix(1);
    }
    line = line.substr(0, line.find('\r'));
    if (!line.empty() && line.front() == '-') {
        line.remove_prefix(1);
    }
    return line;
}

bool LineHasEnded(const std::string& line) {
    const size_t size = line.size();
    // A bare CR LF does not count as a line. It stays in the buffer and becomes the start of the
    // next line, where NormaliseLine drops it.
    return size >= 3 && line[size - 1] == '\n' && line[size - 2] == '\r';
}

bool ExamineForAddress(DialogueState& state, std::string_view collected) {
    for (char c : collected) {
        state.line.push_back(c);
        if (!LineHasEnded(state.line)) {
            // Output without a line end cannot grow the buffer past the limit; the text so far is
            // dropped and collecting starts again.
            if (state.line.size() >= kCollectLimit) {
                state.line.clear();
            }
            continue;
        }
        const std::string ended = std::move(state.line);
        // A moved-from string has no guaranteed content, so it is emptied before the next line
        // begins.
        state.line.clear();
        const std::string_view line = NormaliseLine(ended);
        if (IsEchoOfCommand(line, state.last_command)) {
            DebugLog("RECV : %s", std::string(line).c_str());
        }
        if (IsAddressLine(line)) {
            state.address = std::string(line.substr(0, kAddressLength));
            state.answer_length = static_cast<int>(state.address.size());
            // Only the first address counts; the rest of this collection is not looked at.
            return true;
        }
    }
    return false;
}

bool ExamineForBlock(DialogueState& state, std::string_view collected) {
    if (!state.block_started) {
        // The first line is the echo of the dump command, unless the debugger does not echo and the
        // output starts with a dump line.
        const size_t line_feed = collected.find('\n');
        if (!IsAddressLine(NormaliseLine(collected.substr(0, line_feed)))) {
            if (line_feed == std::string_view::npos) {
                return false;
            }
            // The line feed itself stays at the front of the block, so a prompt that follows the
            // echo directly is still recognised below.
            collected.remove_prefix(line_feed);
        }
        state.block_started = true;
    }
    // The block never exceeds the limit, so this cannot wrap. With 2000 bytes kept and 100 new
    // ones, room is 47 and the other 53 are dropped.
    const size_t room = kBlockLimit - state.block.size();
    state.block.append(collected.substr(0, room));
    state.answer_length = static_cast<int>(state.block.size());
    const size_t last_line_feed = state.block.rfind('\n');
    // Only a lone '-' after the last line feed is the prompt; dashes inside dump lines do not end
    // the block.
    const bool prompt_shown = last_line_feed != std::string::npos &&
                              std::string_view(state.block).substr(last_line_feed + 1) == "-";
    // A full block also counts as ready, since its prompt could no longer be stored.
    return prompt_shown || state.block.size() == kBlockLimit;
}

}  // namespace

void ClearAnswers(DialogueState& state) {
    // The mode and the last command stay too; setting them is up to the caller.
    state.address.clear();
    state.block.clear();
    state.block_started = false;
    state.answer_length = 0;
}

bool ShouldExamine(const DialogueState& state, size_t collected) {
    if (state.mode == ParseMode::kBlock && state.block_started) {
        return collected > 0;
    }
    // With 4 bytes kept, 5 new ones still wait, and a sixth starts the examination.
    return state.line.size() + collected > kExamineThreshold;
}

bool ExamineOutput(DialogueState& state, std::string_view collected) {
    switch (state.mode) {
        case ParseMode::kAddress:
            return ExamineForAddress(state, collected);
        case ParseMode::kBlock:
            return ExamineForBlock(state, collected);
        case ParseMode::kDone:
            return false;
    }
    return false;
}

bool IsEchoOfCommand(std::string_view line, std::string_view last_command) {
    // Both search commands are longer than 19 characters, so their closing quote and CR LF stay
    // out of the comparison. The view's substr accepts shorter text without failing.
    return line.substr(0, kEchoCompareLength) == last_command.substr(0, kEchoCompareLength);
}

bool IsAddressLine(std::string_view line) {
    // An echoed "d F000:1234" has its colon in seventh place, so it is not mistaken for an address
    // or dump line.
    return line.size() > 4 && line[4] == ':';
}

std::string BuildTextColumn(std::string_view block) {
    std::string text;
    for (size_t position = block.find(kDumpLineStart); position != std::string_view::npos;
         position = block.find(kDumpLineStart, position + 1)) {
        const size_t column = position + kTextColumnOffset;
        // The last dump line may be cut off by the block limit, and substr throws for a start
        // beyond the end. A line cut inside the column adds the characters it has.
        if (column < block.size()) {
            text.append(block.substr(column, kTextColumnWidth));
        }
    }
    return text;
}

void BiosVersionFromText(std::string_view text, std::string& out) {
    if (text.find("DiaG") == std::string_view::npos) {
        out.clear();
        return;
    }
    // Parts as a tokenizer sees them: runs of '-' separate, empty parts do not count.
    std::vector<std::string_view> parts;
    size_t position = 0;
    while (parts.size() < 4) {
        // After the last part `position` is npos; the search then finds nothing and the loop ends.
        position = text.find_first_not_of('-', position);
        if (position == std::string_view::npos) {
            break;
        }
        const size_t end = text.find('-', position);
        parts.push_back(text.substr(position, end == std::string_view::npos ? end : end - position));
        position = end;
    }
    // "DiaG-A--B-1234XY" has the parts "DiaG", "A", "B" and "1234XY", which gives "1234". With
    // three parts `out` is left alone.
    if (parts.size() == 4) {
        out = std::string(parts[3].substr(0, 4));
    }
}

std::string BiosPartCodeFromText(std::string_view text) {
    constexpr std::string_view kSystem = "BCPSYS";
    constexpr std::string_view kDevel = "DEVEL";
    for (size_t system = text.find(kSystem); system != std::string_view::npos;
         system = text.find(kSystem, system + 1)) {
        const size_t devel = text.find(kDevel, system + kSystem.size());
        if (devel != std::string_view::npos) {
            // The start is at most the text's length, so substr cannot throw; text ending early
            // gives fewer than 3 characters. "BCPSYS-DEVELA1B" gives "A1B".
            return std::string(text.substr(devel + kDevel.size(), 3));
        }
    }
    return {};
}
