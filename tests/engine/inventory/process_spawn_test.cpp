/*
 * Checks ChildProcess by running small /bin/sh scripts and looking at what the child sees: its
 * arguments, folder, descriptors, signal state and process group. It also covers ending a child,
 * refused starts and writing to a pipe without a reader. A started child must be waited for or
 * terminated, and its output has to be read before the wait.
 */
#include "platform/process_spawn.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "inventory_helpers.h"

namespace {

const std::filesystem::path kShell = "/bin/sh";

// Runs a small script in a child set up by ChildProcess and returns its standard output.
std::string RunScript(const std::string& script, const std::vector<std::string>& arguments = {},
                      const std::filesystem::path& folder = {}) {
    platform::ChildProcess child;
    platform::SpawnOptions options;
    options.program = kShell;
    // With -c the first operand after the script becomes $0, so "sh" fills that place and the
    // caller's arguments start at $1.
    options.arguments = {"-c", script, "sh"};
    options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
    options.working_folder = folder;
    options.standard_output = platform::StreamSetup::kPipe;
    EXPECT_EQ(child.Start(options), 0);
    child.Input().Close();
    std::string out;
    char buffer[4096];
    ssize_t count;
    // Reads to the end before waiting: a child that writes more than the pipe holds would block,
    // and Wait would not return.
    while ((count = ::read(child.Output().Get(), buffer, sizeof buffer)) > 0) {
        out.append(buffer, static_cast<size_t>(count));
    }
    EXPECT_EQ(child.Wait(), 0);
    return out;
}

TEST(ChildProcess, PassesTheArgumentsExactly) {
    // printf repeats its format for each argument, so the brackets show every boundary and an
    // empty argument prints as [].
    EXPECT_EQ(RunScript("printf '[%s]' \"$@\"", {"a b", "", "$HOME", "\"q\"", "x;y"}),
              "[a b][][$HOME][\"q\"][x;y]");
}

TEST(ChildProcess, StartsInTheWorkingFolder) {
    TestMachine machine;
    const auto folder = machine.Root() / "Program Files";
    // pwd -P resolves links, so the expected path is made canonical as well.
    EXPECT_EQ(RunScript("pwd -P", {}, folder), std::filesystem::canonical(folder).string() + "\n");
}

TEST(ChildProcess, ClosesOtherDescriptorsAndResetsSignals) {
    // Far above what the shell opens itself.
    const int leaked = ::fcntl(STDERR_FILENO, F_DUPFD, 200);
    ASSERT_GE(leaked, 200);
    // Ignored signals and the blocked mask both survive exec; a child that did not reset them
    // would show them in its status.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction previous {};
    ::sigaction(SIGUSR1, &ignore, &previous);
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR2);
    sigset_t old_mask;
    ::pthread_sigmask(SIG_BLOCK, &blocked, &old_mask);

    const std::string out =
        RunScript("ls /proc/self/fd | sort -n | tr '\\n' ' '; grep -E '^Sig(Blk|Ign)' /proc/self/status");

    ::pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
    ::sigaction(SIGUSR1, &previous, nullptr);
    ::close(leaked);
    // The checks come after the signal state is restored, so a failing assertion leaves nothing
    // changed for later tests. The spaces on both sides match a whole number only.
    EXPECT_EQ(out.find(" " + std::to_string(leaked) + " "), std::string::npos) << out;
    EXPECT_NE(out.find("SigBlk:\t0000000000000000"), std::string::npos) << out;
    // SIGUSR1 is bit 9 (0x200) of the ignored set.
    const size_t ignored = out.find("SigIgn:\t");
    ASSERT_NE(ignored, std::string::npos);
    // "SigIgn:" and the tab are 8 characters, followed by 16 hex digits.
    const unsigned long mask = std::stoul(out.substr(ignored + 8, 16), nullptr, 16);
    EXPECT_EQ(mask & 0x200ul, 0ul) << out;
}

TEST(ChildProcess, LeadsItsOwnProcessGroupAndIsReaped) {
    platform::ChildProcess child;
    platform::SpawnOptions options;
    options.program = kShell;
    options.arguments = {"-c", "exit 7"};
    ASSERT_EQ(child.Start(options), 0);
    const pid_t pid = child.Pid();
    // The shell may have exited by now, but its pid stays valid until Wait reaps it.
    EXPECT_EQ(::getpgid(pid), pid);
    EXPECT_EQ(child.Wait(), 7);
    EXPECT_FALSE(child.IsStarted());
    EXPECT_EQ(child.Wait(), std::nullopt);
}

TEST(ChildProcess, TerminateEndsAChildThatWouldRunOn) {
    platform::ChildProcess child;
    platform::SpawnOptions options;
    options.program = kShell;
    // The shell ignores the polite signals, so only SIGKILL can end it: 128 + 9 = 137.
    options.arguments = {"-c", "trap '' TERM HUP INT; while :; do sleep 1; done"};
    ASSERT_EQ(child.Start(options), 0);
    EXPECT_EQ(child.Wait(std::chrono::milliseconds(20)), std::nullopt);
    EXPECT_FALSE(child.HasEnded());
    EXPECT_EQ(child.Terminate(), 128 + SIGKILL);
}

TEST(ChildProcess, RefusesWhatItCannotStart) {
    TestMachine machine;
    platform::ChildProcess child;
    platform::SpawnOptions options;
    options.program = "sh";
    EXPECT_EQ(child.Start(options), EINVAL) << "relative program";
    options.program = machine.Root() / "Program Files" / "missing";
    EXPECT_EQ(child.Start(options), ENOENT);
    options.program = kShell;
    options.working_folder = machine.Root() / "no such folder";
    // Only failure is required here, not a certain error number. The same object is used for all
    // three attempts, since a refused start leaves it unstarted.
    EXPECT_NE(child.Start(options), 0);
    EXPECT_FALSE(child.IsStarted());
}

TEST(WriteToPipe, ReaderGoneGivesEpipeNotSigpipe) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]);
    EXPECT_EQ(platform::WriteToPipe(fds[1], "text"), EPIPE);
    // A SIGPIPE that was blocked during the write would stay pending, so success also needs an
    // empty pending set.
    sigset_t pending;
    sigemptyset(&pending);
    ::sigpending(&pending);
    EXPECT_FALSE(sigismember(&pending, SIGPIPE));
    ::close(fds[1]);
}

}  // namespace
