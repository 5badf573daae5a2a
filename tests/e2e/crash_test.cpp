#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/e2e_fixture.h"

namespace e2e {
namespace {

constexpr int kRounds = 20;
// Runs after the road's two that may be needed to finish: a run cut while downloading leaves part of the
// items downloaded; the next run installs those, the one after downloads the rest, the next installs them.
constexpr int kAgentReruns = 6;
constexpr char kProductKey[] = "HKLM\\SOFTWARE\\NORVANE\\Norvane Patchwell";

unsigned Seed() {
    const char* fixed = std::getenv("PATCHWELL_E2E_SEED");
    return fixed != nullptr ? static_cast<unsigned>(std::strtoul(fixed, nullptr, 10))
                            : std::random_device{}();
}

// Rounds on a fresh machine each, against one catalog of three items: one package big enough that a
// download is often cut in the middle, one item with two commands. The programs sleep a little so a kill
// often falls while one runs, and leave the file that ends their item's condition, as an installer does.
class CrashTest : public RoadTest {
protected:
    void SetUp() override {
        RoadTest::SetUp();
        seed_ = Seed();
        std::cout << "crash seed " << seed_ << " (PATCHWELL_E2E_SEED repeats it)\n";
        random_.seed(seed_);
    }

    // `automatic`: items the agent installs without asking.
    void ServeCrashCatalog(bool automatic) {
        std::mt19937 bytes(7);
        std::string filler(3u << 20, '\0');
        for (char& c : filler) {
            c = static_cast<char>(bytes());
        }
        const auto item = [&](const std::string& id, const std::vector<ZipEntry>& extra) {
            const std::string done = "norvane/E2E/" + id + ".installed";
            CatalogItem made = SignedItem(id, extra, "",
                                          "program_files=\"$PWD/../../../..\"\n"
                                          "mkdir -p \"$program_files/norvane/E2E\"\n"
                                          ": >\"$program_files/" +
                                              done + "\"\n");
            made.condition_file = "%CSIDL_PROGRAM_FILES%norvane\\E2E\\" + id + ".installed";
            if (automatic) {
                made.autoinstall = "1";
                made.kind = "5";
            }
            return made;
        };
        items_ = {item("NP-CRASH-BIG", {{.name = "payload.bin", .data = filler}}), item("NP-CRASH-TWO", {}),
                  item("NP-CRASH-ONE", {})};
        items_[1].commands.push_back({"GENERAL_EXECUTION", "run.sh", "second", "", "", ""});
        ServeCatalog(items_);
        StartService();
        endpoint_ = BaseUrl() + "/tavwebservice/tavwebservice.asmx";
        for (const CatalogItem& served : items_) {
            packages_.push_back(ReadText(Data() / "packages" / fs::path(served.download_url).filename()));
        }
    }

    // Runs `round` kRounds times, each on a fresh machine with no runs recorded; stops at the first
    // failure, whose machine PATCHWELL_E2E_KEEP=1 keeps.
    void RunRounds(const std::function<void(const Machine& machine, int round)>& round) {
        SCOPED_TRACE("seed " + std::to_string(seed_));
        for (int number = 0; number < kRounds && !HasFailure(); ++number) {
            SCOPED_TRACE("round " + std::to_string(number));
            fs::remove_all(Markers());
            fs::create_directories(Markers());
            const Machine machine =
                PrepareMachine(Work() / ("round " + std::to_string(number)), Keys().CaCertificate(), Logs());
            round(machine, number);
            if (!HasFailure()) {
                fs::remove_all(machine.root);
            }
        }
    }

    // Starts the program, kills it with SIGKILL after `delay` unless it ended first. The setup program it
    // started, if any, runs on: the harness crashed, not the machine.
    void RunAndKill(const std::vector<std::string>& argv, const ProgramEnvironment& environment,
                    std::chrono::milliseconds delay) {
        RunningProgram program(argv, Logs(), environment);
        const auto until = std::chrono::steady_clock::now() + delay;
        while (std::chrono::steady_clock::now() < until && !program.Exited()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        const RunResult result = program.KillProgramOnly();
        EXPECT_EQ(result.err.find("AddressSanitizer"), std::string::npos) << result.err;
    }

    RunResult RunToEnd(const std::vector<std::string>& argv, const ProgramEnvironment& environment) {
        const RunResult result = RunProgram(argv, Logs(), environment);
        ExpectCleanEnd(result, argv.back());
        return result;
    }

    std::vector<std::string> Patchwell(const Machine& machine, const char* step) const {
        return {PATCHWELL_PROGRAM, "--root", machine.root.string(), "--endpoint", endpoint_, step};
    }

    std::vector<std::string> SortedHistory(const Machine& machine) const {
        std::vector<std::string> history = ElementTexts(machine.ProductFolder() / "UpdateHistory.xml", "ID");
        std::sort(history.begin(), history.end());
        return history;
    }

    // Whatever is left in Downloads is a package as served; what is unpacked in Archives is the program
    // as signed. `unpacked`: every item's folder must be there.
    void ExpectPackagesAsServed(const Machine& machine, bool unpacked) const {
        for (const CatalogItem& item : items_) {
            const fs::path program = machine.ProductFolder() / "Archives" / item.id / "run.sh";
            if (unpacked || fs::exists(program)) {
                EXPECT_EQ(ReadText(program), ReadText(Work() / "programs" / item.id / "run.sh")) << item.id;
            }
        }
        for (const auto& entry : fs::directory_iterator(machine.ProductFolder() / "Downloads")) {
            const std::string held = ReadText(entry.path());
            EXPECT_NE(std::find(packages_.begin(), packages_.end(), held), packages_.end())
                << entry.path() << " differs from every package served";
        }
    }

    // Every item in the history once, every program run once per command, the store and the documents
    // intact.
    void ExpectEveryItemOnce(const Machine& machine) const {
        EXPECT_EQ(SortedHistory(machine),
                  (std::vector<std::string>{"NP-CRASH-BIG", "NP-CRASH-ONE", "NP-CRASH-TWO"}));
        EXPECT_EQ(MarkerRuns("NP-CRASH-BIG"), std::vector<std::string>{""});
        EXPECT_EQ(MarkerRuns("NP-CRASH-ONE"), std::vector<std::string>{""});
        EXPECT_EQ(MarkerRuns("NP-CRASH-TWO"), (std::vector<std::string>{"", "second"}));
        EXPECT_EQ(StoreIntegrity(machine.root / "registry.db"), "ok");
        ExpectDocumentsLoad(machine);
        ExpectPackagesAsServed(machine, false);
    }

    // The values of the install queue and its launch record, and the items DownloadedCatalog.xml lists.
    std::vector<std::string> LeftToInstall(const Machine& machine) const {
        std::vector<std::string> left = ElementTexts(machine.ProductFolder() / "DownloadedCatalog.xml", "ID");
        for (const char* key : {"Serialized", "Launching"}) {
            const RunResult exported = RunProgram({PWREG_PROGRAM, "--root", machine.root.string(), "export",
                                                   std::string(kProductKey) + "\\" + key},
                                                  Logs());
            std::istringstream lines(exported.out);
            for (std::string line; std::getline(lines, line);) {
                if (line.starts_with("\"")) {
                    left.push_back(key + (": " + line));
                }
            }
        }
        return left;
    }

    std::string endpoint_;
    std::vector<CatalogItem> items_;
    std::vector<std::string> packages_;
    unsigned seed_ = 0;
    std::mt19937 random_;
};

TEST_F(CrashTest, KilledDownloadsAndInstallationsEndWithEveryItemOnceAndTheStoreIntact) {
    ServeCrashCatalog(false);
    std::uniform_int_distribution<int> download_kill(0, 600);
    std::uniform_int_distribution<int> install_kill(0, 900);
    RunRounds([&](const Machine& machine, int) {
        ASSERT_EQ(RunToEnd(Patchwell(machine, "check"), {}).status, 0);
        RunAndKill(Patchwell(machine, "download"), {}, std::chrono::milliseconds(download_kill(random_)));
        ASSERT_EQ(RunToEnd(Patchwell(machine, "download"), {}).status, 0);
        ExpectPackagesAsServed(machine, true);
        RunAndKill(Patchwell(machine, "install"), {}, std::chrono::milliseconds(install_kill(random_)));
        const RunResult installed = RunToEnd(Patchwell(machine, "install"), {});
        EXPECT_EQ(installed.status, 0) << installed.out << installed.err;
        EXPECT_EQ(LeftToInstall(machine), std::vector<std::string>{});
        ExpectEveryItemOnce(machine);
    });
}

// TAVBackGround in test mode with short rounds: without "Last Automatic Update" one run downloads the
// automatic items and only tells the user, the next run queues and installs them.
TEST_F(CrashTest, KilledAgentRunsEndWithEveryItemOnceAndTheStoreIntact) {
    ServeCrashCatalog(true);
    std::bernoulli_distribution kill_installing(0.5);
    // About as long as each run lasts here.
    std::uniform_int_distribution<int> download_kill(0, 1100);
    std::uniform_int_distribution<int> install_kill(0, 900);
    RunRounds([&](const Machine& machine, int round) {
        WriteText(machine.ProductFolder() / "test.dat", "MODEL_NAME:NV-E2E-1\nSERIAL_NUMBER:E2E0001\n");
        const RunResult registered = RunProgram({PWREG_PROGRAM, "--root", machine.root.string(), "set",
                                                 kProductKey, "User Registration", "dword", "1"},
                                                Logs());
        ASSERT_EQ(registered.status, 0) << registered.err;
        int run = 0;
        // Runs the agent to its end, or kills it after `kill_after`. Never without PATCHWELL_ROOT: the agent
        // would work on the machine's own folders.
        const auto agent_run = [&](std::optional<std::chrono::milliseconds> kill_after) {
            ++run;
            const fs::path log =
                Logs() / ("agent " + std::to_string(round) + "-" + std::to_string(run) + ".log");
            const std::vector<std::string> argv = {AGENT_PROGRAM, "-T:1", "-U:" + endpoint_};
            const ProgramEnvironment environment{{"PATCHWELL_ROOT=" + machine.root.string(),
                                                  "PATCHWELL_LOG=file:" + log.string(),
                                                  "PATCHWELL_AGENT_ROUND_MS=1"}};
            if (kill_after) {
                RunAndKill(argv, environment, *kill_after);
            } else {
                EXPECT_EQ(RunToEnd(argv, environment).status, 0) << "agent run " << run;
            }
        };

        if (kill_installing(random_)) {
            agent_run(std::nullopt);
            EXPECT_TRUE(MarkedNames().empty()) << "the download run installed";
            agent_run(std::chrono::milliseconds(install_kill(random_)));
        } else {
            agent_run(std::chrono::milliseconds(download_kill(random_)));
        }
        // The next runs finish what the killed one left: every item installed, nothing left to install.
        const auto unfinished = [&] {
            return SortedHistory(machine).size() < items_.size() || !LeftToInstall(machine).empty();
        };
        for (int rerun = 0; rerun < kAgentReruns && unfinished(); ++rerun) {
            agent_run(std::nullopt);
        }
        EXPECT_EQ(LeftToInstall(machine), std::vector<std::string>{});
        ExpectEveryItemOnce(machine);
    });
}

// What a completion cut short can leave: the emptied queue value of an item the catalog no longer lists.
// The next install finishes it and still installs everything downloaded since.
class CutShortRunTest : public RoadTest {};

TEST_F(CutShortRunTest, ALeftoverValueDoesNotKeepTheDownloadedItemsFromInstalling) {
    ServeCatalog({SignedItem("NP-NEXT-ONE"), SignedItem("NP-NEXT-TWO")});
    StartService();
    ASSERT_EQ(Patchwell({"check"}).status, 0);
    ASSERT_EQ(Patchwell({"download"}).status, 0);
    WriteText(Work() / "leftover.reg",
              "Windows Registry Editor Version 5.00\n\n"
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\NORVANE\\Norvane Patchwell\\Serialized]\n"
              "\"000_NP-GONE\"=hex(7):\n");
    const RunResult imported = RunProgram({PWREG_PROGRAM, "--root", MachineUnderTest().root.string(),
                                           "import", (Work() / "leftover.reg").string()},
                                          Logs());
    ASSERT_EQ(imported.status, 0) << imported.err;

    const RunResult installed = Patchwell({"install"});
    EXPECT_EQ(installed.status, 0) << installed.out << installed.err;
    EXPECT_EQ(HistoryIds(), (std::vector<std::string>{"NP-NEXT-ONE", "NP-NEXT-TWO"}));
    ExpectHistoryMatchesRuns();
}

}  // namespace
}  // namespace e2e
