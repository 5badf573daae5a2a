/*
 * Runs DownloadWorkerThread on a small item list against a loopback server and checks what it
 * leaves in the list, the folders, the catalog document and the progress object. A test arranges
 * items, packages and server faults first, then calls Run() and reads the results. The cases
 * separate outcomes that look alike: a failed fetch costs one item, a failed unpack or a cancel
 * ends the run and empties the downloads folder, and an ended session keeps the partial package
 * for the next run.
 */
#include "engine/download/download_worker.h"

#include <gtest/gtest.h>

#include <qxxml/QXParser.h>
#include <map>

#include <filesystem>
#include <thread>

#include "download_test_helpers.h"
#include "engine/download/downloaded_catalog.h"
#include "engine/download/package_name.h"
#include "tests/engine/common/test_machine_root.h"

namespace fs = std::filesystem;

namespace {

// Members are built in this order and destroyed in reverse: space_ comes before scoped_space_,
// which is given it, and list_ and progress_ come before context_, which holds their addresses.
class DownloadWorkerTest : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(DownloadsFolder());
        zip_ = StoredZip({{"setup.exe", "program"}, {"readme.txt", "text"}});
        server_.SetFile("/PKG1.zip", zip_);
        server_.SetFile("/PKG2.zip", zip_);
        context_.itemList = &list_;
        context_.progress = &progress_;
        context_.download.fetch = LoopbackFetchOptions();
        context_.onFinished = [this] { ++finished_; };
        context_.onItemFailed = [this](const UpdateItem& item, const std::string& reason) {
            failures_[item.id] = reason;
        };
    }

    // The filesize is just what the item claims and need not match zip_. The returned reference is
    // to the object handed to the list, so after a run look the item up again with Find(): the
    // worker may have removed it.
    UpdateItem& Add(const std::string& id, const std::string& filesize = "100") {
        auto item = std::make_unique<UpdateItem>();
        item->id = id;
        item->name = "Update " + id;
        item->downloadurl = server_.Url("/" + id + ".zip");
        item->filesize = filesize;
        item->selected = 1;
        UpdateItem& added = *item;
        list_.Append(std::move(item));
        return added;
    }

    UpdateItem* Find(const std::string& id) {
        for (UpdateItem& item : list_) {
            if (item.id == id) {
                return &item;
            }
        }
        return nullptr;
    }

    // Expects onFinished exactly once per run, then resets the count so that a test can run the
    // worker twice.
    int Run() {
        const int result = DownloadWorkerThread(context_);
        EXPECT_EQ(finished_, 1);
        finished_ = 0;
        return result;
    }

    // A document that cannot be loaded gives a marker instead of an empty list, so a check for no
    // entries cannot pass on a broken or absent file.
    std::vector<std::string> ListedIds() {
        std::vector<std::string> ids;
        QXParser parser;
        if (parser.loadFile(DownloadedCatalogPath().c_str()) != 0) {
            return {"(unreadable)"};
        }
        QXNodeList* items = parser.getDocument()->getElementsByTagName("ID");
        for (unsigned long i = 0; items != nullptr && i < items->getLength(); ++i) {
            ids.push_back(static_cast<QXElement*>(items->item(i))->getContent());
        }
        return ids;
    }

    // The whole request line is compared, so other methods are not counted; the count covers the
    // life of the server.
    int RequestsFor(const std::string& path) {
        int count = 0;
        for (const auto& request : server_.Requests()) {
            count += request.requestLine == "GET " + path + " HTTP/1.1" ? 1 : 0;
        }
        return count;
    }

    // Writes a document listing `id` as downloaded in an earlier run, with its package in place.
    void EarlierDownload(const std::string& id) {
        // A list of its own keeps the earlier item out of list_.
        MXPtrList<UpdateItem> earlier;
        auto item = std::make_unique<UpdateItem>();
        item->id = id;
        item->downloaded = 1;
        earlier.Append(std::move(item));
        DownloadedCatalogxml(earlier);
        WriteWholeFile(DownloadsFolder() / (id + ".zip"), zip_);
    }

    TestMachineRoot root_;
    TestHttpServer server_;
    FixedDiskSpace space_{1u << 30};
    platform::ScopedDiskSpace scoped_space_{space_};
    std::string zip_;
    MXSortedPtrList list_{&CompareUpdateItems};
    DownloadProgress progress_;
    DownloadWorkerContext context_;
    // The items the run told were not downloaded, with the reason.
    std::map<std::string, std::string> failures_;
    int finished_ = 0;
};

TEST_F(DownloadWorkerTest, DownloadsUnpacksAndRecordsTheSelectedItems) {
    Add("PKG1");
    Add("PKG2").selected = 0;

    EXPECT_EQ(Run(), 0);

    const UpdateItem& done = *Find("PKG1");
    EXPECT_EQ(done.downloaded, 1);
    EXPECT_EQ(done.downloaded_file, (DownloadsFolder() / "PKG1.zip").string());
    EXPECT_EQ(done.archive_folder, (ArchivesFolder() / "PKG1").string());
    EXPECT_EQ(ReadWholeFile(ArchivesFolder() / "PKG1" / "setup.exe"), "program");
    EXPECT_EQ(Find("PKG2")->downloaded, 0);
    EXPECT_EQ(RequestsFor("/PKG2.zip"), 0);
    EXPECT_EQ(ListedIds(), std::vector<std::string>{"PKG1"});

    // One refresh for the item begun and one for it finished.
    DownloadProgressState state;
    int refreshes = 0;
    while (progress_.TakeRefresh(state)) {
        ++refreshes;
    }
    EXPECT_EQ(refreshes, 2);
    EXPECT_EQ(state.doneCount, 1);
    EXPECT_EQ(state.statusText, "Update PKG1");
    EXPECT_EQ(state.failed, 0);
    EXPECT_EQ(state.cancelled, 0);
}

TEST_F(DownloadWorkerTest, CompletePackageIsUnpackedWithoutFetchingAgain) {
    Add("PKG1");
    WriteWholeFile(DownloadsFolder() / "PKG1.zip", zip_);

    Run();

    EXPECT_EQ(Find("PKG1")->downloaded, 1);
    for (const auto& request : server_.Requests()) {
        EXPECT_FALSE(request.Header("Range").has_value());
    }
}

struct SpaceCase {
    std::optional<std::uint64_t> freeBytes;
    const char* filesize;
    bool downloaded;
};

TEST_F(DownloadWorkerTest, NeedsMoreThanFiveTimesTheSizeFree) {
    // The limit is strict: for a size of 100, 500 free bytes are refused and 501 are enough. An
    // unknown free space counts as too little. The last two sizes do not fit in 32 bits, and five
    // times the first of them does not even fit in 64; both must be refused with 1u << 30 =
    // 1073741824 bytes free.
    const SpaceCase cases[] = {
        {500, "100", false},
        {501, "100", true},
        {std::nullopt, "100", false},
        {1u << 30, "18446744073709551615", false},
        {1u << 30, "5000000000", false},
    };
    for (const SpaceCase& test : cases) {
        list_.DeleteAll();
        Add("PKG1", test.filesize);
        FixedDiskSpace space(test.freeBytes);
        platform::ScopedDiskSpace scoped(space);

        Run();

        const UpdateItem& item = *Find("PKG1");
        EXPECT_EQ(item.downloaded, test.downloaded ? 1 : 0) << test.filesize;
        // Nothing stays selected that has no package.
        EXPECT_EQ(item.selected, test.downloaded ? 1 : 0) << test.filesize;
        EXPECT_EQ(failures_.count("PKG1"), test.downloaded ? 0u : 1u) << test.filesize;
        failures_.clear();
        // A package left here would be found by the next case.
        fs::remove(DownloadsFolder() / "PKG1.zip");
    }
}

TEST_F(DownloadWorkerTest, ItemThatCannotBeFetchedLeavesTheListAndTheRunGoesOn) {
    Add("PKG1");
    Add("PKG2");
    // The document still lists PKG1 but its package is gone, so the run has to fetch it again, and
    // its failure must also drop the old entry.
    EarlierDownload("PKG1");
    fs::remove(DownloadsFolder() / "PKG1.zip");
    // Faults apply to a whole server, so PKG1 gets its own failing one while PKG2 still comes from
    // server_.
    TestHttpServer broken;
    broken.SetFaults([] {
        ServerFaults faults;
        faults.status = 404;
        return faults;
    }());
    Find("PKG1")->downloadurl = broken.Url("/PKG1.zip");

    Run();

    EXPECT_EQ(Find("PKG1"), nullptr);
    // The item is tried three times before it is given up.
    EXPECT_EQ(broken.Requests().size(), 3u);
    EXPECT_EQ(Find("PKG2")->downloaded, 1);
    EXPECT_EQ(progress_.State().failed, 0);
    EXPECT_EQ(ListedIds(), std::vector<std::string>{"PKG2"});
    EXPECT_EQ(failures_, (std::map<std::string, std::string>{{"PKG1", "the server answered HTTP 404"}}));
}

TEST_F(DownloadWorkerTest, PackageThatNeverUnpacksFailsTheRunAndEmptiesBothFolders) {
    EarlierDownload("OLD");
    fs::create_directories(ArchivesFolder() / "OLD");
    WriteWholeFile(ArchivesFolder() / "OLD" / "setup.exe", "old");
    Add("PKG1");
    Add("PKG2");
    // The body arrives in full, so the fetch succeeds and just the unpacking fails. Three rounds
    // of that end the run before PKG2 is requested.
    server_.SetFile("/PKG1.zip", "not an archive");

    Run();

    EXPECT_EQ(progress_.State().failed, 1);
    EXPECT_EQ(RequestsFor("/PKG1.zip"), 3);
    EXPECT_EQ(RequestsFor("/PKG2.zip"), 0);
    EXPECT_EQ(failures_, (std::map<std::string, std::string>{{"PKG1", "its package cannot be unpacked"}}));
    EXPECT_TRUE(fs::is_empty(DownloadsFolder()));
    EXPECT_TRUE(fs::is_empty(ArchivesFolder()));
    EXPECT_TRUE(ListedIds().empty());
    for (const UpdateItem& item : list_) {
        EXPECT_EQ(item.selected, 0);
        EXPECT_EQ(item.downloaded, 0);
    }

    // The next run starts afresh.
    server_.SetFile("/PKG1.zip", zip_);
    // The failed run cleared the selection, so PKG2 has to be chosen again.
    Find("PKG2")->selected = 1;
    Run();
    EXPECT_EQ(progress_.State().failed, 0);
    EXPECT_EQ(Find("PKG2")->downloaded, 1);
}

TEST_F(DownloadWorkerTest, CancelStopsTheDownloadAndEmptiesBothFolders) {
    EarlierDownload("OLD");
    Add("PKG1");
    Add("PKG2");
    server_.SetFile("/PKG1.zip", PatternBytes(300000));
    server_.SetFaults([] {
        ServerFaults faults;
        faults.stallAt = 100000;
        return faults;
    }());
    // Waits for the stall at 100000 of 300000 bytes, so the cancel arrives in the middle of the
    // transfer and not before or after it.
    std::thread canceller([this] {
        while (!server_.Stalled()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        progress_.RequestCancel();
    });

    Run();
    canceller.join();

    EXPECT_EQ(progress_.State().cancelled, 1);
    EXPECT_EQ(RequestsFor("/PKG2.zip"), 0);
    EXPECT_TRUE(failures_.empty()) << "a cancelled item is not a failed one";
    EXPECT_TRUE(fs::is_empty(DownloadsFolder()));
    EXPECT_TRUE(ListedIds().empty());
    for (const UpdateItem& item : list_) {
        EXPECT_EQ(item.selected, 0);
        EXPECT_EQ(item.tried, 0);
    }
}

TEST_F(DownloadWorkerTest, EndOfSessionKeepsThePartialPackageForTheNextRun) {
    EarlierDownload("OLD");
    Add("PKG1");
    const std::string package = StoredZip({{"big.bin", PatternBytes(300000)}});
    server_.SetFile("/PKG1.zip", package);
    server_.SetFaults([] {
        ServerFaults faults;
        faults.stallAt = 100000;
        return faults;
    }());
    // The session ends once everything before the stall is in the file.
    context_.endRun = [this] {
        std::error_code error;
        // With an error code, file_size does not throw while the file is missing; it returns the
        // largest value, which is not 100000.
        return server_.Stalled() && fs::file_size(DownloadsFolder() / "PKG1.zip", error) == 100000;
    };

    Run();

    EXPECT_TRUE(ReadWholeFile(DownloadsFolder() / "PKG1.zip") == package.substr(0, 100000));
    ASSERT_NE(Find("PKG1"), nullptr);
    EXPECT_EQ(ListedIds(), std::vector<std::string>{"OLD"});

    // The stall and the predicate must go first: the file still has 100000 bytes, the very size at
    // which the predicate ends a run.
    server_.SetFaults({});
    context_.endRun = nullptr;
    ClearItemFlags(list_);
    Find("PKG1")->selected = 1;
    Run();

    EXPECT_EQ(Find("PKG1")->downloaded, 1);
    EXPECT_EQ(server_.Requests().back().Header("Range"), "bytes=100000-");
    EXPECT_TRUE(ReadWholeFile(DownloadsFolder() / "PKG1.zip") == package);
    EXPECT_EQ(ListedIds(), (std::vector<std::string>{"OLD", "PKG1"}));
}

// The names number the items in order of appending: n0 and n2 have the ID A, n1 has a. Removing A
// takes n0; n1 stays because case counts, and n2 because one call removes one item.
TEST(RemoveUpdateItemByIdTest, RemovesTheFirstExactMatchOnly) {
    MXSortedPtrList list(&CompareUpdateItems);
    for (const char* id : {"A", "a", "A"}) {
        auto item = std::make_unique<UpdateItem>();
        item->id = id;
        item->name = std::string("n") + std::to_string(list.Count());
        list.Append(std::move(item));
    }

    RemoveUpdateItemById(list, "A");
    RemoveUpdateItemById(list, "missing");

    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Head()->name, "n1");
    EXPECT_EQ(std::next(list.begin())->name, "n2");
}

}  // namespace
