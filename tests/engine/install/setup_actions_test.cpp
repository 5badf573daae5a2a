/*
 * Checks how installed programs are found and uninstalled, how command lines are split and
 * started, and which package programs may be launched. The programs started are copies of a small
 * reporter that writes its arguments, folder and open descriptors to a file named by an
 * environment variable. ParseReport turns that file into runs, so a test compares what the child
 * really received; an empty or absent report shows that nothing started. Uninstall entries come
 * from a seeded registry, while launch tests place signed copies in the archives and trust their
 * signer.
 */
#include "engine/install/setup_actions.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/common/product_paths.h"
#include "engine/common/text_conversion.h"
#include "engine/install/code_signature_check.h"
#include "tests/engine/install/install_test_helpers.h"
#include "tests/engine/install/signing_helpers.h"

namespace {

// One start of the reporter as the child saw it, with arguments in order and without the program
// name.
struct ReportedRun {
    std::vector<std::string> args;
    std::string cwd;
    std::vector<int> descriptors;
};

// A "run" line opens a new record and the "arg ", "cwd " and "fd " lines after it fill that
// record. Lines ahead of the first "run" are skipped, since there is no record to add them to.
// rfind with position 0 is a prefix test, so an argument that contains "cwd " further on is still
// read as an argument.
std::vector<ReportedRun> ParseReport(const std::string& text) {
    std::vector<ReportedRun> runs;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line == "run") {
            runs.emplace_back();
        } else if (!runs.empty() && line.rfind("arg ", 0) == 0) {
            runs.back().args.push_back(line.substr(4));
        } else if (!runs.empty() && line.rfind("cwd ", 0) == 0) {
            runs.back().cwd = line.substr(4);
        } else if (!runs.empty() && line.rfind("fd ", 0) == 0) {
            runs.back().descriptors.push_back(std::stoi(line.substr(3)));
        }
    }
    return runs;
}

// Starts programs that report what they got into a file of the test's root.
class SetupActionsTest : public MachineRootTest {
protected:
    void SetUp() override {
        MachineRootTest::SetUp();
        report_ = root_ / "report.txt";
        // Set before any program starts, because a child gets its copy of the environment at
        // launch.
        ASSERT_EQ(setenv("PATCHWELL_REPORT_FILE", report_.c_str(), 1), 0);
        // The reporter as an installed program, in a folder with a blank in its name.
        installed_ = root_ / "Program Files" / "Vendor App" / "uninst";
        InstallReporter(installed_, /*executable=*/true);
    }
    void TearDown() override {
        unsetenv("PATCHWELL_REPORT_FILE");
        MachineRootTest::TearDown();
    }

    // Copies the reporter to the path and replaces its permissions. Without the execute bits the
    // copy looks like a freshly unpacked file, which a launch has to cope with.
    static void InstallReporter(const std::filesystem::path& path, bool executable) {
        std::filesystem::create_directories(path.parent_path());
        std::filesystem::copy_file(PATCHWELL_ARGV_REPORTER, path,
                                   std::filesystem::copy_options::overwrite_existing);
        using std::filesystem::perms;
        std::filesystem::permissions(path,
                                     executable ? perms::owner_all : perms::owner_read | perms::owner_write);
    }

    std::vector<ReportedRun> Runs() const { return ParseReport(ReadWholeFile(report_)); }

    // The root's program paths contain blanks, so they need quotes to count as one word. Nothing
    // is escaped, so the path itself must not contain a quote.
    std::string Quoted(const std::filesystem::path& program) const { return "\"" + program.string() + "\""; }

    std::filesystem::path report_;
    std::filesystem::path installed_;
};

// --- Uninstall entries ---

struct UninstallEntry {
    std::string key;
    std::string display_name;
    std::optional<std::string> quiet;      // the tag the quiet uninstaller reports
    std::optional<std::string> uninstall;  // the tag the plain uninstaller reports
};

// The registry to seed and what both calls should give for it. The result and found values are the
// same for the query and the uninstall; runs applies to the uninstall alone.
struct UninstallCase {
    std::string name;
    bool uninstall_key;
    std::vector<UninstallEntry> entries;
    std::u16string display_name;
    int result;
    int found;
    std::vector<std::string> runs;  // tags, in order
};

class UninstallTest : public SetupActionsTest, public ::testing::WithParamInterface<UninstallCase> {
protected:
    void Seed() {
        const UninstallCase& c = GetParam();
        // Created even without entries, so that an empty uninstall key (result 1, found 0) can be
        // told from a missing one (result 0). SetString would create the key too, so a case
        // without it must list no entries.
        if (c.uninstall_key) {
            auto store = OpenStore();
            platform::RegistryStore::KeyId key = 0;
            ASSERT_EQ(store->CreateKey(platform::RegistryStore::kLocalMachine, kUninstallKeyPath, key), 0);
        }
        for (const UninstallEntry& entry : c.entries) {
            const std::string key = std::string(kUninstallKeyPath) + "\\" + entry.key;
            SetString(key, "DisplayName", entry.display_name);
            if (entry.quiet) {
                // The tag becomes the sole argument of the reporter, so the report tells which of
                // the two strings was run. With quiet set to "quiet" and uninstall to "loud", a
                // run with the argument "quiet" proves the choice.
                SetString(key, "QuietUninstallString", Quoted(installed_) + " " + *entry.quiet);
            }
            if (entry.uninstall) {
                SetString(key, "UninstallString", Quoted(installed_) + " " + *entry.uninstall);
            }
        }
    }
};

TEST_P(UninstallTest, RunsTheFirstEntryOfThatExactName) {
    Seed();
    const UninstallCase& c = GetParam();
    // Starts at -1, a value no case expects, so the comparison fails if the call leaves found
    // untouched.
    int found = -1;
    EXPECT_EQ(IsInstalledByDisplayName(c.display_name, found), c.result);
    EXPECT_EQ(found, c.found);
    // The query must not start anything. This also makes sure that the runs counted below come
    // from the uninstall.
    EXPECT_TRUE(Runs().empty());

    found = -1;
    EXPECT_EQ(UninstallByDisplayName(c.display_name, found), c.result);
    EXPECT_EQ(found, c.found);
    std::vector<std::string> tags;
    // The report is read straight after the call, so the uninstaller has to have finished by the
    // time UninstallByDisplayName returns.
    for (const ReportedRun& run : Runs()) {
        ASSERT_EQ(run.args.size(), 1u);
        tags.push_back(run.args[0]);
    }
    EXPECT_EQ(tags, c.runs);
}

// A result of 1 with found 0 means the search worked but no name matched, as for "widget" or
// "Widget Pro" against "Widget". An entry without an uninstaller still counts as found, though
// nothing runs. An empty display name gives 0 even when an entry has an empty name as well. The
// case names become part of the test names, so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Entries, UninstallTest,
    ::testing::Values(
        UninstallCase{
            "FirstOfTwoEqualNames",
            true,
            {{"{AAA}", "Widget", std::nullopt, "first"}, {"{BBB}", "Widget", std::nullopt, "second"}},
            u"Widget",
            1,
            1,
            {"first"}},
        UninstallCase{
            "QuietStringPreferred", true, {{"{AAA}", "Widget", "quiet", "loud"}}, u"Widget", 1, 1, {"quiet"}},
        UninstallCase{"PlainStringWithoutQuiet",
                      true,
                      {{"{AAA}", "Widget", std::nullopt, "loud"}},
                      u"Widget",
                      1,
                      1,
                      {"loud"}},
        UninstallCase{
            "OtherNamesSkipped",
            true,
            {{"{AAA}", "Gadget", std::nullopt, "gadget"}, {"{BBB}", "Widget", std::nullopt, "widget"}},
            u"Widget",
            1,
            1,
            {"widget"}},
        UninstallCase{
            "CaseOfTheNameMatters", true, {{"{AAA}", "widget", std::nullopt, "a"}}, u"Widget", 1, 0, {}},
        UninstallCase{
            "PrefixDoesNotMatch", true, {{"{AAA}", "Widget Pro", std::nullopt, "a"}}, u"Widget", 1, 0, {}},
        UninstallCase{"EntryWithoutUninstaller",
                      true,
                      {{"{AAA}", "Widget", std::nullopt, std::nullopt}},
                      u"Widget",
                      1,
                      1,
                      {}},
        UninstallCase{"NoEntries", true, {}, u"Widget", 1, 0, {}},
        UninstallCase{"NoUninstallKey", false, {}, u"Widget", 0, 0, {}},
        UninstallCase{"NoDisplayName", true, {{"{AAA}", "", std::nullopt, "a"}}, u"", 0, 0, {}}),
    [](const ::testing::TestParamInfo<UninstallCase>& info) { return info.param.name; });

// --- RunAndWait ---

TEST_F(SetupActionsTest, RunAndWaitPassesArgvKeepsTheFolderAndClosesDescriptors) {
    const int stray = open("/dev/null", O_RDONLY);  // inheritable on purpose
    // Descriptors 0 to 2 are the standard streams, so a stray one must be 3 or higher for the
    // later comparison to show that it was closed.
    ASSERT_GE(stray, 3);
    // After the C++ escapes, the arguments read "two words" back\slash say\"hi and plain, with two
    // blanks before the last. Quotes group and vanish, a backslash before an ordinary letter
    // stays, one before a quote makes the quote literal, and a double blank adds no empty
    // argument.
    const std::string command = Quoted(installed_) + " \"two words\" back\\slash say\\\"hi  plain";
    const int result = RunAndWait(Utf8ToWide(command));
    // Closed before the assertion, which would leave the function on failure.
    close(stray);
    ASSERT_EQ(result, 1);

    const std::vector<ReportedRun> runs = Runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].args, (std::vector<std::string>{"two words", "back\\slash", "say\"hi", "plain"}));
    // The child keeps the caller's folder here, unlike LaunchFromArchives, which moves it to the
    // program's folder.
    EXPECT_EQ(runs[0].cwd, std::filesystem::current_path().string());
    EXPECT_EQ(runs[0].descriptors, (std::vector<int>{0, 1, 2}));
}

TEST_F(SetupActionsTest, RunAndWaitRefusesWhatItCannotStartSafely) {
    // The commands are a bare name without a folder, an empty line, a quoted path to a missing
    // file, and the path of the existing reporter without quotes. In the last one the blanks in
    // the path split it, so its first word ends at "Program".
    for (const std::string& command :
         {std::string("uninst /S"), std::string(""),
          Quoted(root_ / "Program Files" / "missing" / "uninst") + " /S", installed_.string() + " /S"}) {
        EXPECT_EQ(RunAndWait(Utf8ToWide(command)), 0) << command;
    }
    EXPECT_TRUE(Runs().empty());
}

// --- LaunchFromArchives ---

class LaunchTest : public SetupActionsTest {
protected:
    // The framework calls this pair once for each suite, so the keys are made once and not for
    // each test. LaunchTest and LaunchOptionsTest each get a signer of their own.
    static void SetUpTestSuite() { signer_ = new TestSigner(TestSigner::Create("Packages")); }
    static void TearDownTestSuite() { delete signer_; }

    void SetUp() override {
        SetupActionsTest::SetUp();
        // Repeated for each test because the trust store lies below a root that is deleted after
        // the test.
        signer_->TrustIn(ProductTrustStore());
    }

    // A signed program in the package, without the execute permission unpacking leaves off.
    std::filesystem::path Package(const std::string& item, const std::string& relative) {
        const std::filesystem::path program = ArchiveFolder(item) / relative;
        InstallReporter(program, /*executable=*/false);
        signer_->Sign(program);
        return program;
    }

    static TestSigner* signer_;
};

TestSigner* LaunchTest::signer_ = nullptr;

// Options as a package gives them, and the arguments the child should see. The text "(null)"
// stands for no options, just like an empty string. In the quoted path the quotes start in the
// middle of a word, so /D="C:\Program Files\x" arrives as one argument without them.
struct OptionsCase {
    std::string name;
    std::u16string options;
    std::vector<std::string> args;
};

class LaunchOptionsTest : public LaunchTest, public ::testing::WithParamInterface<OptionsCase> {};

TEST_P(LaunchOptionsTest, StartsTheSignedProgramInItsFolderWithTheOptions) {
    const std::filesystem::path program = Package("ITEM1", "setup.exe");
    ASSERT_EQ(LaunchFromArchives(u"ITEM1", u"setup.exe", GetParam().options), 1);
    const std::vector<ReportedRun> runs = Runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].args, GetParam().args);
    EXPECT_EQ(runs[0].cwd, program.parent_path().string());
    EXPECT_EQ(runs[0].descriptors, (std::vector<int>{0, 1, 2}));
}

INSTANTIATE_TEST_SUITE_P(Options, LaunchOptionsTest,
                         ::testing::Values(OptionsCase{"Silent", u"/S", {"/S"}},
                                           OptionsCase{"Null", u"(null)", {}}, OptionsCase{"Empty", u"", {}},
                                           OptionsCase{"QuotedPath",
                                                       u"/D=\"C:\\Program Files\\x\" /q",
                                                       {"/D=C:\\Program Files\\x", "/q"}}),
                         [](const ::testing::TestParamInfo<OptionsCase>& info) { return info.param.name; });

TEST_F(LaunchTest, ProgramInASubFolderRunsThere) {
    const std::filesystem::path program = Package("ITEM1", "bin/setup.exe");
    // The backslash in the name must lead to bin/setup.exe on disk, and the working folder is bin,
    // not the top of the package.
    ASSERT_EQ(LaunchFromArchives(u"ITEM1", u"bin\\setup.exe", u"(null)"), 1);
    ASSERT_EQ(Runs().size(), 1u);
    EXPECT_EQ(Runs()[0].cwd, program.parent_path().string());
}

TEST_F(LaunchTest, UnverifiedProgramIsNotStarted) {
    const std::filesystem::path unsigned_program = ArchiveFolder("ITEM1") / "unsigned.exe";
    // Made executable on purpose, so that the missing signature is what stands in the way.
    InstallReporter(unsigned_program, /*executable=*/true);
    EXPECT_EQ(LaunchFromArchives(u"ITEM1", u"unsigned.exe", u"/S"), 0);

    const std::filesystem::path changed = Package("ITEM1", "changed.exe");
    // Replaces the signed bytes but leaves the signature file beside them, so the two no longer
    // match. The new script would create the report if it ran, which the last check would notice.
    WriteWholeFile(changed, "#!/bin/sh\necho changed >\"$PATCHWELL_REPORT_FILE\"\n");
    EXPECT_EQ(LaunchFromArchives(u"ITEM1", u"changed.exe", u"/S"), 0);

    EXPECT_EQ(LaunchFromArchives(u"ITEM1", u"absent.exe", u"/S"), 0);
    EXPECT_FALSE(std::filesystem::exists(report_));
}

TEST_F(LaunchTest, NamesLeavingThePackageAreRefused) {
    Package("ITEM1", "setup.exe");
    Package("ITEM2", "setup.exe");
    const std::filesystem::path outside = root_ / "outside";
    InstallReporter(outside / "setup.exe", true);
    // The programs outside and in ITEM2 are signed by the trusted signer, so names that reach them
    // cannot be refused for a missing file or a bad signature.
    signer_->Sign(outside / "setup.exe");
    // Needs the ITEM1 folder, which the first Package call has created. The name out\setup.exe
    // looks harmless as text and leaves the package only when the link is followed.
    std::filesystem::create_directory_symlink(outside, ArchiveFolder("ITEM1") / "out");

    struct Refused {
        std::u16string item;
        std::u16string file;
    };
    // Covers parent steps with both kinds of slash, a parent step that would end up back inside
    // the package, rooted and drive paths, an absolute path of the host, empty names and an item
    // id that is itself a parent step.
    for (const Refused& refused :
         {Refused{u"ITEM1", u"..\\ITEM2\\setup.exe"}, Refused{u"ITEM1", u"../ITEM2/setup.exe"},
          Refused{u"ITEM1", u"bin\\..\\setup.exe"}, Refused{u"ITEM1", u"\\setup.exe"},
          Refused{u"ITEM1", u"C:\\setup.exe"}, Refused{u"ITEM1", u""},
          Refused{u"ITEM1", Utf8ToWide((outside / "setup.exe").string())},
          Refused{u"ITEM1", u"out\\setup.exe"}, Refused{u"..", u"ITEM1\\setup.exe"},
          Refused{u"", u"setup.exe"}}) {
        EXPECT_EQ(LaunchFromArchives(refused.item, refused.file, u"/S"), 0) << WideToAnsi(refused.file);
    }
    EXPECT_FALSE(std::filesystem::exists(report_));
}

}  // namespace
