#include <gtest/gtest.h>

#include <string>

#include "inventory_helpers.h"

namespace {

#ifdef PWREG_PATH
TEST(PatchwellMachine, PrintsTheIdentityOfASeededRoot) {
    TestMachine machine;
    const ProgramResult seeded =
        RunProgram(PWREG_PATH, {"--root", machine.Root().string(), "import",
                                std::string(PATCHWELL_SOURCE_DIR) + "/resources/machine-profile.reg"});
    ASSERT_EQ(seeded.exit_code, 0) << seeded.err;
    const ProgramResult language =
        RunProgram(PWREG_PATH, {"--root", machine.Root().string(), "set",
                                "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Nls\\Language", "InstallLanguage",
                                "sz", "0409"});
    ASSERT_EQ(language.exit_code, 0) << language.err;
    machine.WriteDmi("product_name", "NV-4410 Pro");
    machine.WriteDmi("product_serial", "SN 0042");
    machine.WriteDebuggerScript(machine.WriteBiosImage(StandardBiosTexts()));
    std::filesystem::create_directories(machine.Root() / "sys/class/block/sr0");

    const ProgramResult result = RunProgram(PATCHWELL_PATH, {"--root", machine.Root().string(), "machine"});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.out,
              "Model: NV-4410 Pro\n"
              "Serial number: SN 0042\n"
              "Test mode: 0\n"
              "OS version: 5.1.3.0\n"
              "OS type: 0 (Windows XP)\n"
              "Language: 0x09 (ENGLISH)\n"
              "BIOS version: P06A\n"
              "BIOS part code: Q7Z\n"
              "Optical drives: 0\n");
}
#endif

TEST(PatchwellMachine, EmptyRootReportsWhatCannotBeRead) {
    TestMachine machine;
    const ProgramResult result = RunProgram(PATCHWELL_PATH, {"--root", machine.Root().string(), "machine"});
    EXPECT_EQ(result.exit_code, 1);
    // Each line is searched for separately, so the other lines of the output are left open.
    for (const char* line :
         {"Model: (cannot be read)\n", "OS version: (cannot be read)\n", "OS type: 100 (not supported)\n",
          "BIOS version: (the debugger does not start)\n", "Optical drives: (cannot be enumerated)\n"}) {
        EXPECT_NE(result.out.find(line), std::string::npos) << line << result.out;
    }
}

TEST(PatchwellMachine, UsageErrorsAndHelp) {
    struct UsageCase {
        std::vector<std::string> arguments;
        int exit_code;
    };
    const UsageCase cases[] = {
        {{"--help"}, 0},
        {{}, 2},
        {{"frobnicate"}, 2},
        {{"--root"}, 2},
        {{"--quiet", "machine"}, 2},
        {{"--root", "/nonexistent-root", "machine", "extra"}, 2},
    };
    for (const UsageCase& c : cases) {
        const ProgramResult result = RunProgram(PATCHWELL_PATH, c.arguments);
        EXPECT_EQ(result.exit_code, c.exit_code) << testing::PrintToString(c.arguments);
    }
    const ProgramResult help = RunProgram(PATCHWELL_PATH, {"--help"});
    EXPECT_NE(help.out.find("  machine "), std::string::npos) << help.out;
}

}  // namespace
