#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tests/e2e/e2e_helpers.h"

namespace e2e {

// A machine prepared by patchwell-firstrun, a service data folder of the test's own and the signer the
// product's trust store accepts. Setup programs built by SetupProgram record each run in `markers`.
class RoadTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;

    fs::path Work() const { return work_->Path(); }
    fs::path Data() const { return Work() / "service data"; }
    fs::path Logs() const { return Work() / "logs"; }
    fs::path Markers() const { return Work() / "markers"; }
    const Machine& MachineUnderTest() const { return machine_; }
    static const Signer& Keys() { return *signer_; }

    void StartService(const std::vector<std::string>& switches = {});
    std::string BaseUrl() const { return service_->BaseUrl(); }
    void StopService() { service_.reset(); }

    // A shell program that appends its arguments as one line to markers/<marker>.
    std::string SetupProgram(const std::string& marker) const;
    // The runs recorded under `marker`, one line each.
    std::vector<std::string> MarkerRuns(const std::string& marker) const;
    // Every marker name that holds at least one run.
    std::set<std::string> MarkedNames() const;

    // Writes data/packages/<name> and the catalog.
    void ServePackage(const std::string& name, const std::string& bytes);
    void ServeCatalog(const std::vector<CatalogItem>& items);
    // An item whose package holds a signed "run.sh" (marker: `marker`, else the ID) and `extra` entries.
    // `then` holds shell lines the program runs after recording its run.
    CatalogItem SignedItem(const std::string& id, const std::vector<ZipEntry>& extra = {},
                           const std::string& marker = "", const std::string& then = "");

    RunResult Patchwell(const std::vector<std::string>& arguments);

    // Paths outside the product folder that the road may not touch, and the documents that must load.
    Snapshot OutsideSnapshot() const;
    void ExpectDocumentsLoad() const { ExpectDocumentsLoad(machine_); }
    static void ExpectDocumentsLoad(const Machine& machine);
    std::vector<std::string> HistoryIds() const;
    // History and markers agree: every item in the history ran its program once and nothing else ran.
    void ExpectHistoryMatchesRuns() const;

private:
    static std::unique_ptr<TempFolder> keys_folder_;
    static std::unique_ptr<Signer> signer_;
    std::unique_ptr<TempFolder> work_;
    Machine machine_;
    std::unique_ptr<DemoService> service_;
};

// No crash, no sanitizer report, a status the programs define.
void ExpectCleanEnd(const RunResult& result, const std::string& what);

}  // namespace e2e
