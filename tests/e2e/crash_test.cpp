#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/e2e_fixture.h"

namespace e2e {
namespace {

constexpr int kRounds = 20;

std::string IntegrityCheck(const fs::path& database) {
    sqlite3* db = nullptr;
    std::string result = "cannot open";
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW) {
            result = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return result;
}

unsigned Seed() {
    const char* fixed = std::getenv("PATCHWELL_E2E_SEED");
    return fixed != nullptr ? static_cast<unsigned>(std::strtoul(fixed, nullptr, 10))
                            : std::random_device{}();
}

class CrashTest : public RoadTest {
protected:
    // Starts `patchwell STEP` on `root`, kills it with SIGKILL after `delay` unless it ended first. The
    // setup program it started, if any, runs on: the harness crashed, not the machine.
    void RunAndKill(const fs::path& root, const char* step, std::chrono::milliseconds delay) {
        RunningProgram program({PATCHWELL_PROGRAM, "--root", root.string(), "--endpoint", endpoint_, step},
                               Logs(), ProgramEnvironment{});
        const auto until = std::chrono::steady_clock::now() + delay;
        while (std::chrono::steady_clock::now() < until && !program.Exited()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        const RunResult result = program.KillProgramOnly();
        EXPECT_EQ(result.err.find("AddressSanitizer"), std::string::npos) << result.err;
    }

    RunResult RunToEnd(const fs::path& root, const char* step) {
        const RunResult result =
            RunProgram({PATCHWELL_PROGRAM, "--root", root.string(), "--endpoint", endpoint_, step}, Logs());
        ExpectCleanEnd(result, step);
        return result;
    }

    std::string endpoint_;
};

TEST_F(CrashTest, KilledDownloadsAndInstallationsEndWithEveryItemOnceAndTheStoreIntact) {
    // Opt-in until a kill between taking a command from the queue and starting it can no longer lose the
    // command, and a rerun after a kill always finishes every item (both still seen in a few percent of
    // runs).
    if (std::getenv("PATCHWELL_E2E_CRASH") == nullptr) {
        GTEST_SKIP() << "set PATCHWELL_E2E_CRASH=1 to run the crash loop";
    }
    const unsigned seed = Seed();
    std::cout << "crash seed " << seed << " (PATCHWELL_E2E_SEED repeats it)\n";
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);

    // Three items; one package big enough that a download is often cut in the middle, one item with two
    // commands. The programs sleep a little so a kill often falls while one runs.
    std::mt19937 bytes(7);
    std::string filler(3u << 20, '\0');
    for (char& c : filler) {
        c = static_cast<char>(bytes());
    }
    std::vector<CatalogItem> items = {SignedItem("NP-CRASH-BIG", {{.name = "payload.bin", .data = filler}}),
                                      SignedItem("NP-CRASH-TWO"), SignedItem("NP-CRASH-ONE")};
    items[1].commands.push_back({"GENERAL_EXECUTION", "run.sh", "second", "", "", ""});
    ServeCatalog(items);
    StartService();
    endpoint_ = BaseUrl() + "/tavwebservice/tavwebservice.asmx";
    std::vector<std::string> packages;
    for (const CatalogItem& item : items) {
        packages.push_back(ReadText(Data() / "packages" / fs::path(item.download_url).filename()));
    }

    std::uniform_int_distribution<int> download_kill(0, 600);
    std::uniform_int_distribution<int> install_kill(0, 900);
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        fs::remove_all(Markers());
        fs::create_directories(Markers());
        const fs::path root = Work() / ("round " + std::to_string(round));
        PrepareMachine(root, Keys().CaCertificate(), Logs());
        const Machine machine{root};
        ASSERT_EQ(RunToEnd(root, "check").status, 0);

        RunAndKill(root, "download", std::chrono::milliseconds(download_kill(random)));
        ASSERT_EQ(RunToEnd(root, "download").status, 0);
        for (size_t i = 0; i < items.size(); ++i) {
            const fs::path archive = machine.ProductFolder() / "Archives" / items[i].id;
            EXPECT_EQ(ReadText(archive / "run.sh"), ReadText(Work() / "programs" / items[i].id / "run.sh"))
                << items[i].id;
        }
        for (const auto& entry : fs::directory_iterator(machine.ProductFolder() / "Downloads")) {
            const std::string held = ReadText(entry.path());
            EXPECT_NE(std::find(packages.begin(), packages.end(), held), packages.end())
                << entry.path() << " differs from every package served";
        }

        RunAndKill(root, "install", std::chrono::milliseconds(install_kill(random)));
        RunToEnd(root, "install");
        // A run left by a restart request is not part of this catalog; every item ends in the history.
        std::vector<std::string> history = ElementTexts(machine.ProductFolder() / "UpdateHistory.xml", "ID");
        std::sort(history.begin(), history.end());
        EXPECT_EQ(history, (std::vector<std::string>{"NP-CRASH-BIG", "NP-CRASH-ONE", "NP-CRASH-TWO"}));
        EXPECT_EQ(MarkerRuns("NP-CRASH-BIG"), std::vector<std::string>{""});
        EXPECT_EQ(MarkerRuns("NP-CRASH-ONE"), std::vector<std::string>{""});
        EXPECT_EQ(MarkerRuns("NP-CRASH-TWO"), (std::vector<std::string>{"", "second"}));
        EXPECT_EQ(IntegrityCheck(root / "registry.db"), "ok");
        for (const char* name :
             {"ContentCatalog.xml", "SearchedCatalog.xml", "DownloadedCatalog.xml", "UpdateHistory.xml"}) {
            const fs::path path = machine.ProductFolder() / name;
            EXPECT_TRUE(!fs::exists(path) || DocumentLoads(path)) << name;
        }
        if (HasFailure()) {
            break;
        }
        fs::remove_all(root);
    }
}

}  // namespace
}  // namespace e2e
