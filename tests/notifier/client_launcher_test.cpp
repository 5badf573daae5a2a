#include "notifier/client_launcher.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/engine/common/test_machine_root.h"

namespace {

namespace fs = std::filesystem;

class ClientLauncherTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = root_.Base() / "usr local" / "bin";
        fs::create_directories(folder_);
        pkexec_ = MakeProgram("pkexec");
        client_ = MakeProgram("TavClientApp");
    }

    fs::path MakeProgram(const std::string& name) {
        const fs::path path = folder_ / name;
        std::ofstream(path) << "#!/bin/sh\n";
        fs::permissions(path, fs::perms::owner_all);
        return path;
    }

    ProgramStarter Recorder() {
        return [this](const platform::DetachedStart& start) {
            started_.push_back(start);
            return 0;
        };
    }

    TestMachineRoot root_;
    fs::path folder_;
    fs::path pkexec_;
    fs::path client_;
    std::vector<platform::DetachedStart> started_;
};

TEST_F(ClientLauncherTest, StartsTheClientThroughPkexecWithTheKeywordAsItsOneArgument) {
    PkexecClientLauncher launcher(pkexec_, client_, Recorder());
    EXPECT_TRUE(launcher.Launch("DOWNLOADCOMPLETE"));
    ASSERT_EQ(started_.size(), 1u);
    EXPECT_EQ(started_[0].program, pkexec_);
    EXPECT_EQ(started_[0].arguments, (std::vector<std::string>{client_.string(), "DOWNLOADCOMPLETE"}));
    EXPECT_EQ(started_[0].working_folder, folder_);
    EXPECT_FALSE(started_[0].environment);
    EXPECT_FALSE(started_[0].user);
}

TEST_F(ClientLauncherTest, StartsNothingWithoutTheClientOrPkexec) {
    const fs::path plain = folder_ / "plain";
    std::ofstream(plain) << "x";
    const struct {
        fs::path pkexec;
        fs::path client;
    } cases[] = {
        {pkexec_, folder_ / "missing"},   {pkexec_, plain}, {pkexec_, folder_}, {pkexec_, "TavClientApp"},
        {folder_ / "no-pkexec", client_},
    };
    for (const auto& c : cases) {
        PkexecClientLauncher launcher(c.pkexec, c.client, Recorder());
        EXPECT_FALSE(launcher.Launch("NEWUPDATE")) << c.pkexec << " " << c.client;
    }
    EXPECT_TRUE(started_.empty());

    PkexecClientLauncher failing(pkexec_, client_, [](const platform::DetachedStart&) { return ENOENT; });
    EXPECT_FALSE(failing.Launch("NEWUPDATE"));
}

TEST(InstalledClientTest, IsTheClientBesideTheRunningProgram) {
    EXPECT_EQ(InstalledClientPath(), fs::read_symlink("/proc/self/exe").parent_path() / "TavClientApp");
}

}  // namespace
