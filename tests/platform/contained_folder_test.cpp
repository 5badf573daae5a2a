#include "platform/contained_folder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using platform::ContainedFolder;

namespace {

class ContainedFolderTest : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "pw contained-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        base_ = pattern;
        outside_ = base_ / "outside";
        fs::create_directory(outside_);
        int error = 0;
        folder_ = ContainedFolder::Open((base_ / "inside" / "deeper").string(), error);
        ASSERT_TRUE(folder_.has_value()) << error;
    }
    void TearDown() override {
        fs::permissions(base_, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(base_);
    }

    static mode_t ModeOf(const fs::path& path) {
        struct stat info {};
        return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
    }
    fs::path Inside() const { return base_ / "inside" / "deeper"; }

    fs::path base_;
    fs::path outside_;
    std::optional<ContainedFolder> folder_;
};

TEST_F(ContainedFolderTest, FilesGetTheirModeWithoutWriteForOthersWhateverTheUmask) {
    struct Case {
        std::uint32_t asked;
        mode_t expected;
    };
    const Case cases[] = {{0666, 0644}, {0777, 0755}, {0444, 0444}, {04777, 0755}};
    const mode_t previous = ::umask(077);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        const std::vector<std::string> parts = {"a", "b", "file"};
        int error = 0;
        const UniqueFd file = folder_->CreateFile(parts, c.asked, ContainedFolder::Existing::kReplace, error);
        ASSERT_TRUE(file.Valid()) << error;
        EXPECT_EQ(ModeOf(Inside() / "a" / "b" / "file"), c.expected);
        EXPECT_EQ(ModeOf(Inside() / "a"), 0755);
    }
    ::umask(previous);
}

TEST_F(ContainedFolderTest, LinksPlantedInsideNeverLeadOut) {
    ASSERT_EQ(::symlink(outside_.c_str(), (Inside() / "level").c_str()), 0);
    ASSERT_EQ(::symlink((outside_ / "target").c_str(), (Inside() / "leaf").c_str()), 0);
    const std::vector<std::vector<std::string>> cases = {{"level", "file"}, {"leaf"}, {"level", "x", "file"}};
    for (const std::vector<std::string>& parts : cases) {
        SCOPED_TRACE(parts.front() + "/" + parts.back());
        int error = 0;
        EXPECT_FALSE(folder_->CreateFile(parts, 0666, ContainedFolder::Existing::kReplace, error).Valid());
        EXPECT_NE(error, 0);
    }
    EXPECT_NE(folder_->CreateFolders(std::vector<std::string>{"level", "x"}), 0);
    EXPECT_TRUE(fs::is_empty(outside_));
    EXPECT_TRUE(fs::is_symlink(Inside() / "leaf"));
}

TEST_F(ContainedFolderTest, WhatStandsAtTheTargetDecidesTheCreation) {
    fs::create_directory(Inside() / "folder");
    std::ofstream(Inside() / "readonly") << "old";
    fs::permissions(Inside() / "readonly", fs::perms::owner_read);
    struct Case {
        const char* name;
        ContainedFolder::Existing existing;
        int error;  // 0: created
    };
    const Case cases[] = {
        {"folder", ContainedFolder::Existing::kReplace, EISDIR},
        {"readonly", ContainedFolder::Existing::kRefuseReadOnly, EACCES},
        {"readonly", ContainedFolder::Existing::kReplace, 0},
        {"new", ContainedFolder::Existing::kRefuseReadOnly, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int error = 0;
        const std::vector<std::string> parts = {c.name};
        const UniqueFd file = folder_->CreateFile(parts, 0666, c.existing, error);
        EXPECT_EQ(file.Valid(), c.error == 0);
        EXPECT_EQ(error, c.error);
    }
    EXPECT_EQ(fs::file_size(Inside() / "readonly"), 0u);
}

TEST_F(ContainedFolderTest, AFileWhereTheFolderShouldBeIsRefused) {
    std::ofstream(base_ / "plain") << "x";
    int error = 0;
    EXPECT_FALSE(ContainedFolder::Open((base_ / "plain" / "below").string(), error).has_value());
    EXPECT_EQ(error, ENOTDIR);
}

TEST_F(ContainedFolderTest, APrivateFolderIsThisAccountsAloneAndNeverALink) {
    fs::create_directory(base_ / "wide");
    fs::permissions(base_ / "wide", fs::perms::all);
    ASSERT_EQ(::chmod(outside_.c_str(), 0755), 0);
    ASSERT_EQ(::symlink(outside_.c_str(), (base_ / "link").c_str()), 0);
    std::ofstream(base_ / "file") << "x";
    struct Case {
        const char* name;
        bool usable;
    };
    for (const Case c : {Case{"new", true}, Case{"wide", true}, Case{"link", false}, Case{"file", false}}) {
        SCOPED_TRACE(c.name);
        std::string refusal;
        EXPECT_EQ(ContainedFolder::OpenPrivate(base_ / c.name, refusal).has_value(), c.usable) << refusal;
        EXPECT_EQ(refusal.empty(), c.usable);
        if (c.usable) {
            EXPECT_EQ(ModeOf(base_ / c.name), 0700);
        }
    }
    EXPECT_EQ(ModeOf(outside_), 0755);  // a link is refused, its target left as it was
}

TEST_F(ContainedFolderTest, OnlyUnheldRegularFilesOfOursAreRemoved) {
    std::ofstream(Inside() / "stale") << "x";
    std::ofstream(Inside() / "held") << "x";
    fs::create_directory(Inside() / "folder");
    std::ofstream(outside_ / "target") << "x";
    ASSERT_EQ(::symlink((outside_ / "target").c_str(), (Inside() / "link").c_str()), 0);
    const UniqueFd holder(::open((Inside() / "held").c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_EQ(::flock(holder.Get(), LOCK_EX), 0);

    const std::optional<ContainedFolder> folder = ContainedFolder::OpenExisting(Inside());
    ASSERT_TRUE(folder);
    const std::vector<std::string> names = folder->EntryNames();
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()),
              (std::set<std::string>{"stale", "held", "folder", "link"}));
    for (const char* name : {"stale", "held", "folder", "link"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(folder->RemoveUnheldFile(name), std::string(name) == "stale");
    }
    EXPECT_FALSE(fs::exists(Inside() / "stale"));
    EXPECT_TRUE(fs::exists(Inside() / "held"));
    EXPECT_TRUE(fs::exists(outside_ / "target"));
    EXPECT_FALSE(ContainedFolder::OpenExisting(base_ / "link-to-nothing").has_value());
}

}  // namespace
