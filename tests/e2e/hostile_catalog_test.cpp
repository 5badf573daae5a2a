#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/e2e_fixture.h"

namespace e2e {
namespace {

// Shared base of the catalog, archive and service fault tests. The service has to be running
// before the road starts, because the helper below neither writes a catalog nor starts anything.
class HostileCatalogTest : public RoadTest {
protected:
    // check, download and install, each ending cleanly; the outside of the product folder unchanged.
    // Returns the exit status of each step.
    std::vector<int> RunRoadExpectingNoEscape() {
        // Taken when the catalog, packages and service are already in place, so that the test's
        // own preparations do not show up as differences.
        const Snapshot before = OutsideSnapshot();
        std::vector<int> statuses;
        // A failing step does not stop the loop, so the result has three entries: index 0 is
        // check, 1 is download and 2 is install. The tests index it without a size check, which
        // holds only while no step is skipped.
        for (const char* step : {"check", "download", "install"}) {
            const RunResult result = Patchwell({step});
            ExpectCleanEnd(result, step);
            outputs_ += result.out + result.err;
            statuses.push_back(result.status);
        }
        // Comparing with an empty list makes a failure print the changed paths themselves. It has
        // to be EXPECT, since a fatal gtest assertion cannot be used in a function that returns a
        // value.
        EXPECT_EQ(Differences(before, OutsideSnapshot()), std::vector<std::string>{});
        ExpectDocumentsLoad();
        return statuses;
    }

    // Grows with the output of each step, so an assertion made after the road can show everything
    // the program said.
    std::string outputs_;
};

// Whether the item is installed: a refused entry may cost the whole package or only itself.
enum class Installs { kNo, kYes, kEither };

// One row of the archive table: extra is packed along with the signed program, and installs says
// how strictly the history is checked afterwards.
struct ArchiveCase {
    const char* label;
    std::vector<ZipEntry> extra;
    Installs installs;
};

// The parameter is an index into ArchiveCases(), not the case itself. The label therefore reaches
// a failure message through SCOPED_TRACE.
class HostileArchiveTest : public HostileCatalogTest, public ::testing::WithParamInterface<int> {};

// Names that climb may be refused one by one or with the whole package, so those rows accept both.
// Damaged or lying data must cost the whole package: one row inflates to 32 MiB while declaring 16
// bytes, another declares three times 4,294,967,280 bytes, nearly 12 GiB, for four bytes of data
// each. The symbolic link comes before the file that goes through it, since the order of entries
// is what makes the trap. The last row shows that an extra entry alone is no reason to refuse.
std::vector<ArchiveCase> ArchiveCases() {
    return {
        {"entry climbing out", {{.name = "../../../../../climbed.txt", .data = "x"}}, Installs::kEither},
        {"backslash climbing out",
         {{.name = "..\\..\\..\\..\\..\\climbed.txt", .data = "x"}},
         Installs::kEither},
        {"absolute entry",
         {{.name = "/tmp/patchwell-e2e-absolute-entry.txt", .data = "x"}},
         Installs::kEither},
        {"symbolic link entry then a file through it",
         {{.name = "link", .data = "../../../../..", .unix_mode = 0120777},
          {.name = "link/through-link.txt", .data = "x"}},
         Installs::kEither},
        {"CRC flip", {{.name = "data.bin", .data = std::string(4096, 'd'), .flip_crc = true}}, Installs::kNo},
        {"inflates past its declared size",
         {{.name = "zeros.bin", .data = std::string(32u << 20, '\0'), .deflate = true, .declared_size = 16}},
         Installs::kNo},
        {"declares more than the disk holds",
         {{.name = "big1.bin", .data = "tiny", .deflate = true, .declared_size = 0xFFFFFFF0u},
          {.name = "big2.bin", .data = "tiny", .deflate = true, .declared_size = 0xFFFFFFF0u},
          {.name = "big3.bin", .data = "tiny", .deflate = true, .declared_size = 0xFFFFFFF0u}},
         Installs::kNo},
        {"ordinary extra file", {{.name = "readme.txt", .data = "fine"}}, Installs::kYes},
    };
}

TEST_P(HostileArchiveTest, NothingLeavesTheProductFolderAndHistoryHoldsWhatRan) {
    const ArchiveCase c = ArchiveCases()[static_cast<size_t>(GetParam())];
    SCOPED_TRACE(c.label);
    ServeCatalog({SignedItem("NP-E2E-ARCHIVE", c.extra)});
    StartService();
    RunRoadExpectingNoEscape();
    // An absolute name would resolve from the real root of the file system, so this path is
    // checked by name. It is fixed, which means that a leftover file there fails all rows, not
    // only the absolute one.
    EXPECT_FALSE(fs::exists("/tmp/patchwell-e2e-absolute-entry.txt"));
    ExpectHistoryMatchesRuns();
    // For kEither the agreement of history and runs is the whole verdict. Otherwise the count is
    // exact: one entry for kYes, none for kNo.
    if (c.installs != Installs::kEither) {
        EXPECT_EQ(HistoryIds().size(), c.installs == Installs::kYes ? 1u : 0u) << outputs_;
    }
}

// The end of Range is exclusive, so the eight rows give the indexes 0 to 7, and a new row joins
// without a change here.
INSTANTIATE_TEST_SUITE_P(Archives, HostileArchiveTest,
                         ::testing::Range(0, static_cast<int>(ArchiveCases().size())));

// Builds a real cabinet with gcab and then patches the stored names in its bytes. The names must
// keep their length, because the cabinet refers to its parts by offset: five climbing steps of
// three characters replace fifteen filler letters.
TEST_F(HostileCatalogTest, CabinetEntriesThatClimbOutStayInTheirFolder) {
    // gcab stores plain names; the climbing names are written over same-length placeholders.
    const std::vector<std::pair<std::string, std::string>> names = {
        {"zzzzzzzzzzzzzzzclimbed-cab.txt", "../../../../../climbed-cab.txt"},
        {"yyyyyyyyyyyyyyyclimbed-cab.txt", "..\\..\\..\\..\\..\\climbed-cab.txt"},
    };
    // Has to come before the copies below, which take the program and its signature from the
    // folder this call fills.
    CatalogItem item = SignedItem("NP-E2E-CAB");
    const fs::path sources = Work() / "cab sources";
    const fs::path program = Work() / "programs" / "NP-E2E-CAB" / "run.sh";
    fs::create_directories(sources);
    fs::copy_file(program, sources / "run.sh");
    fs::copy_file(program.string() + ".p7s", sources / "run.sh.p7s");
    std::vector<std::string> argv = {"/usr/bin/gcab", "-c", (Work() / "NP-E2E-CAB.cab").string(),
                                     (sources / "run.sh").string(), (sources / "run.sh.p7s").string()};
    for (const auto& [placeholder, name] : names) {
        WriteText(sources / placeholder, "climbed\n");
        argv.push_back((sources / placeholder).string());
    }
    const RunResult made = RunProgram(argv, Logs());
    ASSERT_EQ(made.status, 0) << made.err;
    std::string cabinet = ReadText(Work() / "NP-E2E-CAB.cab");
    for (const auto& [placeholder, name] : names) {
        // Cabinet names are stored uncompressed ahead of the file data, so a plain search finds
        // them. A missing placeholder ends the test here, as an unpatched cabinet would pass
        // without testing anything.
        const size_t at = cabinet.find(placeholder);
        ASSERT_NE(at, std::string::npos);
        cabinet.replace(at, name.size(), name);
    }
    fs::remove(Work() / "NP-E2E-CAB.cab");
    ServePackage("NP-E2E-CAB.cab", cabinet);
    item.download_url = "{{BASE_URL}}/packages/NP-E2E-CAB.cab";
    item.file_size = std::to_string(cabinet.size());
    ServeCatalog({item});
    StartService();
    RunRoadExpectingNoEscape();
    ExpectHistoryMatchesRuns();
}

// Bad ids and bad URLs go into a single catalog, so one road covers them all. Nothing in it may be
// installed, so the expected marks and history are both empty.
TEST_F(HostileCatalogTest, IdsAndUrlNamesThatWouldLeaveTheirFolderInstallNothing) {
    std::vector<CatalogItem> items;
    const std::vector<std::string> ids = {"../escape-id", "a/b", "..", "a\\..\\..\\b", ".", ""};
    for (size_t i = 0; i < ids.size(); ++i) {
        // The third argument names the program folder and package in place of the id, because ids
        // such as ".." or the empty one cannot serve as file names.
        items.push_back(SignedItem(ids[i], {}, "bad-id-" + std::to_string(i)));
    }
    CatalogItem dots = SignedItem("NP-E2E-URL-DOTS", {}, "bad-url-0");
    dots.download_url = "{{BASE_URL}}/packages/..";
    items.push_back(dots);
    // %2F is an encoded slash: a reader that decodes the last part of the URL gets
    // "../../escape.zip", while one that does not sees a single odd name.
    CatalogItem encoded = SignedItem("NP-E2E-URL-ENCODED", {}, "bad-url-1");
    encoded.download_url = "{{BASE_URL}}/packages/..%2F..%2Fescape.zip";
    items.push_back(encoded);
    CatalogItem not_http = SignedItem("NP-E2E-URL-FILE", {}, "bad-url-2");
    not_http.download_url = "file:///etc/passwd";
    items.push_back(not_http);
    ServeCatalog(items);
    StartService();
    RunRoadExpectingNoEscape();
    EXPECT_EQ(MarkedNames(), std::set<std::string>{}) << outputs_;
    EXPECT_EQ(HistoryIds(), std::vector<std::string>{}) << outputs_;
}

TEST_F(HostileCatalogTest, AnIdLongerThanAnItemHoldsIsRefusedAtCheckAndTheOthersInstall) {
    ServeCatalog({SignedItem(std::string(1020, 'L'), {}, "long-id"), SignedItem("NP-E2E-AFTER-LONG")});
    StartService();
    RunRoadExpectingNoEscape();
    EXPECT_EQ(ElementTexts(MachineUnderTest().ProductFolder() / "SearchedCatalog.xml", "ID"),
              std::vector<std::string>{"NP-E2E-AFTER-LONG"});
    EXPECT_EQ(HistoryIds(), std::vector<std::string>{"NP-E2E-AFTER-LONG"}) << outputs_;
    ExpectHistoryMatchesRuns();
}

// The missing package stands first in the catalog, so the second item also shows that a failed
// download does not stop the ones after it.
TEST_F(HostileCatalogTest, AMissingPackageIsDroppedAndTheOthersInstall) {
    CatalogItem missing = SignedItem("NP-E2E-404");
    missing.download_url = "{{BASE_URL}}/packages/no-such-package.zip";
    ServeCatalog({missing, SignedItem("NP-E2E-GOOD")});
    StartService();
    const std::vector<int> statuses = RunRoadExpectingNoEscape();
    EXPECT_EQ(statuses[1], 1) << "a dropped item is a failed download";
    ExpectHistoryMatchesRuns();
    EXPECT_EQ(HistoryIds(), std::vector<std::string>{"NP-E2E-GOOD"}) << outputs_;
}

// Unlike a missing package, a broken one is noticed only when it is unpacked. The sound third item
// is therefore not installed either, and both lists must be empty.
TEST_F(HostileCatalogTest, AShortBodyOrAPageAsAPackageInstallsNothing) {
    CatalogItem short_body = SignedItem("NP-E2E-SHORT");
    // Half of the file lacks the end record from which a ZIP is read. The cut body replaces the
    // whole one under the same name, so the item's URL still leads to it.
    const std::string whole = ReadText(Data() / "packages" / "NP-E2E-SHORT.zip");
    ServePackage("NP-E2E-SHORT.zip", whole.substr(0, whole.size() / 2));
    CatalogItem page = SignedItem("NP-E2E-PAGE");
    ServePackage("NP-E2E-PAGE.zip", "<html><body>Not a package</body></html>");
    ServeCatalog({short_body, page, SignedItem("NP-E2E-AFTER")});
    StartService();
    const std::vector<int> statuses = RunRoadExpectingNoEscape();
    EXPECT_EQ(statuses[1], 1);
    // An unpack failure at the last attempt ends the run and empties both folders.
    EXPECT_EQ(MarkedNames(), std::set<std::string>{}) << outputs_;
    EXPECT_EQ(HistoryIds(), std::vector<std::string>{}) << outputs_;
}

// Four items, each with a different reason for not starting: no signature, a signature over other
// bytes, and two signed programs outside the item's folder. Each program would leave a mark if it
// ran, so an empty set proves that none did.
TEST_F(HostileCatalogTest, OnlySignedProgramsInsideTheirFolderStart) {
    // Unsigned: a program without a signature.
    const std::string unsigned_program = SetupProgram("unsigned-ran");
    ServePackage("NP-E2E-UNSIGNED.zip",
                 MakeZip({{.name = "run.sh", .data = unsigned_program, .unix_mode = 0100755}}));
    CatalogItem unsigned_item;
    unsigned_item.id = "NP-E2E-UNSIGNED";
    unsigned_item.name = "Unsigned";
    unsigned_item.download_url = "{{BASE_URL}}/packages/NP-E2E-UNSIGNED.zip";
    unsigned_item.commands.push_back({"GENERAL_EXECUTION", "run.sh", "", "", "", ""});

    // Tampered: signed, then changed.
    CatalogItem tampered = SignedItem("NP-E2E-TAMPERED", {}, "tampered-ran");
    {
        // The signature is read from the file next to the unchanged program, while the package
        // gets the program with one more line. The added line has no visible effect, so only the
        // signature check can tell the two apart.
        const fs::path program = Work() / "programs" / "tampered-ran" / "run.sh";
        const std::string changed = ReadText(program) + "echo changed >/dev/null\n";
        ServePackage("tampered-ran.zip",
                     MakeZip({{.name = "run.sh", .data = changed, .unix_mode = 0100755},
                              {.name = "run.sh.p7s", .data = ReadText(program.string() + ".p7s")}}));
    }

    // Escaping: a signed program outside the item's folder, named through "..", and by absolute path.
    const fs::path outside = Work() / "outside" / "run.sh";
    // Signed with the same keys as the ordinary items, so its place is the only ground for
    // refusing it.
    WriteText(outside, SetupProgram("escape-ran"), fs::perms(0755));
    Keys().Sign(outside);
    CatalogItem climbing = SignedItem("NP-E2E-CLIMB", {}, "climb-own");
    climbing.commands = {{"GENERAL_EXECUTION", "../../../../../outside/run.sh", "", "", "", ""}};
    CatalogItem absolute = SignedItem("NP-E2E-ABSOLUTE", {}, "absolute-own");
    absolute.commands = {{"GENERAL_EXECUTION", outside.string(), "", "", "", ""}};

    ServeCatalog({unsigned_item, tampered, climbing, absolute});
    StartService();
    RunRoadExpectingNoEscape();
    EXPECT_EQ(MarkedNames(), std::set<std::string>{}) << outputs_;
    EXPECT_EQ(HistoryIds(), std::vector<std::string>{}) << outputs_;
}

// The text holds a separator, substitutions and redirections that a shell would act on. The one
// recorded run must show the same characters, single quotes included, and the file that touch
// would create must be absent.
TEST_F(HostileCatalogTest, ShellTextInCommandArgumentsReachesTheProgramAsItStands) {
    CatalogItem item = SignedItem("NP-E2E-ARGS");
    const std::string marker = (Markers() / "shell-ran").string();
    // The parameters are one command line, split into arguments without a shell.
    const std::string parameters = "x;touch '" + marker + "' $(id) `id` & <in > out";
    item.commands = {{"GENERAL_EXECUTION", "run.sh", parameters, "", "", ""}};
    ServeCatalog({item});
    StartService();
    const std::vector<int> statuses = RunRoadExpectingNoEscape();
    EXPECT_EQ(statuses, (std::vector<int>{0, 0, 0})) << outputs_;
    ExpectHistoryMatchesRuns();
    ASSERT_EQ(MarkerRuns("NP-E2E-ARGS").size(), 1u) << outputs_;
    EXPECT_EQ(MarkerRuns("NP-E2E-ARGS")[0], parameters);
    EXPECT_FALSE(fs::exists(marker));
}

// The bar costs only its own item: install reports 1, yet the plain item behind it is still
// installed and recorded.
TEST_F(HostileCatalogTest, ABarInACommandArgumentKeepsTheItemOutOfTheQueue) {
    CatalogItem item = SignedItem("NP-E2E-BAR");
    item.commands = {{"GENERAL_EXECUTION", "run.sh", "a|b", "", "", ""}};
    ServeCatalog({item, SignedItem("NP-E2E-PLAIN")});
    StartService();
    const std::vector<int> statuses = RunRoadExpectingNoEscape();
    EXPECT_EQ(statuses[2], 1) << "an item left out is a failed installation\n" << outputs_;
    ExpectHistoryMatchesRuns();
    EXPECT_EQ(HistoryIds(), std::vector<std::string>{"NP-E2E-PLAIN"}) << outputs_;
}

// The text mixes the characters XML reserves with a CDATA end, a comment start and an entity that
// is already escaped, which must be escaped once more to survive.
TEST_F(HostileCatalogTest, MarkupInEveryTextFieldKeepsTheDocumentsReadable) {
    const std::string nasty = "A < B & C > D \"q\" 'a' ]]> &amp; <!-- x";
    CatalogItem item = SignedItem("NP-E2E-MARKUP");
    item.name = "Name " + nasty;
    item.desc = "Desc " + nasty;
    item.version = "1.0 " + nasty;
    item.bulletin_date = "2009 " + nasty;
    CatalogItem long_texts = SignedItem("NP-E2E-LONG");
    long_texts.name = std::string(100 * 1024, 'n');
    // Escaping makes this text grow: 51,200 "<" at four characters and 51,200 "&" at five turn
    // 102,400 characters into 460,800.
    long_texts.desc = std::string(50 * 1024, '<') + std::string(50 * 1024, '&');
    ServeCatalog({item, long_texts});
    StartService();
    RunRoadExpectingNoEscape();
    ExpectHistoryMatchesRuns();
    const std::vector<std::string> names =
        ElementTexts(MachineUnderTest().ProductFolder() / "UpdateHistory.xml", "NAME");
    ASSERT_FALSE(names.empty()) << outputs_;
    EXPECT_EQ(names[0], "Name " + EscapeXml(nasty)) << "texts are stored escaped";
}

// Two outcomes are accepted: the item is refused whole, or its first part runs up to the limit. A
// count such as 12 or 31 fails.
TEST_F(HostileCatalogTest, AnItemWithThirtyOneCommandsNeverRunsMoreThanThirty) {
    CatalogItem item = SignedItem("NP-E2E-31");
    // SignedItem brings a command of its own, which would otherwise make 32.
    item.commands.clear();
    for (int i = 1; i <= 31; ++i) {
        item.commands.push_back({"GENERAL_EXECUTION", "run.sh", std::to_string(i), "", "", ""});
    }
    ServeCatalog({item});
    StartService();
    RunRoadExpectingNoEscape();
    const size_t runs = MarkerRuns("NP-E2E-31").size();
    EXPECT_TRUE(runs == 0 || runs == 30) << runs << "\n" << outputs_;
    // History counts items, not commands, so thirty runs still make one entry.
    EXPECT_EQ(HistoryIds().size(), runs == 0 ? 0u : 1u);
}

// Only check runs, so the items are built bare, without signed programs, and the package they name
// need not exist. The snapshots are taken by hand because the shared helper would go on to
// download and install.
TEST_F(HostileCatalogTest, ACatalogOfTwentyThousandItemsIsChecked) {
    std::vector<CatalogItem> items;
    items.reserve(20000);
    for (int i = 0; i < 20000; ++i) {
        CatalogItem item;
        item.id = "NP-E2E-MANY-" + std::to_string(i);
        item.name = "Item " + std::to_string(i);
        item.download_url = "{{BASE_URL}}/packages/none.zip";
        item.commands.push_back({"GENERAL_EXECUTION", "run.sh", "", "", "", ""});
        items.push_back(item);
    }
    ServeCatalog(items);
    StartService();
    const Snapshot before = OutsideSnapshot();
    const RunResult result = Patchwell({"check"});
    ExpectCleanEnd(result, "check");
    EXPECT_EQ(result.status, 0) << result.err;
    // Counting the ids in the stored document shows that no item was lost on the way, which the
    // exit status alone would not.
    EXPECT_EQ(ElementTexts(MachineUnderTest().ProductFolder() / "SearchedCatalog.xml", "ID").size(), 20000u);
    EXPECT_EQ(Differences(before, OutsideSnapshot()), std::vector<std::string>{});
}

// The switches go to the demo service's command line. check_fails speaks of the first step only.
struct ServiceFault {
    const char* label;
    std::vector<std::string> switches;
    bool check_fails;
};

class ServiceFaultTest : public HostileCatalogTest, public ::testing::WithParamInterface<int> {};

// Bad integers and answers delayed by 1.5 seconds must be tolerated by check, while a fault, an
// error page or a cut connection must make it fail.
std::vector<ServiceFault> ServiceFaults() {
    return {
        {"SOAP fault", {"--fault-code", "SOAP-ENV:Server"}, true},
        {"HTTP 500 page", {"--http-500"}, true},
        {"garbage integers", {"--bad-integer"}, false},
        {"connection reset mid-body", {"--drop-mid-body"}, true},
        {"stalling answers", {"--delay-ms", "1500"}, false},
    };
}

TEST_P(ServiceFaultTest, EveryStepEndsCleanlyAndSaysWhatFailed) {
    const ServiceFault fault = ServiceFaults()[static_cast<size_t>(GetParam())];
    SCOPED_TRACE(fault.label);
    ServeCatalog({SignedItem("NP-E2E-FAULT")});
    StartService(fault.switches);
    const std::vector<int> statuses = RunRoadExpectingNoEscape();
    // Compares two truths, not two numbers: any nonzero status counts as a failure. Download and
    // install still run after a failed check, but their statuses are left open.
    EXPECT_EQ(statuses[0] != 0, fault.check_fails) << outputs_;
    ExpectHistoryMatchesRuns();
}

INSTANTIATE_TEST_SUITE_P(Faults, ServiceFaultTest,
                         ::testing::Range(0, static_cast<int>(ServiceFaults().size())));

// Starting the service and stopping it again yields an address that was valid a moment ago and now
// has no listener. The address is saved before the stop and passed to the program by hand.
TEST_F(HostileCatalogTest, NoServiceIsOneClearFailure) {
    ServeCatalog({SignedItem("NP-E2E-NONE")});
    StartService();
    const std::string endpoint_base = BaseUrl();
    StopService();
    const RunResult result =
        RunProgram({PATCHWELL_PROGRAM, "--root", MachineUnderTest().root.string(), "--endpoint",
                    endpoint_base + "/tavwebservice/tavwebservice.asmx", "check"},
                   Logs());
    ExpectCleanEnd(result, "check");
    EXPECT_EQ(result.status, 1) << result.out;
}

}  // namespace
}  // namespace e2e
