#include "platform/file_modes.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

class FileModesTest : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "pw modes-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        base_ = pattern;
    }
    void TearDown() override { fs::remove_all(base_); }

    static mode_t ModeOf(const fs::path& path) {
        struct stat info {};
        return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
    }

    fs::path base_;
};

TEST_F(FileModesTest, FoldersAreMadeWithTheirModeWhateverTheUmask) {
    for (const mode_t mask : {mode_t{0}, mode_t{022}, mode_t{077}}) {
        SCOPED_TRACE(mask);
        const fs::path top = base_ / ("umask " + std::to_string(mask));
        const mode_t previous = ::umask(mask);
        const std::error_code made = platform::CreateFolders(top / "a" / "b");
        const int again = platform::MakeFolderAt(AT_FDCWD, (top / "a").c_str());
        ::umask(previous);
        ASSERT_FALSE(made) << made.message();
        EXPECT_EQ(again, 0);
        for (const fs::path& level : {top, top / "a", top / "a" / "b"}) {
            EXPECT_EQ(ModeOf(level), platform::kFolderMode) << level;
        }
    }
}

TEST_F(FileModesTest, AnExistingFolderKeepsItsModeAndAFileInTheWayFails) {
    fs::create_directory(base_ / "private");
    fs::permissions(base_ / "private", fs::perms::owner_all);
    EXPECT_EQ(platform::MakeFolderAt(AT_FDCWD, (base_ / "private").c_str()), 0);
    EXPECT_EQ(ModeOf(base_ / "private"), 0700u);

    std::ofstream(base_ / "file") << "x";
    EXPECT_EQ(platform::MakeFolderAt(AT_FDCWD, (base_ / "file").c_str()), ENOTDIR);
    EXPECT_EQ(platform::CreateFolders(base_ / "file" / "below"), std::errc::not_a_directory);
}

}  // namespace
