/*
 * Runs FetchToFile against a loopback HTTP server living in the test process and judges a fetch by
 * its status, the bytes left in the target file and the requests the server recorded. A test first
 * registers a body with SetFile, may set faults, and may write a partial file to the target path;
 * that partial file is what makes the fetcher ask for a range. The table of fault cases runs one
 * shared test body, while stalls, redirects, large offsets and a killed process have tests of
 * their own. UrlServer is checked last, without a server.
 */
#include "engine/download/http_fetcher.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "download_test_helpers.h"

namespace fs = std::filesystem;

namespace {

// Lets a table row or test name just the fault it sets: `change` edits a default ServerFaults, so
// the other fields keep their well-behaved defaults.
template <typename Change>
ServerFaults With(Change change) {
    ServerFaults faults;
    change(faults);
    return faults;
}

// Gives a test its own server and an empty temporary folder. The target file does not exist until
// the test or the fetcher writes it.
class FetcherTest : public testing::Test {
protected:
    void SetUp() override {
        // The space puts a path with a blank through each fetch. mkdtemp replaces the X characters
        // in place, hence a writable string and not a constant.
        std::string pattern = (fs::temp_directory_path() / "pw fetch-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        target_ = folder_ / "PKG1.zip";
    }
    void TearDown() override { fs::remove_all(folder_); }

    // Collects the Range lines of all recorded requests in order of arrival, as raw text.
    // Comparing the whole list therefore checks the spelling, the offset and the number of range
    // requests at once; the prefix match is case-sensitive.
    std::vector<std::string> RangeHeaders() const {
        std::vector<std::string> ranges;
        for (const auto& request : server_.Requests()) {
            for (const auto& line : request.headerLines) {
                if (line.rfind("Range", 0) == 0) {
                    ranges.push_back(line);
                }
            }
        }
        return ranges;
    }

    TestHttpServer server_;
    fs::path folder_;
    fs::path target_;
};

TEST_F(FetcherTest, ResumesFromThePartialFileWithTheRangeHeader) {
    const std::string body = PatternBytes(5000);
    server_.SetFile("/PKG1.zip", body);
    // The first 1000 of 5000 bytes are on disk, so the fetcher should ask from offset 1000, the
    // first byte it lacks, and append the other 4000.
    WriteWholeFile(target_, body.substr(0, 1000));

    const FetchResult result = FetchToFile(server_.Url("/PKG1.zip"), target_, LoopbackFetchOptions());

    EXPECT_EQ(result.status, FetchStatus::kComplete) << result.error;
    // The size is that of the whole file, not the 4000 bytes this transfer brought.
    EXPECT_EQ(result.size, 5000u);
    EXPECT_EQ(RangeHeaders(), std::vector<std::string>{"Range:bytes=1000-"});
    EXPECT_EQ(ReadWholeFile(target_), body);
    for (const auto& request : server_.Requests()) {
        EXPECT_EQ(request.Header("User-Agent"), "TAVBackGround");
    }
}

TEST_F(FetcherTest, CompleteFileIsNotFetchedAgain) {
    const std::string body = PatternBytes(3000);
    server_.SetFile("/PKG1.zip", body);
    WriteWholeFile(target_, body);

    const FetchResult result = FetchToFile(server_.Url("/PKG1.zip"), target_, LoopbackFetchOptions());

    EXPECT_EQ(result.status, FetchStatus::kAlreadyComplete);
    EXPECT_EQ(result.size, 3000u);
    // The complete file must be recognised from its length alone: a request for "bytes=3000-"
    // would show up here.
    EXPECT_TRUE(RangeHeaders().empty());
    EXPECT_EQ(ReadWholeFile(target_), body);
}

TEST_F(FetcherTest, BlocksAreAtMost64KB) {
    const std::string body = PatternBytes(1 << 20);
    server_.SetFile("/PKG1.zip", body);
    FetchOptions options = LoopbackFetchOptions();
    std::uint64_t last = 0;
    std::uint64_t largest = 0;
    // `written` is a running total, so the size of a block is its difference from the previous
    // call. Starting `last` at 0 is right only because no partial file exists.
    options.progress = [&](std::uint64_t written, std::uint64_t total) {
        EXPECT_EQ(total, body.size());
        largest = std::max(largest, written - last);
        last = written;
    };

    const FetchResult result = FetchToFile(server_.Url("/PKG1.zip"), target_, options);

    EXPECT_EQ(result.status, FetchStatus::kComplete) << result.error;
    EXPECT_LE(largest, 64u * 1024u);
    EXPECT_EQ(ReadWholeFile(target_), body);
}

// What a fault of the server leaves in the file.
struct FaultCase {
    const char* name;
    ServerFaults faults;
    std::size_t partialBytes;  // 0: no file beforehand
    FetchStatus expected;
    // Expected file afterwards: nullopt for no file, else that many leading bytes of the body.
    std::optional<std::size_t> keptBytes;
    // Garbage makes the origin of the final bytes visible: after a restart no 'x' may remain, and
    // after a refused answer the 'x' bytes must still be there.
    bool partialIsGarbage = false;  // the partial file does not match the body
};

class FetcherFaultTest : public FetcherTest, public testing::WithParamInterface<FaultCase> {};

TEST_P(FetcherFaultTest, WritesOnlyWhatTheAnswerAllows) {
    const FaultCase& fault = GetParam();
    const std::string body = PatternBytes(20000);
    server_.SetFile("/PKG1.zip", body);
    std::string partial;
    // With 0 bytes no file is created at all, which differs from an empty one: the cases expecting
    // nullopt check that the fetcher did not create it either.
    if (fault.partialBytes > 0) {
        partial = fault.partialIsGarbage ? std::string(fault.partialBytes, 'x')
                                         : body.substr(0, fault.partialBytes);
        WriteWholeFile(target_, partial);
    }
    server_.SetFaults(fault.faults);

    const FetchResult result = FetchToFile(server_.Url("/PKG1.zip"), target_, LoopbackFetchOptions());

    EXPECT_EQ(result.status, fault.expected) << result.error;
    // Three outcomes: no file, the garbage left untouched, or a prefix of the body. A garbage case
    // that ends with another length, such as 1000 bytes before and 20000 after, belongs to the
    // last branch, since the file must have been rewritten.
    if (!fault.keptBytes) {
        EXPECT_FALSE(fs::exists(target_));
    } else if (fault.partialIsGarbage && *fault.keptBytes == fault.partialBytes) {
        EXPECT_EQ(ReadWholeFile(target_), partial);
    } else {
        EXPECT_EQ(ReadWholeFile(target_), body.substr(0, *fault.keptBytes));
        // For ShortBodyOnResume this is 1000 bytes from disk plus 3000 received, 4000 in all.
        EXPECT_EQ(result.size, *fault.keptBytes);
    }
}

// An answer with a bad status, no length or a mismatched range must leave the disk as it was,
// while a body cut short keeps what arrived. Two cases start again from byte 0: a server that
// ignores the range, and a local file of 30000 bytes where the server has 20000.
INSTANTIATE_TEST_SUITE_P(
    Faults, FetcherFaultTest,
    testing::Values(
        FaultCase{"RangeIgnoredStartsAgain", With([](ServerFaults& f) { f.honourRange = false; }), 1000,
                  FetchStatus::kComplete, 20000, true},
        FaultCase{"NotFound", With([](ServerFaults& f) { f.status = 404; }), 0, FetchStatus::kBadStatus,
                  std::nullopt, false},
        FaultCase{"NotFoundOnResume", With([](ServerFaults& f) { f.status = 404; }), 1000,
                  FetchStatus::kBadStatus, 1000, false},
        FaultCase{"ServerError", With([](ServerFaults& f) { f.status = 500; }), 0, FetchStatus::kBadStatus,
                  std::nullopt, false},
        FaultCase{"NoContentLength", With([](ServerFaults& f) { f.omitContentLength = true; }), 0,
                  FetchStatus::kNoLength, std::nullopt, false},
        FaultCase{"ShortBodyKeepsThePart", With([](ServerFaults& f) { f.shortBodyAt = 7000; }), 0,
                  FetchStatus::kTransferFailed, 7000, false},
        FaultCase{"ShortBodyOnResume", With([](ServerFaults& f) { f.shortBodyAt = 3000; }), 1000,
                  FetchStatus::kTransferFailed, 4000, false},
        FaultCase{"RangeAtTheWrongOffset", With([](ServerFaults& f) { f.contentRangeStart = 0; }), 1000,
                  FetchStatus::kBadStatus, 1000, true},
        FaultCase{"RangeOfAnotherFile", With([](ServerFaults& f) { f.contentRangeTotal = 99999; }), 1000,
                  FetchStatus::kBadStatus, 1000, true},
        FaultCase{"RedirectToFile", With([](ServerFaults& f) { f.redirectTo = "file:///etc/passwd"; }), 0,
                  FetchStatus::kConnectFailed, std::nullopt, false},
        FaultCase{"LongerFileStartsAgain", ServerFaults{}, 30000, FetchStatus::kComplete, 20000, true}),
    [](const testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

TEST_F(FetcherTest, ResumeOffsetsAreNotCutTo32Bits) {
    // Cut to 32 bits, this offset would become 5,000,000,000 - 4,294,967,296 = 705,032,704, and
    // the header would show it.
    const std::uint64_t partial = 5'000'000'000ull;
    server_.SetFile("/PKG1.zip", "small");
    // The announced length has to exceed the partial size, or there would be nothing left to
    // resume. The real body stays five bytes long, so the result of the fetch is ignored and just
    // the header is checked.
    server_.SetFaults(With([](ServerFaults& f) { f.announcedLength = 6'000'000'000ull; }));
    // resize_file needs an existing file. Growing it this way sets the length without writing five
    // gigabytes of data.
    WriteWholeFile(target_, "");
    fs::resize_file(target_, partial);

    FetchToFile(server_.Url("/PKG1.zip"), target_, LoopbackFetchOptions());

    EXPECT_EQ(RangeHeaders(), std::vector<std::string>{"Range:bytes=5000000000-"});
}

TEST_F(FetcherTest, FollowsRedirectsWithinHttp) {
    const std::string body = PatternBytes(4000);
    server_.SetFile("/real/PKG1.zip", body);
    // A second server with its own port, so the redirect leads to another host and port pair and
    // not just to another path.
    TestHttpServer redirector;
    redirector.SetFaults(With([&](ServerFaults& f) { f.redirectTo = server_.Url("/real/PKG1.zip"); }));

    const FetchResult result = FetchToFile(redirector.Url("/PKG1.zip"), target_, LoopbackFetchOptions());

    EXPECT_EQ(result.status, FetchStatus::kComplete) << result.error;
    EXPECT_EQ(ReadWholeFile(target_), body);
}

// These URLs fail as kBadUrl before any transfer. In the RedirectToFile case above the first URL
// is valid http and the refusal comes later, as kConnectFailed.
TEST_F(FetcherTest, RefusesOtherSchemes) {
    for (const char* url : {"file:///etc/passwd", "ftp://127.0.0.1/PKG1.zip", "PKG1.zip", ""}) {
        EXPECT_EQ(FetchToFile(url, target_, LoopbackFetchOptions()).status, FetchStatus::kBadUrl) << url;
    }
    EXPECT_FALSE(fs::exists(target_));
    EXPECT_TRUE(IsFetchableUrl("HTTPS://host/a.zip"));
}

TEST_F(FetcherTest, StalledServerEndsByTheLowSpeedTimeout) {
    const std::string body = PatternBytes(200000);
    server_.SetFile("/PKG1.zip", body);
    server_.SetFaults(With([](ServerFaults& f) { f.stallAt = 50000; }));
    FetchOptions options = LoopbackFetchOptions();
    // One second keeps the test short; the server itself would wait in the stall until released.
    options.lowSpeedTime = std::chrono::seconds(1);

    const FetchResult result = FetchToFile(server_.Url("/PKG1.zip"), target_, options);

    EXPECT_EQ(result.status, FetchStatus::kTransferFailed);
    EXPECT_EQ(ReadWholeFile(target_), body.substr(0, 50000));
}

TEST_F(FetcherTest, TricklingServerEndsByTheLowSpeedFloor) {
    // Five bytes a second never stall a read, and would bring the file in 40 s.
    const std::string body = PatternBytes(200);
    server_.SetFile("/PKG1.zip", body);
    server_.SetFaults(With([](ServerFaults& f) { f.bytePause = std::chrono::milliseconds(200); }));
    FetchOptions options = LoopbackFetchOptions();
    // At one byte per 200 ms about ten bytes arrive in this window. The exact count depends on
    // timing, so the test only requires that the file is incomplete.
    options.lowSpeedTime = std::chrono::seconds(2);

    const FetchResult result = FetchToFile(server_.Url("/PKG1.zip"), target_, options);

    EXPECT_EQ(result.status, FetchStatus::kTransferFailed) << result.error;
    EXPECT_LT(ReadWholeFile(target_).size(), body.size());
}

TEST_F(FetcherTest, StopPredicateEndsAStalledDownloadAndKeepsThePart) {
    const std::string body = PatternBytes(200000);
    server_.SetFile("/PKG1.zip", body);
    server_.SetFaults(With([](ServerFaults& f) { f.stallAt = 50000; }));
    FetchOptions options = LoopbackFetchOptions();
    // Far longer than the test should take, so the low-speed limit, which would give
    // kTransferFailed, does not get in before the predicate.
    options.lowSpeedTime = std::chrono::seconds(60);
    std::uint64_t written = 0;
    options.progress = [&written](std::uint64_t now, std::uint64_t) { written = now; };
    // Both conditions are needed. The server can reach its stall while sent bytes are still on
    // their way to the client, and stopping then would leave fewer than 50000 bytes in the file.
    options.stop = [&] { return server_.Stalled() && written == 50000; };

    const FetchResult result = FetchToFile(server_.Url("/PKG1.zip"), target_, options);

    EXPECT_EQ(result.status, FetchStatus::kStopped);
    const std::string kept = ReadWholeFile(target_);
    EXPECT_EQ(kept, body.substr(0, kept.size()));
    EXPECT_EQ(kept.size(), 50000u);
}

TEST_F(FetcherTest, ProcessKilledMidDownloadResumesToAnIdenticalFile) {
    const std::string body = PatternBytes(8 << 20);
    const std::size_t stall_at = 3 << 20;
    server_.SetFile("/PKG1.zip", body);
    server_.SetFaults(With([&](ServerFaults& f) { f.stallAt = stall_at; }));

    // Only the calling thread exists in the child after fork. The server thread goes on in the
    // parent and answers the child over loopback.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        FetchToFile(server_.Url("/PKG1.zip"), target_, LoopbackFetchOptions());
        // _exit skips destructors and exit handlers, so the child does not run the fixture's
        // clean-up on the shared folder. Getting here means the fetch ended before the kill, and
        // the WIFSIGNALED check then fails.
        _exit(0);
    }
    // The child has written everything before the stall once the file reaches that size.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Until the child creates the file, file_size reports an error; that counts as size 0 and
    // polling goes on.
    const auto size_now = [this] {
        std::error_code error;
        const auto size = fs::file_size(target_, error);
        return error ? 0 : size;
    };
    while (size_now() < stall_at && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // SIGKILL cannot be caught, so the child gets no chance to flush or tidy up. What it had
    // already written stays in the file.
    kill(child, SIGKILL);
    int status = 0;
    // Waiting also makes sure the child is gone before the parent writes to the same file.
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_EQ(fs::file_size(target_), stall_at);

    server_.SetFaults({});
    const FetchResult result = FetchToFile(server_.Url("/PKG1.zip"), target_, LoopbackFetchOptions());

    EXPECT_EQ(result.status, FetchStatus::kComplete) << result.error;
    // One entry only: the child started without a file and sent no Range, and the second fetch
    // resumes at 3 << 20 = 3145728.
    EXPECT_EQ(RangeHeaders(), std::vector<std::string>{"Range:bytes=" + std::to_string(stall_at) + "-"});
    // A plain comparison keeps a mismatch from printing two strings of 8 MiB.
    EXPECT_TRUE(ReadWholeFile(target_) == body);
}

// The port is filled in from the scheme when the URL has none, 80 for http and 443 for https; user
// information is dropped and a string that is no URL gives nullopt.
TEST(UrlServerTest, NamesHostAndPortInLowerCase) {
    const struct {
        const char* url;
        std::optional<std::string> server;
    } cases[] = {
        {"http://Updates.Example/p/a.zip", "updates.example:80"},
        {"https://updates.example/a.zip", "updates.example:443"},
        {"http://127.0.0.1:8080/a.zip", "127.0.0.1:8080"},
        {"http://user@host.example:81/a.zip", "host.example:81"},
        {"not a url", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UrlServer(c.url), c.server) << c.url;
    }
}

}  // namespace
