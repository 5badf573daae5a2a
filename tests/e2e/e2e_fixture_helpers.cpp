/*
 * Gives each test its own folder tree with a prepared machine and, on request, a running service,
 * and ties them together. SignedItem puts a signed package into the service's data, ServeCatalog
 * writes the catalog that lists it, and Patchwell runs the product against that machine. The setup
 * programs leave marker files, which the checks compare with the product's own history document.
 * The signer belongs to the whole suite and must exist before SetUp, which passes its CA
 * certificate to PrepareMachine. A run of Patchwell gets an endpoint only while a service started
 * by StartService is held.
 */
#include "tests/e2e/e2e_fixture.h"

#include <algorithm>
#include <sstream>

namespace e2e {

std::unique_ptr<TempFolder> RoadTest::keys_folder_;
std::unique_ptr<Signer> RoadTest::signer_;

void RoadTest::SetUpTestSuite() {
    keys_folder_ = std::make_unique<TempFolder>();
    signer_ = std::make_unique<Signer>(keys_folder_->Path());
}

void RoadTest::TearDownTestSuite() {
    // The signer works with files in the keys folder, so it goes before the folder is deleted.
    signer_.reset();
    keys_folder_.reset();
}

void RoadTest::SetUp() {
    work_ = std::make_unique<TempFolder>();
    fs::create_directories(Logs());
    // The shell's >> creates a marker file but not its folder, and MarkedNames iterates over this
    // folder even when nothing has run.
    fs::create_directories(Markers());
    fs::create_directories(Data() / "catalogs");
    fs::create_directories(Data() / "packages");
    machine_ = PrepareMachine(Work() / "machine", Keys().CaCertificate(), Logs());
}

void RoadTest::StartService(const std::vector<std::string>& switches) {
    // A second call brings the new service up before the old one is stopped; both ask for port 0,
    // so their ports do not clash.
    service_ = std::make_unique<DemoService>(Data(), Logs(), switches);
}

std::string RoadTest::SetupProgram(const std::string& marker) const {
    std::string quoted = "'";
    // A single quote inside the path closes the string, adds an escaped quote and opens it again:
    // a'b becomes 'a'\''b'.
    for (const char c : (Markers() / marker).string()) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    quoted += "'";
    // A run without arguments still appends an empty line, so it counts as a run in MarkerRuns.
    return "#!/bin/sh\nprintf '%s\\n' \"$*\" >>" + quoted + "\n";
}

std::vector<std::string> RoadTest::MarkerRuns(const std::string& marker) const {
    std::vector<std::string> runs;
    // A marker that was never written reads as empty text and gives no runs.
    std::istringstream lines(ReadText(Markers() / marker));
    for (std::string line; std::getline(lines, line);) {
        runs.push_back(line);
    }
    return runs;
}

std::set<std::string> RoadTest::MarkedNames() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(Markers())) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

void RoadTest::ServePackage(const std::string& name, const std::string& bytes) {
    WriteText(Data() / "packages" / name, bytes);
}

void RoadTest::ServeCatalog(const std::vector<CatalogItem>& items) {
    WriteText(Data() / "catalogs" / "default.xml", CatalogXml(items));
}

CatalogItem RoadTest::SignedItem(const std::string& id, const std::vector<ZipEntry>& extra,
                                 const std::string& marker, const std::string& then) {
    // The name also picks the program folder and the package file, so two items with the same
    // marker overwrite each other's package.
    const std::string name = marker.empty() ? id : marker;
    const fs::path program = Work() / "programs" / name / "run.sh";
    // The short pause gives a kill a moment to fall while the program runs.
    WriteText(program, SetupProgram(name) + then + "sleep 0.05\n", fs::perms(0755));
    // Signing comes after the last write to the program and before its .p7s file is read into the
    // package.
    Keys().Sign(program);
    std::vector<ZipEntry> entries = {{.name = "run.sh", .data = ReadText(program), .unix_mode = 0100755},
                                     {.name = "run.sh.p7s", .data = ReadText(program.string() + ".p7s")}};
    entries.insert(entries.end(), extra.begin(), extra.end());
    const std::string package = name + ".zip";
    const std::string bytes = MakeZip(entries);
    ServePackage(package, bytes);
    CatalogItem item;
    item.id = id;
    item.name = "Item " + id;
    // The placeholder goes into the catalog as it stands, because the port is known only once a
    // service has started.
    item.download_url = "{{BASE_URL}}/packages/" + package;
    item.file_size = std::to_string(bytes.size());
    item.commands.push_back({"GENERAL_EXECUTION", "run.sh", "", "", "", ""});
    return item;
}

RunResult RoadTest::Patchwell(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {PATCHWELL_PROGRAM, "--root", machine_.root.string()};
    if (service_) {
        argv.push_back("--endpoint");
        argv.push_back(service_->Endpoint());
    }
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return RunProgram(argv, Logs());
}

Snapshot RoadTest::OutsideSnapshot() const {
    // Everything of the test but the product folder, the registry store, the runtime folder, the
    // service's report log, the program logs and the markers.
    return TakeSnapshot(Work(),
                        {"machine/Program Files/norvane/Norvane Patchwell", "machine/registry.db",
                         "machine/registry.db-wal", "machine/registry.db-shm", "machine/registry.db-journal",
                         "machine/run", "service data/reports.log", "logs", "markers"});
}

void RoadTest::ExpectDocumentsLoad(const Machine& machine) {
    for (const char* name :
         {"ContentCatalog.xml", "SearchedCatalog.xml", "DownloadedCatalog.xml", "UpdateHistory.xml"}) {
        const fs::path path = machine.ProductFolder() / name;
        // A document that does not exist passes; only one that is there has to load.
        if (fs::exists(path)) {
            EXPECT_TRUE(DocumentLoads(path)) << name << " does not load";
        }
    }
}

std::vector<std::string> RoadTest::HistoryIds() const {
    return ElementTexts(machine_.ProductFolder() / "UpdateHistory.xml", "ID");
}

void RoadTest::ExpectHistoryMatchesRuns() const {
    std::vector<std::string> history = HistoryIds();
    // Sorting brings equal IDs together for adjacent_find: A, B, A becomes A, A, B. The comparison
    // with the marker names needs items whose marker is their ID, the default in SignedItem.
    std::sort(history.begin(), history.end());
    EXPECT_EQ(std::adjacent_find(history.begin(), history.end()), history.end()) << "an item recorded twice";
    const std::set<std::string> ran = MarkedNames();
    EXPECT_EQ(std::set<std::string>(history.begin(), history.end()), ran);
    for (const std::string& id : ran) {
        EXPECT_EQ(MarkerRuns(id).size(), 1u) << id;
    }
}

void ExpectCleanEnd(const RunResult& result, const std::string& what) {
    // RunningProgram reports a death by signal as 128 plus the signal number, so SIGSEGV (11)
    // arrives here as 139.
    EXPECT_LT(result.status, 128) << what << " ended by a signal\n" << result.err;
    EXPECT_EQ(result.err.find("AddressSanitizer"), std::string::npos) << what << "\n" << result.err;
    EXPECT_EQ(result.err.find("runtime error"), std::string::npos) << what << "\n" << result.err;
    if (result.status != 0) {
        EXPECT_FALSE(result.err.empty()) << what << " failed without saying why";
    }
}

}  // namespace e2e
