#include "platform/log_sink.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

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

// Records without a line end run into the next one on a stream; each one ends with a break there.
TEST_F(LogSinkTest, StreamTargetsEndEveryRecordWithALineBreak) {
    const auto path = dir_ / "patchwell.log";
    { std::ofstream(path, std::ios::binary) << "earlier\n"; }
    const auto write_records = [] {
        for (const char* record : {"one\r\n", "SETUP START", "", "two\n", "three"}) {
            platform::LogSink::Write(record);
        }
    };
    const std::string expected = "one\r\nSETUP START\ntwo\nthree\n";

    ASSERT_TRUE(platform::LogSink::Configure("file:" + path.string()));
    write_records();
    platform::LogSink::Reset();
    EXPECT_EQ(ReadFile(path), "earlier\n" + expected);

    const auto err_path = dir_ / "stderr.txt";
    const int saved = ::dup(STDERR_FILENO);
    ASSERT_GE(saved, 0);
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(err, 0);
    ::dup2(err, STDERR_FILENO);
    ::close(err);
    ASSERT_TRUE(platform::LogSink::Configure("stderr"));
    write_records();
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    EXPECT_EQ(ReadFile(err_path), expected);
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

TEST_F(LogSinkTest, TakesRecordsUnlessTheTargetIsOffAndNothingCaptures) {
    const struct {
        std::string setting;
        bool takes;
    } cases[] = {
        {"stderr", true},
        {"off", false},
        {"syslog", true},
        {"", true},
        {"file:", true},
        {"journal", true},
        {"file:" + (dir_ / "taken.log").string(), true},
    };
    for (const auto& c : cases) {
        platform::LogSink::Configure(c.setting);
        EXPECT_EQ(platform::LogSink::TakesRecords(), c.takes) << c.setting;
    }
    ASSERT_TRUE(platform::LogSink::Configure("off"));
    {
        auto capture = platform::LogSink::CaptureForTesting();
        EXPECT_TRUE(platform::LogSink::TakesRecords());
    }
    EXPECT_FALSE(platform::LogSink::TakesRecords());
}

TEST_F(LogSinkTest, TakesRecordsReadsTheSettingAfterAReset) {
    const char* saved = getenv("PATCHWELL_LOG");
    const std::string previous = saved != nullptr ? saved : "";
    setenv("PATCHWELL_LOG", "off", 1);
    platform::LogSink::Reset();
    EXPECT_FALSE(platform::LogSink::TakesRecords());
    setenv("PATCHWELL_LOG", "stderr", 1);
    EXPECT_FALSE(platform::LogSink::TakesRecords());  // read once, until the next reset
    platform::LogSink::Reset();
    EXPECT_TRUE(platform::LogSink::TakesRecords());
    if (saved != nullptr) {
        setenv("PATCHWELL_LOG", previous.c_str(), 1);
    } else {
        unsetenv("PATCHWELL_LOG");
    }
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
