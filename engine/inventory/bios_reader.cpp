/*
 * Reads two BIOS values by holding a typed dialogue with a memory debugger run as a child process.
 * Both readers follow one path: SearchAndDump finds a marker in the segment and dumps the memory
 * there, the text functions pick the value out of the dump, and Quit ends the child. Each command
 * needs its parse mode set beforehand. One mutex covers a whole dialogue, so a second reader waits
 * until the first has finished.
 */
#include "engine/inventory/bios_reader.h"

#include <mutex>
#include <optional>

#include "engine/common/debug_log.h"
#include "engine/common/product_paths.h"

namespace {

constexpr char kVersionSearch[] = "s f000:0 lffff \"DiaG\"";
constexpr char kPartCodeSearch[] = "s f000:0 lffff \"BCPSYS\"";

// One debugger at a time: reads from several threads take turns.
std::mutex& BiosReadMutex() {
    static std::mutex mutex;
    return mutex;
}

const std::string& Stars() {
    static const std::string stars(62, '*');
    return stars;
}

void LogFramed(const char* title, const std::string& text) {
    DebugLog("%s", Stars().c_str());
    DebugLog("%s", title);
    // The text goes in as an argument, not as the format, because dumped memory may contain '%'.
    DebugLog("%s", text.c_str());
    DebugLog("%s", Stars().c_str());
}

std::filesystem::path DebuggerProgram(const BiosReaderSettings& settings) {
    if (!settings.program.empty()) {
        return settings.program;
    }
    return GetProgramFilesPathA("\\norvane\\Norvane Patchwell\\TAVDebug.bat");
}

// Starts the debugger, searches the segment and dumps the match. The block (empty when none came
// back), or nullopt when the debugger does not start.
std::optional<std::string> SearchAndDump(CRedirectedProcess& process, const BiosReaderSettings& settings,
                                         const char* search) {
    const std::filesystem::path program = DebuggerProgram(settings);
    // Callers do not call Quit after nullopt, so the process is closed here.
    if (program.empty() || process.Start(program) == 0) {
        process.Close();
        return std::nullopt;
    }
    const RedirectWaits& waits = process.Waits();
    std::this_thread::sleep_for(waits.after_start);
    process.WaitForLineEvent(waits.answer);

    // The mode is set before the command is typed, so that even a quick answer is examined in the
    // right way.
    process.PrepareForAnswer(ParseMode::kAddress);
    process.SendChildCommand(search);
    process.WaitForLineEvent(waits.answer);

    const std::string address = process.AddressAnswer();
    // An empty string, unlike nullopt, means the debugger is still running and the caller has to
    // call Quit.
    if (address.empty()) {
        return std::string();
    }
    process.PrepareForAnswer(ParseMode::kBlock);
    process.SendChildCommand("d " + address);
    process.WaitForLineEvent(waits.answer);
    return process.BlockAnswer();
}

void Quit(CRedirectedProcess& process) {
    // Output that arrives while the debugger quits is no longer examined. Close comes last, after
    // the child has had its time to end.
    process.SetParseMode(ParseMode::kDone);
    process.SendChildCommand("q");
    process.WaitForLineEvent(process.Waits().child_end);
    process.Close();
}

}  // namespace

int ReadBiosVersion(std::string& out, const BiosReaderSettings& settings) {
    // Declared before `process`, so the lock is released only after the process object has been
    // destroyed.
    std::lock_guard turn(BiosReadMutex());
    CRedirectedProcess process(settings.waits);
    const std::optional<std::string> block = SearchAndDump(process, settings, kVersionSearch);
    if (!block) {
        return 0;
    }
    // Without a block `out` keeps its old value, and the result is still 1 because the dialogue
    // ran.
    if (!block->empty()) {
        DebugLog("%s", Stars().c_str());
        DebugLog("%s", kVersionSearch);
        DebugLog("%s", block->c_str());
        DebugLog("%s", Stars().c_str());
        const std::string text = BuildTextColumn(*block);
        LogFramed("F000", text);
        BiosVersionFromText(text, out);
        LogFramed("DiaG", text);
        LogFramed("BIOSVersion", out);
    }
    Quit(process);
    return 1;
}

int ReadBiosPartCode(std::string& out, const BiosReaderSettings& settings) {
    std::lock_guard turn(BiosReadMutex());
    CRedirectedProcess process(settings.waits);
    const std::optional<std::string> block = SearchAndDump(process, settings, kPartCodeSearch);
    if (!block) {
        return 0;
    }
    if (!block->empty()) {
        // A block without the marker texts makes `out` empty, while no block at all leaves it as
        // it was.
        out = BiosPartCodeFromText(BuildTextColumn(*block));
    }
    Quit(process);
    return 1;
}
