/*
 * Checks that a command which changes the product folder is refused while another program holds
 * its instance lock, and that a reading command still runs. The test takes the lock itself in
 * place of the other program, runs the harness on the same machine root and compares the folder
 * with a snapshot from before the run. The lock object lasts one pass of the loop, so the install
 * after the loop meets no holder.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/instance_lock.h"
#include "platform/machine_root.h"
#include "tests/e2e/e2e_fixture.h"

namespace e2e {
namespace {

// A harness command that changes the product folder does not run beside another product program.
class ProductFolderLockTest : public RoadTest {};

struct LockCase {
    const char* label;
    const char* holder;  // the program whose lock is held
    std::vector<std::string> command;
    int status;
    const char* message;  // in the one line on stderr; empty: none expected
};

TEST_F(ProductFolderLockTest, ChangingCommandsWaitForTheOtherProgramReadingOnesRun) {
    const std::vector<LockCase> cases = {
        {"install beside the client or another command",
         "TavClientApp",
         {"install"},
         1,
         "works on the product folder"},
        {"download beside the client or another command",
         "TavClientApp",
         {"download"},
         1,
         "works on the product folder"},
        {"check beside the agent", "TAVBackGround", {"check"}, 1, "background agent is running"},
        {"install beside the agent", "TAVBackGround", {"install"}, 1, "background agent is running"},
        {"history beside the client", "TavClientApp", {"history"}, 0, ""},
    };
    const Machine& machine = MachineUnderTest();
    for (const LockCase& c : cases) {
        SCOPED_TRACE(c.label);
        platform::InstanceLock held;
        ASSERT_EQ(
            held.Acquire(platform::InstanceLockFile(platform::MachineRoot::Under(machine.root), c.holder)),
            platform::InstanceLock::Result::kAcquired)
            << held.Failure();
        // Taken after the lock is held, so that whatever Acquire leaves on disk is not counted as
        // a change made by the command.
        const Snapshot before = TakeSnapshot(machine.ProductFolder());
        const RunResult result = Patchwell(c.command);
        ExpectCleanEnd(result, c.label);
        EXPECT_EQ(result.status, c.status) << result.out << result.err;
        // An empty message marks the case that is let through: its stderr is not searched.
        if (*c.message != '\0') {
            EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        }
        EXPECT_EQ(Differences(before, TakeSnapshot(machine.ProductFolder())), std::vector<std::string>{});
    }
    // Once the other program has ended, the command runs.
    const RunResult after = Patchwell({"install"});
    EXPECT_EQ(after.err.find("works on the product folder"), std::string::npos) << after.err;
}

}  // namespace
}  // namespace e2e
