#include "platform/checked_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

class CheckedFileTest : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "pw checked-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        base_ = pattern;
        fs::permissions(base_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
        std::ofstream(base_ / "file") << "twelve bytes";
        fs::permissions(base_ / "file", fs::perms::owner_read | fs::perms::owner_write);
    }
    void TearDown() override { fs::remove_all(base_); }

    fs::path base_;
};

TEST_F(CheckedFileTest, ReadsAWholeRegularFileWithinItsLimit) {
    struct Case {
        std::uint64_t limit;
        bool read;
    };
    for (const Case c : {Case{12, true}, Case{100, true}, Case{11, false}}) {
        SCOPED_TRACE(c.limit);
        const UniqueFd fd = platform::OpenForReading(base_ / "file");
        ASSERT_TRUE(fd.Valid());
        std::string bytes;
        EXPECT_EQ(platform::ReadWholeFile(fd.Get(), c.limit, bytes), c.read);
        if (c.read) {
            EXPECT_EQ(bytes, "twelve bytes");
        }
    }
}

TEST_F(CheckedFileTest, AFifoNeitherBlocksTheOpenNorPassesForAFile) {
    ASSERT_EQ(::mkfifo((base_ / "fifo").c_str(), 0600), 0);
    const UniqueFd fd = platform::OpenForReading(base_ / "fifo");
    ASSERT_TRUE(fd.Valid());
    std::string bytes;
    EXPECT_FALSE(platform::ReadWholeFile(fd.Get(), 100, bytes));
    EXPECT_FALSE(platform::StatusOf(fd.Get())->regular);
}

TEST_F(CheckedFileTest, AFinalLinkIsFollowedOnlyWhenAsked) {
    ASSERT_EQ(::symlink((base_ / "file").c_str(), (base_ / "link").c_str()), 0);
    EXPECT_TRUE(platform::OpenForReading(base_ / "link", platform::FinalLink::kFollow).Valid());
    EXPECT_FALSE(platform::OpenForReading(base_ / "link", platform::FinalLink::kRefuse).Valid());
    EXPECT_TRUE(platform::StatusOfPath(base_ / "link", platform::FinalLink::kRefuse)->link);
    EXPECT_TRUE(platform::StatusOfPath(base_ / "link", platform::FinalLink::kFollow)->regular);
}

TEST_F(CheckedFileTest, AFileOthersMayChangeIsNotProtected) {
    const UniqueFd fd = platform::OpenForReading(base_ / "file");
    ASSERT_TRUE(fd.Valid());
    const std::optional<platform::FileStatus> status = platform::StatusOf(fd.Get());
    ASSERT_TRUE(status);
    EXPECT_EQ(status->owner, ::geteuid());
    EXPECT_TRUE(platform::IsOwnedByRootOrUs(*status));
    EXPECT_EQ(status->mode, 0600u);
    // Whether the temporary folder's own parents count as protected depends on the machine; the file's
    // own mode decides here.
    const bool before = platform::IsProtectedFromOtherAccounts(base_ / "file", fd.Get(), 8);
    fs::permissions(base_ / "file", fs::perms::group_write, fs::perm_options::add);
    EXPECT_FALSE(platform::IsProtectedFromOtherAccounts(base_ / "file", fd.Get(), 8));
    EXPECT_EQ(before, platform::IsProtectedWay(base_, 8));
}

}  // namespace
