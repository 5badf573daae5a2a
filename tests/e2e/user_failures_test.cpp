#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/e2e/e2e_fixture.h"

namespace e2e {
namespace {

// Failures a user can cause end with one line naming what failed and a non-zero status.
class UserFailureTest : public RoadTest {};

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
    const auto patchwell = [](std::vector<std::string> tail) {
        return [tail](const Machine& machine, const fs::path&) {
            std::vector<std::string> argv = {PATCHWELL_PROGRAM, "--root", machine.root.string()};
            argv.insert(argv.end(), tail.begin(), tail.end());
            return argv;
        };
    };
    const auto corrupt_store = [](const Machine& machine, const fs::path&) {
        fs::remove(machine.root / "registry.db-wal");
        fs::remove(machine.root / "registry.db-shm");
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
             return std::vector<std::string>{PWREG_PROGRAM, "--root", m.root.string(), "export"};
         },
         1, "corrupt"},
        {"unknown command", nothing, patchwell({"frobnicate"}), 2, "unknown command frobnicate"},
        {"pwreg import of a malformed file",
         [](const Machine&, const fs::path& work) {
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
        const fs::path work = Work() / failure.label;
        const Machine machine = PrepareMachine(work / "machine", Keys().CaCertificate(), Logs());
        failure.prepare(machine, work);
        const RunResult result = RunProgram(failure.argv(machine, work), Logs());
        ExpectCleanEnd(result, failure.label);
        EXPECT_EQ(result.status, failure.status) << result.out << result.err;
        EXPECT_NE(result.err.find(failure.message), std::string::npos) << result.err;
    }
}

}  // namespace
}  // namespace e2e
