/*
 * Exercises a child process that is started in two steps: StartHeld creates it and keeps it
 * waiting, and Release lets it go on to run its program. A marker file, handed to the child as a
 * descriptor, records how far the launch got, so that another process can read the outcome by path
 * later. The fixture makes a temporary folder and acquires a marker in it before a test begins.
 * Tests then read the outcome through the open marker, or close it and read by path.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/launch_marker.h"
#include "platform/process_spawn.h"
#include "platform/unique_fd.h"

namespace {

namespace fs = std::filesystem;
using platform::LaunchOutcome;

class HeldChildTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The space in the folder name shows up code that splits paths. mkdtemp writes the final
        // name over the XXXXXX, so it needs a writable buffer.
        std::string pattern = (fs::temp_directory_path() / "pw held-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        marker_path_ = folder_ / "launch marker";
        ASSERT_EQ(marker_.Acquire(marker_path_), 0);
    }
    void TearDown() override {
        marker_.Close();
        fs::remove_all(folder_);
    }

    // A shell running `script` in the test folder.
    platform::SpawnOptions Script(const std::string& script) const {
        platform::SpawnOptions options;
        options.program = "/bin/sh";
        // After -c and the script, sh takes the next word as $0, so "a b" and "$HOME" become $1
        // and $2. They would come out changed if anything split or expanded them on the way.
        options.arguments = {"-c", script, "sh", "a b", "$HOME"};
        options.working_folder = folder_;
        return options;
    }

    // Reads until end of file or the first error. End of file comes only when no process holds the
    // write end any more, and on a non-blocking descriptor an empty pipe would end the loop early.
    static std::string ReadAll(int fd) {
        std::string out;
        char buffer[4096];
        ssize_t count;
        while ((count = ::read(fd, buffer, sizeof buffer)) > 0) {
            out.append(buffer, static_cast<size_t>(count));
        }
        return out;
    }

    fs::path folder_;
    fs::path marker_path_;
    platform::LaunchMarker marker_;
};

TEST_F(HeldChildTest, RunsNothingUntilReleasedThenRunsAsAStartedChild) {
    // F_DUPFD gives the lowest free descriptor from 200 up, without close-on-exec, so the program
    // would inherit it unless the launch closes it.
    const int leaked = ::fcntl(STDERR_FILENO, F_DUPFD, 200);
    ASSERT_GE(leaked, 200);
    // Prints four lines, checked in this order below: the arguments, the working folder, the open
    // descriptors and the blocked signals.
    platform::SpawnOptions options = Script(
        "printf '[%s]' \"$@\"; echo; pwd -P; ls /proc/self/fd | sort -n | tr '\\n' ' '; echo; "
        "grep -E '^SigBlk' /proc/self/status");
    options.standard_output = platform::StreamSetup::kPipe;
    platform::ChildProcess child;
    ASSERT_EQ(child.StartHeld(options, marker_.Fd()), 0);
    ::close(leaked);

    // Held: no output yet, and the marker is still empty.
    ::fcntl(child.Output().Get(), F_SETFL, O_NONBLOCK);
    // An empty pipe with a live writer gives -1 and EAGAIN. A result of 0 would mean that the
    // write end had closed, so that the child was gone and not held.
    char byte = 0;
    EXPECT_EQ(::read(child.Output().Get(), &byte, 1), -1);
    EXPECT_EQ(errno, EAGAIN);
    EXPECT_EQ(marker_.Outcome(), LaunchOutcome::kNotStarted);
    // The child already leads its own process group while it is held.
    EXPECT_EQ(::getpgid(child.Pid()), child.Pid());

    ASSERT_EQ(child.Release(), 0);
    ::fcntl(child.Output().Get(), F_SETFL, 0);
    // The pipe had to go back to blocking mode first, as ReadAll stops at EAGAIN. It is drained
    // before Wait so that the child cannot stall on a full pipe.
    const std::string out = ReadAll(child.Output().Get());
    EXPECT_EQ(child.Wait(), 0);
    std::istringstream lines(out);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "[a b][$HOME]");
    std::getline(lines, line);
    // pwd -P resolves links, so the expected path is resolved too, in case the temporary folder is
    // reached through one.
    EXPECT_EQ(line, fs::canonical(folder_).string());
    std::getline(lines, line);
    // The added spaces make the search match a whole number: 200 must not be found inside 1200.
    EXPECT_EQ((" " + line).find(" " + std::to_string(leaked) + " "), std::string::npos) << line;
    std::getline(lines, line);
    EXPECT_EQ(line, "SigBlk:\t0000000000000000");
    marker_.Close();
    EXPECT_EQ(platform::ReadLaunchOutcome(marker_path_), LaunchOutcome::kStarted);
}

// The holder's process ends (as when killed) before it releases the child: the program never runs, and
// a reader of the marker learns so once the child has gone.
TEST_F(HeldChildTest, HolderGoneBeforeReleaseRunsNothing) {
    // The forked holder acquires this same path itself, so the fixture gives it up first.
    marker_.Close();
    const fs::path ran = folder_ / "ran";
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    // Runs in the forked copy of the test, which reports trouble by exit status 1 for the parent
    // to check and must not return into the test runner.
    if (holder == 0) {
        platform::LaunchMarker marker;
        platform::ChildProcess child;
        if (marker.Acquire(marker_path_) != 0 ||
            child.StartHeld(Script("echo ran > ran"), marker.Fd()) != 0) {
            ::_exit(1);
        }
        ::_exit(0);  // no destructors: the child is left held, as by a kill
    }
    int status = 0;
    ASSERT_EQ(::waitpid(holder, &status, 0), holder);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(platform::ReadLaunchOutcome(marker_path_), LaunchOutcome::kNotStarted);
    EXPECT_FALSE(fs::exists(ran));
}

TEST_F(HeldChildTest, FailuresComeBackFromRelease) {
    // Both cases fail with ENOENT, and only the marker tells them apart: a missing folder stops
    // the child before it marks a start, a missing program gets as far as exec.
    const struct {
        const char* name;
        fs::path program;
        fs::path folder;
        LaunchOutcome outcome;
    } cases[] = {
        {"missing program", "/nonexistent/program", {}, LaunchOutcome::kExecFailed},
        {"missing folder", "/bin/sh", "/nonexistent/folder", LaunchOutcome::kNotStarted},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A round ends with the marker closed, so the next one acquires it again. In the first
        // round the fixture's marker is still open, and acquiring must succeed then too.
        ASSERT_EQ(marker_.Acquire(marker_path_), 0);
        platform::SpawnOptions options = Script("exit 0");
        options.program = c.program;
        options.working_folder = c.folder;
        platform::ChildProcess child;
        // Holding succeeds even with a bad path, because the child meets the error only after its
        // release.
        ASSERT_EQ(child.StartHeld(options, marker_.Fd()), 0);
        EXPECT_EQ(child.Release(), ENOENT);
        EXPECT_FALSE(child.IsStarted());
        marker_.Close();
        EXPECT_EQ(platform::ReadLaunchOutcome(marker_path_), c.outcome);
    }
    platform::ChildProcess child;
    // A marker descriptor of -1 is refused at once, and Release then has no held child to let go.
    EXPECT_EQ(child.StartHeld(Script("exit 0"), -1), EINVAL);
    EXPECT_EQ(child.Release(), EINVAL);
}

// A child that cannot mark its start does not run: nothing could tell afterwards that it did.
TEST_F(HeldChildTest, AChildThatCannotWriteItsMarkerDoesNotRun) {
    EXPECT_EQ(fs::file_size(marker_path_), 1u) << "the placeholder the child writes over";
    EXPECT_EQ(marker_.Outcome(), LaunchOutcome::kNotStarted);
    // A read-only descriptor on the real marker makes the child's write fail with EBADF, the error
    // that Release hands back.
    const UniqueFd read_only(::open(marker_path_.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(read_only.Valid());
    platform::ChildProcess child;
    ASSERT_EQ(child.StartHeld(Script("echo ran > ran"), read_only.Get()), 0);
    EXPECT_EQ(child.Release(), EBADF);
    EXPECT_FALSE(fs::exists(folder_ / "ran"));
    EXPECT_EQ(marker_.Outcome(), LaunchOutcome::kNotStarted);
}

TEST_F(HeldChildTest, MarkerRefusesALinkAndReadsAbsentAsNotStarted) {
    marker_.Close();
    EXPECT_EQ(platform::ReadLaunchOutcome(folder_ / "absent"), LaunchOutcome::kNotStarted);
    const fs::path target = folder_ / "target";
    // The temporary stream closes at the end of this statement, so the byte is in the file before
    // it is read. Read directly it means started, but through the link it must not count.
    std::ofstream(target) << "S";
    fs::create_symlink(target, folder_ / "link");
    platform::LaunchMarker marker;
    EXPECT_EQ(marker.Acquire(folder_ / "link"), ELOOP);
    EXPECT_EQ(platform::ReadLaunchOutcome(folder_ / "link"), LaunchOutcome::kNotStarted);
    EXPECT_EQ(platform::ReadLaunchOutcome(target), LaunchOutcome::kStarted);
}

}  // namespace
