/*
 * Checks how an update package is fetched into the self-update folder: the file name comes from
 * the URL, a partial file is continued, a complete one is reused, and the folder and file must not
 * be links. The fixture runs a local HTTP server over a temporary root; a test places files on
 * both sides, calls Download and then inspects the returned parts, the file and the recorded
 * requests. A result of 1 means that the whole file is in place, 0 that the URL, the answer or the
 * target was refused.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/common/product_paths.h"
#include "engine/selfupdate/self_update_download.h"
#include "self_update_test_helpers.h"
#include "tests/engine/common/test_machine_root.h"
#include "tests/engine/download/download_test_helpers.h"

namespace {

using selfupdate_test::ReadFile;
using selfupdate_test::WriteFile;

struct NameCase {
    const char* url;
    // nullopt means that the URL gives no usable file name.
    std::optional<std::pair<std::string, std::string>> expected;  // name, extension
};

TEST(UpdatePackageNameTest, TakesTheLastSegmentWithoutQueryOrFragment) {
    // The query is cut off before the last slash is searched for: "client.zip?session=1/2" gives
    // "client.zip", where the other order would give "2". For the same reason "..?x" becomes ".."
    // and is refused. A name without a dot is fine and has an empty extension, while control
    // characters such as a tab are refused.
    const std::vector<NameCase> cases = {
        {"http://h/updates/NP-CLIENT-2.0.zip", std::pair{"NP-CLIENT-2.0", ".zip"}},
        {"http://h/updates/client.zip?session=1/2", std::pair{"client", ".zip"}},
        {"http://h/updates/client.cab#part", std::pair{"client", ".cab"}},
        {"http://h/setup", std::pair{"setup", ""}},
        {"http://h/updates/", std::nullopt},
        {"http://h/updates/?name=x.zip", std::nullopt},
        {"http://h/updates/..", std::nullopt},
        {"http://h/updates/.", std::nullopt},
        {"http://h/updates/..?x", std::nullopt},
        {"http://h/updates/a\x01.zip", std::nullopt},
        {"http://h/updates/a\tb.zip", std::nullopt},
    };
    for (const NameCase& c : cases) {
        const std::optional<PackageName> name = UpdatePackageNameFromUrl(c.url);
        // Has to stop the test on a mismatch, because `expected` is dereferenced below after a
        // check of `name` alone.
        ASSERT_EQ(name.has_value(), c.expected.has_value()) << c.url;
        if (name) {
            EXPECT_EQ(name->name, c.expected->first) << c.url;
            EXPECT_EQ(name->extension, c.expected->second) << c.url;
        }
    }
}

class DownloadToUpdateFileTest : public testing::Test {
protected:
    // The outputs land in the fixture's members, where the tests read them after the call.
    int Download(const std::string& path) {
        return DownloadToUpdateFile(server_.Url(path), folder_, name_, extension_, size_,
                                    LoopbackFetchOptions());
    }
    std::filesystem::path Target(const std::string& file) const { return SelfUpdateFolder() / file; }

    TestMachineRoot root_;
    TestHttpServer server_;
    std::string folder_;
    std::string name_;
    std::string extension_;
    std::uint64_t size_ = 0;
};

TEST_F(DownloadToUpdateFileTest, ContinuesAPartialFileFromItsSize) {
    const std::string body = PatternBytes(5000);
    server_.SetFile("/u/NP-CLIENT-2.0.zip", body);
    // The first 1000 of 5000 bytes are already there, so the request must ask for "bytes=1000-".
    // The final comparison shows that the rest was joined on at the right place.
    WriteFile(Target("NP-CLIENT-2.0.zip"), body.substr(0, 1000));

    ASSERT_EQ(Download("/u/NP-CLIENT-2.0.zip"), 1);
    EXPECT_EQ(size_, 5000u);
    EXPECT_EQ(folder_, SelfUpdateFolder().string());
    EXPECT_EQ(name_, "NP-CLIENT-2.0");
    EXPECT_EQ(extension_, ".zip");
    EXPECT_EQ(ReadFile(Target("NP-CLIENT-2.0.zip")), body);
    bool ranged = false;
    // Looks through all requests, so the test does not depend on how many are sent or in which
    // order.
    for (const RecordedRequest& request : server_.Requests()) {
        ranged = ranged || request.Header("Range") == "bytes=1000-";
    }
    EXPECT_TRUE(ranged);
}

TEST_F(DownloadToUpdateFileTest, ReusesACompleteFile) {
    const std::string body = PatternBytes(3000);
    server_.SetFile("/u/client.zip", body);
    // Same length as the server's file but different bytes. If it were fetched again, the content
    // would change to `body`; a matching size is enough for reuse.
    const std::string earlier(3000, 'k');
    WriteFile(Target("client.zip"), earlier);

    ASSERT_EQ(Download("/u/client.zip"), 1);
    EXPECT_EQ(size_, 3000u);
    EXPECT_EQ(ReadFile(Target("client.zip")), earlier) << "a complete file is not fetched again";
}

TEST_F(DownloadToUpdateFileTest, StartsAgainWhenTheServerIgnoresTheRange) {
    const std::string body = PatternBytes(4000);
    server_.SetFile("/u/client.zip", body);
    ServerFaults faults;
    // The server now sends all 4000 bytes whatever range is asked for. Appending them to the 1000
    // stale ones would leave 5000 bytes beginning with 'x', so the old part has to be dropped.
    faults.honourRange = false;
    server_.SetFaults(faults);
    WriteFile(Target("client.zip"), std::string(1000, 'x'));

    ASSERT_EQ(Download("/u/client.zip"), 1);
    EXPECT_EQ(ReadFile(Target("client.zip")), body);
}

TEST_F(DownloadToUpdateFileTest, NamesTheFileWithoutTheQuery) {
    const std::string body = PatternBytes(100);
    // The server knows the file under its full path with the query, so the query must still be
    // sent; only the local name goes without it.
    server_.SetFile("/u/client.zip?token=a/b", body);

    ASSERT_EQ(Download("/u/client.zip?token=a/b"), 1);
    EXPECT_EQ(name_ + extension_, "client.zip");
    EXPECT_EQ(ReadFile(Target("client.zip")), body);
}

TEST_F(DownloadToUpdateFileTest, WritesNoBodyOfAnErrorAnswer) {
    server_.SetFile("/u/client.zip", PatternBytes(100));
    ServerFaults faults;
    faults.status = 404;
    server_.SetFaults(faults);

    EXPECT_EQ(Download("/u/client.zip"), 0);
    std::error_code error;
    const std::uintmax_t written = std::filesystem::file_size(Target("client.zip"), error);
    // Either no file or an empty one is accepted. For a missing file `written` holds no usable
    // size, so `error` is tested first.
    EXPECT_TRUE(error || written == 0) << written;
}

TEST_F(DownloadToUpdateFileTest, RefusesUrlsWithoutAPlainFileName) {
    for (const std::string path : {"/u/", "/u/..", "/u/.?x=1"}) {
        EXPECT_EQ(Download(path), 0) << path;
    }
    EXPECT_EQ(DownloadToUpdateFile("ftp://127.0.0.1/client.zip", folder_, name_, extension_, size_,
                                   LoopbackFetchOptions()),
              0);
    // The refusals come before any request is sent.
    EXPECT_TRUE(server_.Requests().empty());
}

TEST_F(DownloadToUpdateFileTest, KeepsItsFolderPrivate) {
    server_.SetFile("/u/client.zip", PatternBytes(10));
    std::filesystem::create_directories(SelfUpdateFolder());
    // Set explicitly, because the umask limits what create_directories grants. A folder that
    // already exists with 0777 must be narrowed to 0700 by the download.
    std::filesystem::permissions(SelfUpdateFolder(), std::filesystem::perms(0777));

    ASSERT_EQ(Download("/u/client.zip"), 1);
    struct stat status {};
    // lstat reports on the folder itself and would not follow a link in its place.
    ASSERT_EQ(::lstat(SelfUpdateFolder().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0700u);
}

// First the folder itself is a link, then the folder is real and the file in it is a link. Both
// link targets exist, so following them would succeed and leave a trace: a new client.zip in
// `elsewhere`, or changed text in `victim`.
TEST_F(DownloadToUpdateFileTest, FollowsNoLinkPlantedForTheFolderOrTheFile) {
    server_.SetFile("/u/client.zip", PatternBytes(10));
    const std::filesystem::path elsewhere = root_.Base() / "elsewhere";
    std::filesystem::create_directories(elsewhere);
    std::filesystem::create_directories(ProductFolder());

    std::filesystem::create_directory_symlink(elsewhere, SelfUpdateFolder());
    EXPECT_EQ(Download("/u/client.zip"), 0);
    EXPECT_FALSE(std::filesystem::exists(elsewhere / "client.zip"));

    // Removes the link, not the folder it points to.
    std::filesystem::remove(SelfUpdateFolder());
    std::filesystem::create_directories(SelfUpdateFolder());
    WriteFile(elsewhere / "victim", "keep");
    std::filesystem::create_symlink(elsewhere / "victim", Target("client.zip"));
    EXPECT_EQ(Download("/u/client.zip"), 0);
    EXPECT_EQ(ReadFile(elsewhere / "victim"), "keep");
}

}  // namespace
