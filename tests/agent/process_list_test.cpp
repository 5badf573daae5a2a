#include "agent/process_list.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/process_spawn.h"
#include "tests/engine/common/test_machine_root.h"

namespace {

namespace fs = std::filesystem;

TEST(IsProcessRunningTest, FindsACopiedBinaryByItsWholeLongName) {
    TestMachineRoot root;
    // 20 characters: longer than the kernel's 15-character process name.
    const fs::path copy = root.Base() / "TavClientAppLongName";
    fs::copy_file("/bin/sleep", copy);
    platform::ChildProcess child;
    platform::SpawnOptions options;
    options.program = copy;
    // Long enough for the table, and short enough that a child left behind ends by itself.
    options.arguments = {"60"};
    ASSERT_EQ(child.Start(options), 0);

    const struct {
        std::string path;
        int found;
    } cases[] = {
        {"C:\\Program Files\\norvane\\TAVCLIENTAPPLONGNAME.EXE", 1},
        {(root.Base() / "tavclientapplongname").string(), 1},
        {"\"TavClientApp LongName.exe\"", 1},
        // The cut name the kernel keeps, and a longer one, are other programs.
        {"TavClientAppLon", 0},
        {"TavClientAppLongNameX.exe", 0},
        {"", 0},
    };
    for (const auto& c : cases) {
        // Starts at -1 to show that the call sets it even when nothing matches; the return value
        // is 1 either way.
        int found = -1;
        EXPECT_EQ(IsProcessRunning(c.path, found), 1) << c.path;
        EXPECT_EQ(found, c.found) << c.path;
    }

    child.Terminate();
    int found = -1;
    EXPECT_EQ(IsProcessRunning("TavClientAppLongName", found), 1);
    // The lookup follows at once, so the process has to be gone when Terminate returns.
    EXPECT_EQ(found, 0);
}

TEST(IsInstalledProgramRunningTest, CountsOnlyTheProgramOfTheInstalledFolder) {
    TestMachineRoot root;
    const fs::path installed = root.Base() / "bin" / "TavClientApp";
    const fs::path foreign = root.Base() / "home" / "TAVClientApp";
    fs::create_directories(installed.parent_path());
    fs::create_directories(foreign.parent_path());
    fs::copy_file("/bin/sleep", installed);
    fs::copy_file("/bin/sleep", foreign);
    const auto start = [](const fs::path& program, platform::ChildProcess& child) {
        platform::SpawnOptions options;
        options.program = program;
        options.arguments = {"60"};
        ASSERT_EQ(child.Start(options), 0);
    };
    const auto found_for = [](const fs::path& path) {
        int found = -1;
        EXPECT_EQ(IsInstalledProgramRunning(path, found), 1) << path;
        return found;
    };

    platform::ChildProcess user_program;
    start(foreign, user_program);
    EXPECT_EQ(found_for(installed), 0);
    int by_name = 0;
    EXPECT_EQ(IsProcessRunning(installed.string(), by_name), 1);
    EXPECT_EQ(by_name, 1);  // the name alone cannot tell them apart

    platform::ChildProcess client;
    start(installed, client);
    EXPECT_EQ(found_for(installed), 1);
    EXPECT_EQ(found_for(installed.parent_path() / "TAVCLIENTAPP.exe"), 1);
    EXPECT_EQ(found_for(root.Base() / "bin" / ".." / "bin" / "TavClientApp"), 1);
    EXPECT_EQ(found_for(root.Base() / "TavClientApp"), 0);
    int relative = -1;
    EXPECT_EQ(IsInstalledProgramRunning("TavClientApp", relative), 0);
    EXPECT_EQ(relative, 0);
}

}  // namespace
