/*
 * Runs the BIOS reader and the redirected child process end to end, over real pipes, against a
 * fake debugger. A test first builds a temporary machine, which becomes the current machine root,
 * then writes a segment image and the script that starts the debugger on it, and only then reads
 * or starts a session. Command-line switches make the debugger misbehave, and short waits keep the
 * cases without an answer quick. The later tests use the process class directly to check how
 * sessions start, refuse commands and end.
 */
#include "engine/inventory/bios_reader.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/inventory/redirected_process.h"
#include "inventory_helpers.h"
#include "platform/log_sink.h"

namespace {

using std::chrono::milliseconds;

// Waits that end a test quickly: `answer` bounds every wait for the debugger.
RedirectWaits Waits(milliseconds answer) {
    RedirectWaits waits;
    waits.after_start = milliseconds(10);
    waits.answer = answer;
    // The same bound serves for the child's end, so a test on kNoAnswer is not held up there for
    // longer than by a missing answer.
    waits.child_end = answer;
    waits.close_settle = milliseconds(10);
    waits.close_pause = milliseconds(10);
    waits.watch_interval = milliseconds(5);
    return waits;
}

// Long enough for any answer that comes; only reached when one does not.
const milliseconds kAnswered(15000);
// For cases where no usable answer is expected: running into the bound then costs 300 ms instead
// of 15 s.
const milliseconds kNoAnswer(300);

// One debugger behaviour and the texts both reads must give under it. An empty version or
// part_code means that the read yields no text, although the call still returns 1. The name
// becomes part of the test's name, so it may hold only letters, digits and underscores.
struct DialogueCase {
    const char* name;
    std::vector<std::string> switches;
    milliseconds answer;
    const char* version;
    const char* part_code;
};

// The machine is declared before the capture, so the root is in place when the capture starts, and
// the capture is destroyed before the folder is removed.
class BiosReaderTest : public testing::TestWithParam<DialogueCase> {
protected:
    TestMachine machine_;
    platform::LogCapture capture_ = platform::LogSink::CaptureForTesting();
};

// Both reads must return 1 in every row, even where the debugger is silent or leaves at once: the
// result says that the debugger was started, and the text says whether it answered.
TEST_P(BiosReaderTest, ReadsThroughTheDebugger) {
    const DialogueCase& c = GetParam();
    machine_.WriteDebuggerScript(machine_.WriteBiosImage(StandardBiosTexts()), c.switches);
    BiosReaderSettings settings;
    settings.waits = Waits(c.answer);

    // Starting from an empty string, the rows that expect "" cannot tell an untouched text from a
    // cleared one; ImageWithoutTheMarkersGivesEmptyTexts checks that with a preset text.
    std::string version;
    EXPECT_EQ(ReadBiosVersion(version, settings), 1);
    EXPECT_EQ(version, c.version);
    std::string part_code;
    EXPECT_EQ(ReadBiosPartCode(part_code, settings), 1);
    EXPECT_EQ(part_code, c.part_code);
}

// The first five rows change only how the output arrives, so the texts stay the same. With line
// feeds alone no line is ever complete, because the parser ends a line at "\r\n", so that row ends
// like a silent debugger. The rows that give no text use the short bound.
INSTANTIATE_TEST_SUITE_P(
    FaultSwitches, BiosReaderTest,
    testing::Values(DialogueCase{"Plain", {}, kAnswered, "P06A", "Q7Z"},
                    DialogueCase{"NoEcho", {"--no-echo"}, kAnswered, "P06A", "Q7Z"},
                    DialogueCase{"SplitWrites", {"--split-writes"}, kAnswered, "P06A", "Q7Z"},
                    DialogueCase{"FiveKilobyteBurst", {"--burst", "5000"}, kAnswered, "P06A", "Q7Z"},
                    DialogueCase{"StderrText", {"--stderr", "checksum warning"}, kAnswered, "P06A", "Q7Z"},
                    DialogueCase{"LineFeedOnly", {"--lf-only"}, kNoAnswer, "", ""},
                    DialogueCase{"Silent", {"--silent"}, kNoAnswer, "", ""},
                    DialogueCase{"ExitAfterSearch", {"--exit-after", "1"}, kNoAnswer, "", ""},
                    DialogueCase{"ExitAtStart", {"--exit-after", "0"}, kNoAnswer, "", ""}),
    [](const testing::TestParamInfo<DialogueCase>& info) { return std::string(info.param.name); });

// Covers two ways a start can fail: the script is absent, or it is there but may not be executed.
// Both give 0 and leave the caller's text as it was, which the preset "kept" makes visible.
TEST(BiosReader, DebuggerThatDoesNotStartGivesZero) {
    TestMachine machine;
    auto capture = platform::LogSink::CaptureForTesting();
    BiosReaderSettings settings;
    settings.waits = Waits(kNoAnswer);
    std::string version = "kept";
    EXPECT_EQ(ReadBiosVersion(version, settings), 0) << "no TAVDebug.bat";
    EXPECT_EQ(version, "kept");

    const auto script = machine.WriteDebuggerScript(machine.WriteBiosImage(StandardBiosTexts()));
    // With no execute bit set for anyone, even root cannot run the script, so the case holds
    // whoever runs the tests.
    std::filesystem::permissions(script,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    std::string part_code = "kept";
    EXPECT_EQ(ReadBiosPartCode(part_code, settings), 0) << "not executable";
    EXPECT_EQ(part_code, "kept");
}

TEST(BiosReader, ImageWithoutTheMarkersGivesEmptyTexts) {
    TestMachine machine;
    auto capture = platform::LogSink::CaptureForTesting();
    // The text differs from the marker "DiaG" only in the case of its last letter, so this also
    // shows that the search respects case.
    machine.WriteDebuggerScript(machine.WriteBiosImage({{0x100, "Diag-A-B-P06A BCPSYS"}}));
    BiosReaderSettings settings;
    settings.waits = Waits(kNoAnswer);
    std::string version = "kept";
    EXPECT_EQ(ReadBiosVersion(version, settings), 1);
    EXPECT_EQ(version, "kept") << "no match: no block, the caller's text stays";
}

TEST(BiosReader, LogsTheDialogueAndTheDebuggersErrors) {
    TestMachine machine;
    auto capture = platform::LogSink::CaptureForTesting();
    machine.WriteDebuggerScript(machine.WriteBiosImage(StandardBiosTexts()),
                                {"--stderr", "checksum warning"});
    BiosReaderSettings settings;
    settings.waits = Waits(kAnswered);
    std::string version;
    ASSERT_EQ(ReadBiosVersion(version, settings), 1);
    // Taken after the read has returned, so the Stop lines sought below show that the three
    // threads ended within the call.
    const std::string log = capture.Text();
    // The searches start at the "] " that closes the stamp, as the stamp itself differs from run
    // to run.
    EXPECT_NE(log.find("] checksum warning\r\n"), std::string::npos);
    EXPECT_NE(log.find("] RECV : s f000:0 lffff \"DiaG\"\r\n"), std::string::npos);
    EXPECT_NE(log.find("] BIOSVersion\r\n"), std::string::npos);
    // The four extra blanks are the columns 1230 to 1233 of the dump row, which lie before the
    // address 1234 where the marker starts.
    EXPECT_NE(log.find("]     DiaG-A-B-P06A-2008"), std::string::npos);
    for (const char* line :
         {"[Redirect][StdOutThread] Start ThreadID(0x", "[Redirect][StdOutThread] Stop ThreadID(0x",
          "[Redirect][StdErrThread] Start ThreadID(0x", "[Redirect][StdErrThread] Stop ThreadID(0x",
          "[Redirect][ProcessThread] Start ProcessThread", "[Redirect][ProcessThread] Stop ProcessThread"}) {
        EXPECT_NE(log.find(line), std::string::npos) << line;
    }
}

// Three threads read through the same script with the same settings, and none of them may fail or
// get a wrong text because another is busy.
TEST(BiosReader, ConcurrentReadsTakeTurns) {
    TestMachine machine;
    auto capture = platform::LogSink::CaptureForTesting();
    machine.WriteDebuggerScript(machine.WriteBiosImage(StandardBiosTexts()));
    BiosReaderSettings settings;
    settings.waits = Waits(kAnswered);
    std::string versions[3];
    int results[3] = {};
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i) {
        // The index is captured by value, since the loop changes it while the threads run. Each
        // thread writes only its own slot, and the slots are read after the joins, so no lock is
        // needed.
        readers.emplace_back([&, i] { results[i] = ReadBiosVersion(versions[i], settings); });
    }
    for (auto& reader : readers) {
        reader.join();
    }
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(results[i], 1);
        EXPECT_EQ(versions[i], "P06A");
    }
}

// State of a process from /proc: 0 when it is gone.
char ProcessState(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The line has the form "pid (name) state ...". The name may itself contain blanks or a ')',
    // so the last ')' counts: "42 (a) b) S 1" gives 'S', two places after it.
    const size_t close = text.rfind(')');
    // The test for npos comes first because npos + 2 wraps round to 1. A process that is gone has
    // no file, which leaves the text empty and gives 0.
    return close == std::string::npos || close + 2 >= text.size() ? 0 : text[close + 2];
}

TEST(RedirectedProcess, CloseEndsTheWholeGroupAndLeavesNoZombie) {
    TestMachine machine;
    auto capture = platform::LogSink::CaptureForTesting();
    const auto pid_file = machine.Root() / "grandchild.pid";
    const auto script = machine.WriteDebuggerScript(machine.WriteBiosImage(StandardBiosTexts()),
                                                    {"--grandchild", pid_file.string()});
    CRedirectedProcess process(Waits(kAnswered));
    ASSERT_EQ(process.Start(script), 1);
    const pid_t child = process.ChildPid();
    pid_t grandchild = 0;
    // The grandchild writes its process id some time after Start has returned. Until then the file
    // is absent or empty, the extraction fails and the loop tries again.
    while (grandchild == 0) {
        std::ifstream file(pid_file);
        if (!(file >> grandchild)) {
            grandchild = 0;
            std::this_thread::sleep_for(milliseconds(5));
        }
    }
    // In the done mode the parser examines nothing, so what the debugger prints on leaving is not
    // taken for an answer.
    process.PrepareForAnswer(ParseMode::kDone);
    process.SendChildCommand("q");
    process.Close();

    // waitpid would give 0 for a child still running and its id for a zombie. Only -1 with ECHILD
    // means that Close has already collected it, and errno is cleared so that the value must come
    // from this call.
    errno = 0;
    EXPECT_EQ(::waitpid(child, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD) << "the child was reaped";
    // The grandchild is killed; its new parent may take a moment to reap it.
    char state = ProcessState(grandchild);
    // Allows up to 500 times 10 ms, that is 5 s. A zombie counts as ended, since collecting it is
    // up to its new parent and not to Close.
    for (int i = 0; i < 500 && state != 0 && state != 'Z'; ++i) {
        std::this_thread::sleep_for(milliseconds(10));
        state = ProcessState(grandchild);
    }
    EXPECT_TRUE(state == 0 || state == 'Z') << "grandchild state " << state;
}

// A pipe reaches its end only when the last writer has closed it, so a process the debugger leaves
// behind could keep a reader waiting after the debugger has quit. The read must return its text
// all the same.
TEST(RedirectedProcess, BiosReadWithAGrandchildHoldingThePipesStillEnds) {
    TestMachine machine;
    auto capture = platform::LogSink::CaptureForTesting();
    const auto pid_file = machine.Root() / "grandchild.pid";
    machine.WriteDebuggerScript(machine.WriteBiosImage(StandardBiosTexts()),
                                {"--grandchild", pid_file.string()});
    BiosReaderSettings settings;
    settings.waits = Waits(kAnswered);
    std::string version;
    EXPECT_EQ(ReadBiosVersion(version, settings), 1);
    EXPECT_EQ(version, "P06A");
}

TEST(RedirectedProcess, RunningStateBelongsToEachSession) {
    TestMachine machine;
    auto capture = platform::LogSink::CaptureForTesting();
    const auto image = machine.WriteBiosImage(StandardBiosTexts());
    const auto lasting = machine.WriteDebuggerScript(image);
    const auto lasting_copy = machine.Root() / "lasting.sh";
    // WriteDebuggerScript writes to one fixed name, so the first script is copied before the
    // second replaces it. The copy keeps the permissions and stays executable.
    std::filesystem::copy_file(lasting, lasting_copy);
    const auto ending = machine.WriteDebuggerScript(image, {"--exit-after", "0"});

    CRedirectedProcess first(Waits(kAnswered));
    CRedirectedProcess second(Waits(kAnswered));
    ASSERT_EQ(first.Start(lasting_copy), 1);
    ASSERT_EQ(second.Start(ending), 1);
    while (second.IsRunning()) {
        std::this_thread::sleep_for(milliseconds(5));
    }
    EXPECT_TRUE(first.IsRunning()) << "another session's end does not stop this one";
    // The line end inside would turn one command into two, the second being "q". The next two
    // commands succeed, so the refusal leaves the session usable.
    EXPECT_FALSE(first.SendChildCommand("d F000:1234\r\nq")) << "a command is one line";
    EXPECT_TRUE(first.SendChildCommand("d F000:1234"));
    EXPECT_TRUE(first.SendChildCommand("q"));
    first.Close();
    second.Close();
    EXPECT_FALSE(first.IsRunning());
}

TEST(RedirectedProcess, CommandToAChildThatLeftFailsWithoutASignal) {
    TestMachine machine;
    auto capture = platform::LogSink::CaptureForTesting();
    const auto script =
        machine.WriteDebuggerScript(machine.WriteBiosImage(StandardBiosTexts()), {"--exit-after", "0"});
    CRedirectedProcess process(Waits(kAnswered));
    ASSERT_EQ(process.Start(script), 1);
    while (process.IsRunning()) {
        std::this_thread::sleep_for(milliseconds(5));
    }
    // The pipe's reader is gone: EPIPE, and this process lives on.
    bool sent = true;
    // Up to three tries are allowed before the failure has to show, and the loop stops at the
    // first refusal.
    for (int i = 0; i < 3 && sent; ++i) {
        sent = process.SendChildCommand("s f000:0 lffff \"DiaG\"");
    }
    EXPECT_FALSE(sent);
    EXPECT_FALSE(process.SendChildCommand("")) << "an empty command is not sent";
    process.Close();
}

}  // namespace
