#include "engine/common/product_locks.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tests/engine/common/test_machine_root.h"

namespace {

namespace fs = std::filesystem;

TEST(HelpViewerLockFileTest, RootAndTestMachinesUseTheProductRuntimeFolder) {
    std::string error;
    EXPECT_EQ(HelpViewerLockFileFor(platform::MachineRoot::Production(), 0, nullptr, error),
              fs::path("/run/norvane/TAVHelp.lock"));
    TestMachineRoot root;
    // A desktop user on a test machine too, whatever its own runtime folder.
    EXPECT_EQ(HelpViewerLockFileFor(root.Root(), 4242, nullptr, error), root.Root().Run() / "TAVHelp.lock");
    EXPECT_EQ(HelpViewerLockFile(error), root.Root().Run() / "TAVHelp.lock");
}

struct UserFolderCase {
    std::string name;
    std::string value;     // the variable's text; "<unset>" for none; "$" stands for the test folder
    const char* expected;  // the lock file under the test folder, or null when refused
    const char* reason;    // part of the refusal
};

class HelpViewerUserLockTest : public ::testing::TestWithParam<UserFolderCase> {};

// A desktop user's runtime folder and what may stand in for it, in a temporary folder.
TEST_P(HelpViewerUserLockTest, LivesInTheUsersOwnCheckedRuntimeFolder) {
    const UserFolderCase& c = GetParam();
    TestMachineRoot scratch;
    const fs::path base = scratch.Base();
    // As root the folders are given to another account; otherwise they are ours.
    const uid_t user = ::geteuid() == 0 ? 4242 : ::geteuid();
    const auto make_folder = [&](const fs::path& folder, mode_t mode) {
        fs::create_directories(folder);
        ASSERT_EQ(::chmod(folder.c_str(), mode), 0);
        if (::geteuid() == 0) {
            ASSERT_EQ(::chown(folder.c_str(), user, static_cast<gid_t>(-1)), 0);
        }
    };
    make_folder(base / "user", 0700);
    make_folder(base / "open", 0755);
    fs::create_directory_symlink(base / "user", base / "link");
    fs::create_directory_symlink(base, base / "parent link");
    std::ofstream(base / "file") << "not a folder";

    std::string value = c.value;
    if (const size_t at = value.find('$'); at != std::string::npos) {
        value.replace(at, 1, base.string());
    }
    std::string error;
    const std::optional<fs::path> lock = HelpViewerLockFileFor(
        platform::MachineRoot::Production(), user, c.value == "<unset>" ? nullptr : value.c_str(), error);
    if (c.expected != nullptr) {
        EXPECT_EQ(lock, base / c.expected) << error;
        return;
    }
    EXPECT_FALSE(lock.has_value()) << *lock;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << "one line";
}

INSTANTIATE_TEST_SUITE_P(
    Folders, HelpViewerUserLockTest,
    ::testing::Values(UserFolderCase{"private", "$/user", "user/norvane/TAVHelp.lock", nullptr},
                      UserFolderCase{"trailing_separator", "$/user/", "user/norvane/TAVHelp.lock", nullptr},
                      UserFolderCase{"unset", "<unset>", nullptr, "is not set"},
                      UserFolderCase{"empty", "", nullptr, "is not set"},
                      UserFolderCase{"relative", "run/user", nullptr, "not an absolute path"},
                      UserFolderCase{"missing", "$/none", nullptr, "No such file"},
                      UserFolderCase{"a_file", "$/file", nullptr, "is not a folder"},
                      UserFolderCase{"a_link", "$/link", nullptr, "symbolic link"},
                      UserFolderCase{"through_a_link", "$/parent link/user", nullptr, "symbolic link"},
                      UserFolderCase{"through_dot_dot", "$/open/../user", "user/norvane/TAVHelp.lock",
                                     nullptr},
                      UserFolderCase{"open_to_others", "$/open", nullptr, "mode 0700"},
                      UserFolderCase{"another_owner", "/", nullptr, "not owned by this user"}),
    [](const ::testing::TestParamInfo<UserFolderCase>& info) { return info.param.name; });

}  // namespace
