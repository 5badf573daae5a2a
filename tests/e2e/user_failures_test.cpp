/*
 * Provokes failures that a user can run into and checks that the program ends with a message
 * naming the cause and with a failing status. Both tests are tables: a case prepares a newly made
 * machine, builds a command line for it, and states the status or the words expected on stderr.
 * The second test runs its commands under a file-size limit that stands in for a full disk, then
 * looks at what the failed run left behind. Only the command under test is limited, while
 * preparation and later checks have all the room they need.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "tests/e2e/e2e_fixture.h"

namespace e2e {
namespace {

// Failures a user can cause end with one line naming what failed and a non-zero status.
class UserFailureTest : public RoadTest {};

// The two functions take the machine as an argument because it does not exist when the table is
// built. The command line is asked for after the preparation, so it can name files made there.
struct UserFailure {
    const char* label;
    std::function<void(const Machine&, const fs::path& work)> prepare;
    std::function<std::vector<std::string>(const Machine&, const fs::path& work)> argv;
    int status;
    const char* message;
};

void Overwrite(const fs::path& path, const std::string& text) {
    WriteText(path, text);
}

TEST_F(UserFailureTest, EndWithOneClearLineAndAFailingStatus) {
    const auto nothing = [](const Machine&, const fs::path&) {};
    // Turns a list of arguments into a function for the table. The inner lambda copies the list,
    // since it is called long after this call has returned.
    const auto patchwell = [](std::vector<std::string> tail) {
        return [tail](const Machine& machine, const fs::path&) {
            std::vector<std::string> argv = {PATCHWELL_PROGRAM, "--root", machine.root.string()};
            argv.insert(argv.end(), tail.begin(), tail.end());
            return argv;
        };
    };
    const auto corrupt_store = [](const Machine& machine, const fs::path&) {
        // The database's side files go first, so that pages held in the write-ahead log cannot
        // stand in for the ones overwritten below.
        fs::remove(machine.root / "registry.db-wal");
        fs::remove(machine.root / "registry.db-shm");
        // The text is not a database header, so the store fails when it is opened or first read.
        // The harness and pwreg each have their own words for it, hence two cases with different
        // messages.
        Overwrite(machine.root / "registry.db", std::string(8192, 'G'));
    };
    const std::vector<UserFailure> failures = {
        {"download before any check", nothing, patchwell({"download"}), 1, "SearchedCatalog.xml"},
        {"malformed searched catalog",
         [](const Machine& m, const fs::path&) {
             Overwrite(m.ProductFolder() / "SearchedCatalog.xml", "<a><b>");
         },
         patchwell({"download"}), 1, "SearchedCatalog.xml"},
        {"malformed downloaded catalog",
         [](const Machine& m, const fs::path&) {
             Overwrite(m.ProductFolder() / "DownloadedCatalog.xml", "<Item");
         },
         patchwell({"install"}), 1, "DownloadedCatalog.xml"},
        {"malformed history",
         [](const Machine& m, const fs::path&) { Overwrite(m.ProductFolder() / "UpdateHistory.xml", "&<"); },
         patchwell({"history"}), 1, "UpdateHistory.xml"},
        {"no service", nothing,
         patchwell({"--endpoint", "http://127.0.0.1:9/tavwebservice/tavwebservice.asmx", "check"}), 1,
         "patchwell:"},
        {"corrupt registry store, harness", corrupt_store,
         patchwell({"--endpoint", "http://127.0.0.1:9/tavwebservice/tavwebservice.asmx", "check"}), 1,
         "cannot be read"},
        {"corrupt registry store, pwreg", corrupt_store,
         [](const Machine& m, const fs::path&) {
             // Exporting has to read the store, so the damage cannot go unnoticed.
             return std::vector<std::string>{PWREG_PROGRAM, "--root", m.root.string(), "export"};
         },
         1, "corrupt"},
        {"unknown command", nothing, patchwell({"frobnicate"}), 2, "unknown command frobnicate"},
        {"pwreg import of a malformed file",
         [](const Machine&, const fs::path& work) {
             // Well-formed as text but with a key under a root that is refused, the same kind of
             // key as in the first-run test. Here the status is 2, not 1.
             Overwrite(work / "bad.reg", "REGEDIT4\n[HKEY_CURRENT_USER\\X]\n");
         },
         [](const Machine& m, const fs::path& work) {
             return std::vector<std::string>{PWREG_PROGRAM, "--root", m.root.string(), "import",
                                             (work / "bad.reg").string()};
         },
         2, "bad.reg"},
        {"tavdebug without its image", nothing,
         [](const Machine&, const fs::path& work) {
             return std::vector<std::string>{TAVDEBUG_PROGRAM, "--image", (work / "no-image").string()};
         },
         1, "tavdebug:"},
        {"demo service without its data folder", nothing,
         [](const Machine&, const fs::path& work) {
             return std::vector<std::string>{DEMO_SERVICE_PROGRAM, "--data", (work / "no-data").string(),
                                             "--listen", "127.0.0.1:0"};
         },
         1, "no-data"},
    };
    for (const UserFailure& failure : failures) {
        SCOPED_TRACE(failure.label);
        // The label is also the folder name. Labels must therefore be unique and free of slashes,
        // or two cases would share one machine.
        const fs::path work = Work() / failure.label;
        const Machine machine = PrepareMachine(work / "machine", Keys().CaCertificate(), Logs());
        failure.prepare(machine, work);
        const RunResult result = RunProgram(failure.argv(machine, work), Logs());
        ExpectCleanEnd(result, failure.label);
        EXPECT_EQ(result.status, failure.status) << result.out << result.err;
        EXPECT_NE(result.err.find(failure.message), std::string::npos) << result.err;
    }
}

// `argv` with writes past `blocks` 512-byte blocks failing with EFBIG, as on a full disk: SIGXFSZ is
// ignored, and stays ignored across the exec.
std::vector<std::string> UnderFileSizeLimit(int blocks, const std::vector<std::string>& argv) {
    // The first argument after the script becomes $0 and the rest become $@, so the exec line
    // rebuilds the command word for word, including arguments with spaces. Left at its default,
    // SIGXFSZ would kill the program before it could report the failed write.
    std::vector<std::string> wrapped = {
        "/bin/sh", "-c", "trap '' XFSZ; ulimit -f " + std::to_string(blocks) + "; exec \"$0\" \"$@\""};
    wrapped.insert(wrapped.end(), argv.begin(), argv.end());
    return wrapped;
}

// One command run under a limit. The blocks are units of 512 bytes: a value of 16 lets no file
// grow past 8 KiB, and 1024 stops it at 512 KiB.
struct FullDisk {
    const char* label;
    std::function<void(const Machine&, const fs::path& work)> prepare;
    std::function<std::vector<std::string>(const Machine&, const fs::path& work)> argv;
    int blocks;  // the file-size limit
    // What the one line names.
    std::vector<std::string> named;
    // What the failed run must have left as it was; may be empty.
    std::function<void(const Machine&, const fs::path& work)> kept;
};

// Each case sets its limit so that the preparation would not fit or the step under test cannot
// finish. Afterwards the documents must still load and the registry store must be intact.
TEST_F(UserFailureTest, AFullDiskEndsWithOneClearLineAndLeavesTheMachineWhole) {
    StartService();
    const std::string endpoint = BaseUrl() + "/tavwebservice/tavwebservice.asmx";
    const auto patchwell = [&](const Machine& machine, const char* step) {
        return std::vector<std::string>{PATCHWELL_PROGRAM, "--root", machine.root.string(),
                                        "--endpoint",      endpoint, step};
    };
    // Brings a machine to the state after a good check, without a limit, so that the later failure
    // belongs to the step under test.
    const auto checked = [&](const Machine& machine) {
        const RunResult check = RunProgram(patchwell(machine, "check"), Logs());
        ASSERT_EQ(check.status, 0) << check.err;
    };
    // Taken from the C library instead of being spelled out, as the wording differs between
    // systems.
    const std::string too_large = std::strerror(EFBIG);

    // Random bytes do not compress, so the package stays near its 2 MiB and far above the 512 KiB
    // limit. The fixed seed gives the same payload in each run.
    std::mt19937 bytes(11);
    std::string payload(2u << 20, '\0');
    std::generate(payload.begin(), payload.end(), [&] { return static_cast<char>(bytes()); });
    const CatalogItem big = SignedItem("NP-FULL-BIG", {{.name = "payload.bin", .data = payload}});
    std::vector<CatalogItem> many;
    for (int i = 0; i < 150; ++i) {
        // Plain catalog entries without packages, enough because the case that serves them only
        // runs check. The 150 descriptions alone make 60,000 bytes, and the ids, names and
        // addresses take the document past the 64 KiB that 128 blocks allow.
        CatalogItem item;
        item.id = "NP-FULL-" + std::to_string(1000 + i);
        item.name = "Item " + item.id;
        item.desc = std::string(400, 'd');
        item.download_url = "{{BASE_URL}}/packages/" + item.id + ".zip";
        item.commands.push_back({"GENERAL_EXECUTION", "run.sh", "", "", "", ""});
        many.push_back(item);
    }
    // Filled by the preparation of the check case and read by its last step. Both lambdas hold it
    // by reference, so it has to outlive the table.
    std::string searched_before;
    // A history the disk cannot take a rewrite of: only the install's history save fails.
    std::string long_history = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<UpdateHistoryView>\r\n";
    // A thousand entries of more than 1000 characters each make a file of over a million bytes.
    for (int i = 0; i < 1000; ++i) {
        long_history += "<History><ID>NP-FULL-OLD-" + std::to_string(i) + "</ID><DESC>" +
                        std::string(1000, 'd') +
                        "</DESC><INSTALLDATE>2009-03-07 09:05:03</INSTALLDATE></History>\r\n";
    }
    long_history += "</UpdateHistoryView>\r\n";

    const auto reg_value = [&](const Machine& machine, const char* key, const char* name) {
        return RunProgram({PWREG_PROGRAM, "--root", machine.root.string(), "get", key, name}, Logs());
    };
    const std::vector<FullDisk> cases = {
        {"download of a package larger than the disk holds",
         [&](const Machine& machine, const fs::path&) {
             ServeCatalog({big});
             checked(machine);
         },
         [&](const Machine& machine, const fs::path&) { return patchwell(machine, "download"); },
         1024,
         {"NP-FULL-BIG", too_large},
         {}},
        {"install on a disk that fills up",
         [&](const Machine& machine, const fs::path&) {
             // Two items, so that the failure of the first must not hide the second: the single
             // line on stderr has to name both, and the install queue as well.
             ServeCatalog({SignedItem("NP-FULL-ONE"), SignedItem("NP-FULL-TWO")});
             checked(machine);
             const RunResult download = RunProgram(patchwell(machine, "download"), Logs());
             ASSERT_EQ(download.status, 0) << download.err;
         },
         [&](const Machine& machine, const fs::path&) { return patchwell(machine, "install"); },
         16,
         {"NP-FULL-ONE", "NP-FULL-TWO", "install queue"},
         [&](const Machine& machine, const fs::path&) {
             // Nothing was lost: with room again, the same packages install.
             const RunResult again = RunProgram(patchwell(machine, "install"), Logs());
             EXPECT_EQ(again.status, 0) << again.out << again.err;
             EXPECT_EQ(ElementTexts(machine.ProductFolder() / "UpdateHistory.xml", "ID"),
                       (std::vector<std::string>{"NP-FULL-ONE", "NP-FULL-TWO"}));
         }},
        {"install whose history cannot be saved",
         [&](const Machine& machine, const fs::path&) {
             ServeCatalog({SignedItem("NP-FULL-HISTORY")});
             checked(machine);
             const RunResult download = RunProgram(patchwell(machine, "download"), Logs());
             ASSERT_EQ(download.status, 0) << download.err;
             // Written after check and download, which run without the limit, and before the
             // install that has to rewrite it.
             WriteText(machine.ProductFolder() / "UpdateHistory.xml", long_history);
         },
         [&](const Machine& machine, const fs::path&) { return patchwell(machine, "install"); },
         static_cast<int>(long_history.size() / 1024),
         {"NP-FULL-HISTORY", "UpdateHistory.xml", too_large},
         [&](const Machine& machine, const fs::path&) {
             // The item stayed queued: with room again it is recorded once, its program not run again.
             const RunResult again = RunProgram(patchwell(machine, "install"), Logs());
             EXPECT_EQ(again.status, 0) << again.out << again.err;
             const std::vector<std::string> ids =
                 ElementTexts(machine.ProductFolder() / "UpdateHistory.xml", "ID");
             // The 1000 old entries and the one new one: none lost to the failed save, none
             // recorded twice.
             EXPECT_EQ(ids.size(), 1001u);
             EXPECT_EQ(std::count(ids.begin(), ids.end(), "NP-FULL-HISTORY"), 1);
             // One run in all, counted over both installs: the second only makes good the missing
             // record.
             EXPECT_EQ(MarkerRuns("NP-FULL-HISTORY").size(), 1u);
         }},
        {"check whose documents are larger than the disk holds",
         [&](const Machine& machine, const fs::path&) {
             ServeCatalog({big});
             checked(machine);
             // Read after the good check and before the large catalog is served, so it holds the
             // result that the failed check must not replace.
             searched_before = ReadText(machine.ProductFolder() / "SearchedCatalog.xml");
             ServeCatalog(many);
         },
         [&](const Machine& machine, const fs::path&) { return patchwell(machine, "check"); },
         128,
         {"Catalog.xml", too_large},
         [&](const Machine& machine, const fs::path&) {
             EXPECT_EQ(ReadText(machine.ProductFolder() / "SearchedCatalog.xml"), searched_before)
                 << "the last good check is gone";
         }},
        {"pwreg import larger than the disk holds",
         [](const Machine&, const fs::path& work) {
             std::string text = "Windows Registry Editor Version 5.00\n";
             // 40 keys with 50 values of 200 characters come to 400,000 characters, well above the
             // 128 KiB that 256 blocks allow.
             for (int key = 0; key < 40; ++key) {
                 text += "\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\E2E\\Key" + std::to_string(key) + "]\n";
                 for (int value = 0; value < 50; ++value) {
                     text += "\"Value" + std::to_string(value) + "\"=\"" + std::string(200, 'x') + "\"\n";
                 }
             }
             WriteText(work / "big.reg", text);
         },
         [](const Machine& machine, const fs::path& work) {
             return std::vector<std::string>{PWREG_PROGRAM, "--root", machine.root.string(), "import",
                                             (work / "big.reg").string()};
         },
         256,
         {"registry database"},
         [&](const Machine& machine, const fs::path&) {
             // All or nothing: the machine's values stay, none of the file's came in.
             EXPECT_EQ(
                 reg_value(machine, "HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "CurrentVersion")
                     .status,
                 0);
             // The first value in the file, and so the first that a partly kept import would leave
             // behind.
             EXPECT_NE(reg_value(machine, "HKLM\\SOFTWARE\\E2E\\Key0", "Value0").status, 0);
         }},
    };
    for (const FullDisk& full : cases) {
        SCOPED_TRACE(full.label);
        const fs::path work = Work() / full.label;
        const Machine machine = PrepareMachine(work / "machine", Keys().CaCertificate(), Logs());
        full.prepare(machine, work);
        const RunResult result =
            RunProgram(UnderFileSizeLimit(full.blocks, full.argv(machine, work)), Logs());
        ExpectCleanEnd(result, full.label);
        EXPECT_NE(result.status, 0) << result.err;
        // Exactly one line break means one complete line, even where several names have to appear
        // in it.
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        for (const std::string& name : full.named) {
            EXPECT_NE(result.err.find(name), std::string::npos) << "names no " << name << ": " << result.err;
        }
        // Checked before the case's last step, because a second install there could rewrite a
        // damaged document and hide the damage.
        ExpectDocumentsLoad(machine);
        EXPECT_EQ(StoreIntegrity(machine.root / "registry.db"), "ok");
        // The first case has nothing further to check and leaves this empty. Calling an empty
        // std::function would throw.
        if (full.kept) {
            full.kept(machine, work);
        }
    }
}

}  // namespace
}  // namespace e2e
