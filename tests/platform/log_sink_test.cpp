/*
 * Checks where log records go and that their bytes arrive unchanged. Configure picks the target
 * from a setting text, Write sends a record to it, and a capture takes records over for as long as
 * it lives. The sink is reached through static calls and so is shared between tests, which is why
 * the teardown resets it.
 */
#include "platform/log_sink.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

class LogSinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "log sink-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        // Drops a file target before the folder that holds its file is removed.
        platform::LogSink::Reset();
        std::filesystem::remove_all(dir_);
    }

    static std::string ReadFile(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    std::filesystem::path dir_;
};

TEST_F(LogSinkTest, CaptureKeepsBytesExactly) {
    auto capture = platform::LogSink::CaptureForTesting();
    // The length is given because a string built from the bare literal would end at the NUL.
    const std::string with_nul("a\0b", 3);
    platform::LogSink::Write("[00:00:00.000] line\r\n");
    platform::LogSink::Write("no line end");
    platform::LogSink::Write(with_nul);
    EXPECT_EQ(capture.Text(), "[00:00:00.000] line\r\nno line end" + with_nul);
    capture.Clear();
    EXPECT_EQ(capture.Text(), "");
}

TEST_F(LogSinkTest, InnermostCaptureTakesRecordsAndOuterResumes) {
    auto outer = platform::LogSink::CaptureForTesting();
    platform::LogSink::Write("1");
    {
        // This capture ends with the block, and records then go to the outer one again. The outer
        // text is "13" because "2" went only to the inner capture.
        auto inner = platform::LogSink::CaptureForTesting();
        platform::LogSink::Write("2");
        EXPECT_EQ(inner.Text(), "2");
    }
    platform::LogSink::Write("3");
    EXPECT_EQ(outer.Text(), "13");
}

TEST_F(LogSinkTest, FileTargetAppendsRecordsAsTheyStand) {
    // The file already has a line, which shows that the target appends and does not truncate.
    const auto path = dir_ / "patchwell.log";
    { std::ofstream(path, std::ios::binary) << "earlier\n"; }
    ASSERT_TRUE(platform::LogSink::Configure("file:" + path.string()));
    platform::LogSink::Write("one\r\n");
    platform::LogSink::Write("two");
    platform::LogSink::Reset();
    // Nothing is put between records: "two" follows directly on the line end that "one" brought
    // itself.
    EXPECT_EQ(ReadFile(path), "earlier\none\r\ntwo");
}

TEST_F(LogSinkTest, OffWritesNothingAndCaptureStillWorks) {
    const auto path = dir_ / "unused.log";
    ASSERT_TRUE(platform::LogSink::Configure("file:" + path.string()));
    ASSERT_TRUE(platform::LogSink::Configure("off"));
    platform::LogSink::Write("dropped");
    auto capture = platform::LogSink::CaptureForTesting();
    platform::LogSink::Write("kept");
    EXPECT_EQ(capture.Text(), "kept");
    // ReadFile also gives an empty text for a file that does not exist, so this holds whether or
    // not Configure created it.
    EXPECT_EQ(ReadFile(path), "");
}

TEST_F(LogSinkTest, SettingForms) {
    // A file that cannot be opened is refused by Configure itself, not at the first Write. Setting
    // names are matched by case, so "FILE:" is unknown.
    const struct {
        std::string setting;
        bool accepted;
    } cases[] = {
        {"stderr", true},   {"off", true},
        {"syslog", true},   {"", true},
        {"file:", false},   {"file:" + (dir_ / "missing folder" / "x.log").string(), false},
        {"FILE:/x", false}, {"journal", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::LogSink::Configure(c.setting), c.accepted) << c.setting;
    }
}

}  // namespace
