// A program is started from the very file its signature was checked on, whatever replaces its path
// between the check and the start.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/engine/install/queue_test_helpers.h"

namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

// Replaces `path` as unpacking does: the old file removed, a new one made in its place.
void ReplaceAsUnpacked(const fs::path& path, const std::string& bytes, mode_t mode) {
    ::unlink(path.c_str());
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) {
        return;
    }
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    ::close(fd);
    EXPECT_EQ(written, static_cast<ssize_t>(bytes.size()));
}

class VerifiedStartTest : public InstallQueueTest {
protected:
    fs::path Ran() const { return root_ / "ran.txt"; }
    // A shell program that appends `word` to ran.txt.
    std::string Script(const std::string& word) const {
        return "#!/bin/sh\necho " + word + " >> \"" + Ran().string() + "\"\n";
    }
    Strings RanLines() const {
        Strings lines;
        std::string text = ReadWholeFile(Ran());
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = text.find('\n', at);
            lines.push_back(text.substr(at, end - at));
            at = end == std::string::npos ? text.size() : end + 1;
        }
        return lines;
    }
    void AddSignedScript(const std::string& id, const std::string& file, const std::string& word) {
        const fs::path path = ArchiveFolder(id) / file;
        fs::create_directories(path.parent_path());
        WriteWholeFile(path, Script(word));
        signer_->Sign(path);
    }
};

struct SwapCase {
    const char* name;
    bool script;  // the signed program is a script (else a native program)
};

class SwapBeforeStartTest : public VerifiedStartTest, public ::testing::WithParamInterface<SwapCase> {};

TEST_P(SwapBeforeStartTest, TheVerifiedBytesRunNotTheFileSwappedIn) {
    AddItem("A", false, {Run("install.sh", "one")});
    if (GetParam().script) {
        AddSignedScript("A", "install.sh", "signed");
    } else {
        AddProgram("A", "install.sh");
    }
    WriteDownloadedCatalog();
    const fs::path program = ArchiveFolder("A") / "install.sh";
    int swaps = 0;
    auto session = MakeSession([&](QueuePoint point, const std::string&) {
        if (point == QueuePoint::kCommandPrepared) {
            ReplaceAsUnpacked(program, Script("UNSIGNED"), 0755);
            ++swaps;
        }
    });
    ASSERT_EQ(session->QueueSelectedItems(), 1);
    EXPECT_EQ(session->RunInstallQueue(), 1);
    EXPECT_EQ(swaps, 1);
    if (GetParam().script) {
        EXPECT_EQ(RanLines(), Strings{"signed"});
    } else {
        EXPECT_TRUE(RanLines().empty());
        EXPECT_EQ(ProgramRuns(), Strings{"one"});
    }
    EXPECT_EQ(HistoryIds(), Strings{"A"});
}

INSTANTIATE_TEST_SUITE_P(Programs, SwapBeforeStartTest,
                         ::testing::Values(SwapCase{"Script", true}, SwapCase{"Native", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A second process unpacking the same item while it installs, each round at another moment of the
// install: the program runs as signed or not at all.
TEST_F(VerifiedStartTest, UnpackingBesideTheInstallsNeverStartsAnUnsignedFile) {
    constexpr int kRounds = 40;
    constexpr auto kStep = std::chrono::milliseconds(2);
    for (int n = 0; n < kRounds; ++n) {
        const std::string id = "R" + std::to_string(n);
        AddSignedScript(id, "install.sh", "signed-" + std::to_string(n));
        list_.DeleteAll();
        AddItem(id, true, {Run("install.sh", "x")});
        WriteDownloadedCatalog();
        const fs::path program = ArchiveFolder(id) / "install.sh";
        std::thread unpacker([&] {
            std::this_thread::sleep_for(kStep * n);
            ReplaceAsUnpacked(program, Script("UNSIGNED"), 0755);
        });
        auto session = MakeSession();
        session->QueueSelectedItems();
        session->RunInstallQueue();
        unpacker.join();
    }
    const Strings runs = RanLines();
    for (const std::string& line : runs) {
        EXPECT_TRUE(line.starts_with("signed-")) << line;
    }
    std::cout << runs.size() << " of " << kRounds << " rounds ran a program\n";
}

}  // namespace
