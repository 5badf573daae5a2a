#include "agent/agent_download.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "agent/agent_catalog.h"
#include "engine/common/product_paths.h"
#include "engine/download/downloaded_catalog.h"
#include "engine/download/package_name.h"
#include "engine/install/install_report.h"
#include "engine/settings/product_settings.h"
#include "engine/settings/registry.h"
#include "platform/disk_space.h"
#include "platform/log_sink.h"
#include "platform/registry_store.h"
#include "tests/engine/common/test_machine_root.h"
// The loopback HTTP server of the download tests.
#include "tests/engine/download/download_test_helpers.cpp"

namespace fs = std::filesystem;
using namespace agent;

namespace {

class FixedDiskSpace final : public platform::DiskSpace {
public:
    std::optional<std::uint64_t> AvailableBytes(const fs::path&) const override { return free; }
    // No value stands for free space that cannot be read; the fixture's free_space step turns it
    // into a result of 0.
    std::optional<std::uint64_t> free;
};

// One scripted attempt: what the server gives and whether the unpack works.
enum class Attempt { kFails, kShort, kUnpackFails, kGood };

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Holds the list, the scripts and the context of one pass. The callbacks capture the fixture, so a
// change to disk_, session_ended_ or a script also takes effect while a pass is running.
class DownloadPassTest : public testing::Test {
protected:
    void SetUp() override {
        long status = 0;
        auto store = platform::RegistryStore::Open(platform::CurrentMachineRoot().RegistryDatabase(), status);
        ASSERT_NE(store, nullptr);
        platform::RegistryStore::KeyId key = 0;
        ASSERT_EQ(store->CreateKey(platform::RegistryStore::kLocalMachine, kProductKeyPath, key), 0);
        WriteProductDword(kUpdateProgressValue, kUpdateProgressDownloading);
        fs::create_directories(DownloadsFolder());
        fs::create_directories(ArchivesFolder());
        // 2^30 bytes are far above the 5000 that an item of 1000 bytes has to exceed, so space
        // matters only in the test that lowers it.
        disk_.free = 1u << 30;

        context_.items = &items_;
        context_.end_session = [this] { return session_ended_; };
        // Follows the convention of the other steps: 1 for success with the value in the out
        // parameter, 0 for failure.
        context_.steps.free_space = [this](std::uint64_t& free_bytes) {
            if (!disk_.free) {
                return 0;
            }
            free_bytes = *disk_.free;
            return 1;
        };
        context_.steps.download = [this](const std::string& url, PackageName& package, std::uint64_t& size) {
            return FakeDownload(url, package, size);
        };
        context_.steps.unpack = [this](const PackageName& package) { return FakeUnpack(package); };
        context_.steps.exit_tray = [this] { ++tray_exits_; };
    }

    // Appends an item of declared size 1000 and files its script under the name its URL ends with.
    // The list owns the item, so the returned reference is valid only until the item leaves the
    // list, which a pass does after three failed attempts.
    UpdateItem& AddItem(const std::string& id, std::deque<Attempt> script,
                        const std::string& msgkind = "30") {
        auto item = std::make_unique<UpdateItem>();
        item->id = id;
        item->kind = "5";
        item->autoinstall = "1";
        item->msgkind = msgkind;
        item->filesize = "1000";
        item->downloadurl = "http://127.0.0.1/packages/" + id + ".zip";
        // Taken before the move, which empties the pointer but leaves the item at the same
        // address.
        UpdateItem& added = *item;
        items_.Append(std::move(item));
        scripts_[id + ".zip"] = std::move(script);
        return added;
    }

    // Plays one download attempt. It uses up the entry for a failed or a short download; for the
    // other two outcomes it leaves the entry at the front, because FakeUnpack decides how they
    // end.
    int FakeDownload(const std::string& url, PackageName& package, std::uint64_t& size) {
        package = *PackageNameFromUrl(url);
        ++downloads_[package.FileName()];
        std::deque<Attempt>& script = scripts_[package.FileName()];
        const Attempt attempt = script.empty() ? Attempt::kFails : script.front();
        if (attempt == Attempt::kFails) {
            script.pop_front();
            return 0;
        }
        // 999 is one byte below the declared 1000 and is rejected as an invalid size. 1200 is
        // accepted, so a file larger than declared is no error.
        size = attempt == Attempt::kShort ? 999 : 1200;
        std::ofstream(DownloadsFolder() / package.FileName()) << std::string(size, 'p');
        // The pass rejects a short file before it unpacks, so FakeUnpack would not get to remove
        // this entry.
        if (attempt == Attempt::kShort) {
            script.pop_front();
        }
        return 1;
    }

    // Relies on FakeDownload having left the entry of this attempt at the front, and removes it
    // whether the unpack works or not.
    int FakeUnpack(const PackageName& package) {
        std::deque<Attempt>& script = scripts_[package.FileName()];
        const Attempt attempt = script.front();
        script.pop_front();
        if (attempt == Attempt::kUnpackFails) {
            return 0;
        }
        // The program lies one folder below the package folder, so the sweep in the pass has to
        // keep nested files of a listed item too.
        fs::create_directories(ArchivesFolder() / package.name / "sub");
        std::ofstream(ArchivesFolder() / package.name / "sub" / "setup.exe") << "program";
        return 1;
    }

    TestMachineRoot root_;
    FixedDiskSpace disk_;
    MXSortedPtrList items_{CompareAutoInstallKind};
    DownloadPassContext context_;
    bool session_ended_ = false;
    int tray_exits_ = 0;
    std::map<std::string, std::deque<Attempt>> scripts_;
    std::map<std::string, int> downloads_;
};

TEST_F(DownloadPassTest, FreeSpaceMustExceedFiveTimesTheFileSize) {
    const struct {
        std::optional<std::uint64_t> free;
        bool downloaded;
    } cases[] = {{4999, false}, {5000, false}, {5001, true}, {std::nullopt, false}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.free ? std::to_string(*test.free) : "unreadable");
        items_.DeleteAll();
        downloads_.clear();
        disk_.free = test.free;
        AddItem("item", {Attempt::kGood});
        EXPECT_EQ(DownloadPass(context_).end, DownloadPassEnd::kDone);
        ASSERT_EQ(items_.Count(), 1);  // a skipped item stays listed
        // An item skipped for lack of space still counts as tried, though nothing was fetched for
        // it.
        EXPECT_EQ(items_.Head()->tried, 1);
        EXPECT_EQ(items_.Head()->downloaded, test.downloaded ? 1 : 0);
        EXPECT_EQ(downloads_["item.zip"], test.downloaded ? 1 : 0);
    }
}

// A script with the results expected from it. last_line is looked for anywhere in the captured
// log, not only at its end.
struct AttemptCase {
    const char* name;
    std::deque<Attempt> script;
    int downloads;
    bool downloaded;
    const char* last_line;
};

TEST_F(DownloadPassTest, AttemptsAndDrops) {
    // An item gets three attempts, and failures of different kinds count together: a short file, a
    // failed download and a failed unpack use them up and the item is dropped. Two failed unpacks
    // still leave one attempt, and when that works the item stays.
    const std::vector<AttemptCase> cases = {
        {"good at once",
         {Attempt::kGood},
         1,
         true,
         "[Downloaded] ID(item) URL(http://127.0.0.1/packages/item.zip)"},
        {"unpack fails twice",
         {Attempt::kUnpackFails, Attempt::kUnpackFails, Attempt::kGood},
         3,
         true,
         "Err(fail to UnCompress). Retry...."},
        {"three failed downloads",
         {Attempt::kFails, Attempt::kFails, Attempt::kFails},
         3,
         false,
         "DownloadUrlToFile(http://127.0.0.1/packages/item.zip) Failed...  Remove Item(item)...\r\n"},
        {"mixed failures",
         {Attempt::kShort, Attempt::kFails, Attempt::kUnpackFails},
         3,
         false,
         "[Failed] ID(item) URL(http://127.0.0.1/packages/item.zip). Err(fail to UnCompress).\r\n"},
        {"short file then good",
         {Attempt::kShort, Attempt::kGood},
         2,
         true,
         "[Failed] ID(item) URL(http://127.0.0.1/packages/item.zip). Err(Invalid file size). Retry...."},
    };
    for (const AttemptCase& test : cases) {
        SCOPED_TRACE(test.name);
        items_.DeleteAll();
        downloads_.clear();
        fs::remove_all(DownloadsFolder());
        fs::remove_all(ArchivesFolder());
        // Without this the catalog recorded by an earlier case would still be there, and a dropped
        // item could not be told from a recorded one.
        fs::remove(DownloadedCatalogPath());
        fs::create_directories(DownloadsFolder());
        AddItem("item", test.script);
        const platform::LogCapture capture = platform::LogSink::CaptureForTesting();
        DownloadPass(context_);
        EXPECT_EQ(downloads_["item.zip"], test.downloads);
        EXPECT_NE(capture.Text().find(test.last_line), std::string::npos) << capture.Text();
        EXPECT_EQ(items_.Count(), test.downloaded ? 1 : 0);
        // After the third failure the package file must be gone as well, also when the download
        // itself had worked and only the unpack failed.
        EXPECT_EQ(fs::exists(DownloadsFolder() / "item.zip"), test.downloaded);
        EXPECT_EQ(fs::exists(ArchivesFolder() / "item" / "sub" / "setup.exe"), test.downloaded);
        MXPtrList<UpdateItem> recorded;
        // The result is the number of recorded items, or -1 when the pass recorded none.
        EXPECT_EQ(LoadDownloadedItems(recorded), test.downloaded ? 1 : -1);
        if (test.downloaded) {
            EXPECT_EQ(items_.Head()->downloaded_file, (DownloadsFolder() / "item.zip").string());
            EXPECT_EQ(items_.Head()->archive_folder, (ArchivesFolder() / "item").string());
        }
    }
}

TEST_F(DownloadPassTest, ADroppedItemLeavesTheOthersFilesAlone) {
    AddItem("first", {Attempt::kGood});
    AddItem("second", {Attempt::kFails, Attempt::kFails, Attempt::kFails});
    // No item names this file, so the sweep in the pass must remove it, while the files of the
    // first item stay.
    std::ofstream(DownloadsFolder() / "stale.zip") << "left by an earlier run";
    DownloadPass(context_);
    ASSERT_EQ(items_.Count(), 1);
    EXPECT_EQ(items_.Head()->id, "first");
    EXPECT_TRUE(fs::exists(DownloadsFolder() / "first.zip"));
    EXPECT_TRUE(fs::exists(ArchivesFolder() / "first" / "sub" / "setup.exe"));
    EXPECT_FALSE(fs::exists(DownloadsFolder() / "stale.zip"));  // swept: no listed item uses it
    // Starts at a value other than 0, so a read that sets nothing cannot pass for the expected
    // reset.
    uint32_t progress = 9;
    EXPECT_EQ(ReadProductDword(kUpdateProgressValue, progress), 1);
    EXPECT_EQ(progress, 0u);
    // A pass that runs to its end calls the exit_tray step once; one stopped by the end of the
    // session does not call it.
    EXPECT_EQ(tray_exits_, 1);
}

TEST_F(DownloadPassTest, ARunOfFailedItemsFromOneServerEndsThatServersDownloads) {
    const std::deque<Attempt> failing = {Attempt::kFails, Attempt::kFails, Attempt::kFails};
    const struct {
        const char* name;
        std::vector<bool> good;  // per item of 127.0.0.1, in list order
        int fetched;             // items of 127.0.0.1 that were tried
    } cases[] = {
        {"every item fails", std::vector<bool>(9, false), kServerFailureRun},
        {"a good item breaks the run", {false, false, false, false, true, false, false, false, false}, 9},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        items_.DeleteAll();
        downloads_.clear();
        for (size_t i = 0; i < test.good.size(); ++i) {
            AddItem("a" + std::to_string(i), test.good[i] ? std::deque{Attempt::kGood} : failing);
            if (i == 2) {
                // Another server's item amid the run is neither counted nor given up.
                AddItem("other", {Attempt::kGood}).downloadurl = "http://localhost:8080/packages/other.zip";
            }
        }
        const platform::LogCapture capture = platform::LogSink::CaptureForTesting();
        EXPECT_EQ(DownloadPass(context_).end, DownloadPassEnd::kDone);

        int fetched = 0;
        for (size_t i = 0; i < test.good.size(); ++i) {
            fetched += downloads_["a" + std::to_string(i) + ".zip"] != 0 ? 1 : 0;
        }
        EXPECT_EQ(fetched, test.fetched);
        EXPECT_EQ(downloads_["other.zip"], 1);
        const bool given_up = test.fetched < static_cast<int>(test.good.size());
        EXPECT_EQ(capture.Text().find("items in a row from 127.0.0.1:80 failed") != std::string::npos,
                  given_up)
            << capture.Text();
        // The items not tried stay listed without a download.
        int listed = 0;
        for (const UpdateItem& item : items_) {
            ++listed;
            EXPECT_EQ(item.tried, 1);
        }
        const int good = static_cast<int>(std::count(test.good.begin(), test.good.end(), true));
        EXPECT_EQ(listed, 1 + good + static_cast<int>(test.good.size()) - test.fetched);
    }
}

TEST_F(DownloadPassTest, AUrlWithoutAPlainFileNameIsNeverFetched) {
    context_.steps.download = nullptr;  // the agent's own download
    // The first URL ends in a parent folder name and the second in no name at all. The third has a
    // plain name but the file scheme.
    for (const char* url : {"http://127.0.0.1:9/..", "http://127.0.0.1:9/", "file:///etc/passwd.zip"}) {
        SCOPED_TRACE(url);
        items_.DeleteAll();
        UpdateItem& item = AddItem("item", {});
        item.downloadurl = url;
        EXPECT_EQ(DownloadPass(context_).end, DownloadPassEnd::kDone);
        EXPECT_TRUE(items_.IsEmpty());  // three failed attempts: dropped
    }
    // None of the attempts may leave a file behind, not even an empty or partial one.
    EXPECT_TRUE(fs::is_empty(DownloadsFolder()));
}

TEST_F(DownloadPassTest, NotificationLevelIsTheSmallestTriedMsgKind) {
    const struct {
        std::vector<const char*> msgkinds;
        // The smallest level among the tried items wins: 20, 10 and 30 give 10. A pass without
        // items gives 30.
        int expected;
    } cases[] = {{{"20", "10", "30"}, 10}, {{"30", "40"}, 30}, {{}, 30}};
    for (const auto& test : cases) {
        items_.DeleteAll();
        int index = 0;
        for (const char* msgkind : test.msgkinds) {
            // A dropped item counts as tried too.
            AddItem("i" + std::to_string(index++), {Attempt::kFails, Attempt::kFails, Attempt::kFails},
                    msgkind);
        }
        EXPECT_EQ(DownloadPass(context_).notification_level, test.expected);
    }
}

TEST_F(DownloadPassTest, TheEndOfTheSessionStopsThePassAndRecordsNothing) {
    AddItem("first", {Attempt::kGood});
    AddItem("second", {Attempt::kFails});
    const std::string earlier = "<DownloadedCatalog></DownloadedCatalog>";
    std::ofstream(DownloadedCatalogPath()) << earlier;
    std::ofstream(DownloadsFolder() / "second.zip") << "partial";
    // The first item downloads normally. For the second the session ends during the call, which
    // then returns 0, as a stopped transfer does.
    context_.steps.download = [this](const std::string& url, PackageName& package, std::uint64_t& size) {
        if (url.find("second") != std::string::npos) {
            session_ended_ = true;
            package = *PackageNameFromUrl(url);
            return 0;
        }
        return FakeDownload(url, package, size);
    };
    EXPECT_EQ(DownloadPass(context_).end, DownloadPassEnd::kSessionEnded);
    // The first item was fetched and unpacked, yet the catalog must keep its earlier content,
    // because a stopped pass records nothing.
    EXPECT_EQ(ReadFile(DownloadedCatalogPath()), earlier);
    EXPECT_TRUE(fs::exists(DownloadsFolder() / "second.zip"));  // kept for a later resume
    EXPECT_EQ(tray_exits_, 0);
}

// The end of the session stops the agent's download between blocks; the partial file is resumed later.
TEST(AgentDownloadUrlToFile, TheEndOfTheSessionLeavesThePartForTheNextRun) {
    TestMachineRoot root;
    fs::create_directories(DownloadsFolder());
    // Loopback never goes through a proxy of the environment.
    setenv("no_proxy", "127.0.0.1", 1);
    TestHttpServer server;
    const std::string body = PatternBytes(200000);
    server.SetFile("/PKG1.zip", body);
    ServerFaults stall;
    // The server sends 50000 of the 200000 bytes and then holds the rest back, so the transfer is
    // stopped at a known place.
    stall.stallAt = 50000;
    server.SetFaults(stall);

    PackageName package;
    std::uint64_t size = 0;
    const fs::path part = DownloadsFolder() / "PKG1.zip";
    // The session ends once the first 50000 bytes are on disk and the server holds back the rest.
    const auto session_ended = [&server, &part] {
        // The overload with an error code does not throw. While the file is missing it returns the
        // largest value, which is not 50000, so the session goes on.
        std::error_code error;
        return server.Stalled() && fs::file_size(part, error) == 50000;
    };
    EXPECT_EQ(DownloadUrlToFile(server.Url("/PKG1.zip"), package, size, session_ended), 0);
    const std::string kept = ReadWholeFile(part.string());
    // The part must be an exact prefix of the body, since the next run appends to it.
    EXPECT_EQ(kept, body.substr(0, 50000));

    // The fault is cleared before the held connection is let go, so the request that follows is
    // served without a stall.
    server.SetFaults(ServerFaults{});
    server.ReleaseStall();
    EXPECT_EQ(DownloadUrlToFile(server.Url("/PKG1.zip"), package, size, [] { return false; }), 1);
    EXPECT_EQ(package.FileName(), "PKG1.zip");
    // The reported size is that of the whole file, 200000, not of the 150000 bytes fetched by the
    // second call.
    EXPECT_EQ(size, body.size());
    EXPECT_EQ(ReadWholeFile(part.string()), body);
    const std::vector<RecordedRequest> requests = server.Requests();
    ASSERT_FALSE(requests.empty());
    // The last request must ask for the rest only: with 50000 bytes kept the header is
    // "bytes=50000-".
    EXPECT_EQ(requests.back().Header("Range"), "bytes=" + std::to_string(kept.size()) + "-");
    EXPECT_EQ(requests.back().Header("User-Agent"), "TAVBackGround");
    unsetenv("no_proxy");
}

}  // namespace
