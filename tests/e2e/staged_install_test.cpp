/*
 * Installs the product once into a temporary stage and tests the programs from there, as a
 * packaged system would run them. The suite's set-up builds the stage that the tests share through
 * a static folder, while each test keeps its machine roots and input files in a work folder of its
 * own. The first tests look at the layout, the next ones run the first-run program on good and bad
 * input, and the last takes the demo catalog from check to history. The tests must treat the stage
 * as read-only, since they may run in any order.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/e2e_helpers.h"

namespace e2e {
namespace {

// The language files and help pages the product installs.
constexpr const char* kResourceFiles[] = {"TavMain_english.dat", "TavMain_korean.dat", "TavTray_english.dat",
                                          "TavTray_korean.dat",  "help_english.htm",   "help_korean.htm"};

// The product as `cmake --install` lays it out under a DESTDIR.
class StagedInstallTest : public ::testing::Test {
protected:
    // `cmake --install` run from a copy of the build's install script whose manifest goes to the test's
    // folder, so the build tree is left as it is.
    static void SetUpTestSuite() {
        // Made first, because the rewritten script, its manifest and the stage all live in it.
        stage_folder_ = std::make_unique<TempFolder>();
        const fs::path folder = stage_folder_->Path();
        std::string script = ReadText(PATCHWELL_BINARY_DIR "/cmake_install.cmake");
        // The text `${CMAKE_INSTALL_MANIFEST}` is meant literally here: it is a CMake variable
        // inside the script, which CMake expands only when the script runs. The quotes belong to
        // the search text, so the whole path argument is matched and replaced.
        const std::string manifest = "\"" PATCHWELL_BINARY_DIR "/${CMAKE_INSTALL_MANIFEST}\"";
        const size_t at = script.find(manifest);
        // Stops before the replace below, which would throw on npos. Running the script unchanged
        // would write the manifest into the build tree.
        ASSERT_NE(at, std::string::npos) << "the install script writes its manifest elsewhere";
        script.replace(at, manifest.size(), "\"" + (folder / "${CMAKE_INSTALL_MANIFEST}").string() + "\"");
        WriteText(folder / "cmake_install.cmake", script);
        // CMake puts DESTDIR in front of the prefix, so files land in stage/usr/local while the
        // paths written inside them still say /usr/local. The component setting leaves out install
        // rules that belong to other components.
        const RunResult result = RunProgram(
            {CMAKE_PROGRAM, "-DCMAKE_INSTALL_PREFIX=/usr/local", "-DCMAKE_INSTALL_COMPONENT=patchwell", "-P",
             (folder / "cmake_install.cmake").string()},
            folder, {{"DESTDIR=" + (folder / "stage").string()}});
        ASSERT_EQ(result.status, 0) << result.out << result.err;
    }
    // Drops the stage when the suite ends instead of leaving it to static destruction at program
    // exit.
    static void TearDownTestSuite() { stage_folder_.reset(); }

    // Valid only between the suite's set-up and tear-down, as it dereferences the shared folder.
    static fs::path Prefix() { return stage_folder_->Path() / "stage" / "usr" / "local"; }
    static fs::path Bin(const char* program) { return Prefix() / "bin" / program; }

    // gtest builds a new fixture object for each test, so a machine made here is not seen by the
    // next test even where both call it "machine".
    TempFolder work_;

private:
    // Static because the suite's set-up and tear-down are static and run without a fixture object.
    static std::unique_ptr<TempFolder> stage_folder_;
};

std::unique_ptr<TempFolder> StagedInstallTest::stage_folder_;

// Goes through the installed files by kind: programs that answer --help, programs that are only
// looked for, the library, the service unit, the machine profile and the resources.
TEST_F(StagedInstallTest, LaysOutProgramsLibraryAndResources) {
    for (const char* program : {"patchwell", "pwreg", "tavdebug", "patchwell-demo-service",
                                "patchwell-firstrun", "TAVBackGround"}) {
        EXPECT_EQ(access(Bin(program).c_str(), X_OK), 0) << program;
        // A status of 0 also shows that the dynamic loader found the libraries the program is
        // linked with, which the access check alone cannot tell.
        const RunResult help = RunProgram({Bin(program).string(), "--help"}, work_.Path());
        EXPECT_EQ(help.status, 0) << program << help.err;
        EXPECT_NE(help.out.find("usage"), std::string::npos) << program;
    }
    // The agent starts the notifier beside itself.
    EXPECT_EQ(access(Bin("TAVNotifier").c_str(), X_OK), 0);
    // The help viewer takes no command line: it is only checked to be there.
    EXPECT_EQ(access(Bin("TAVHelp").c_str(), X_OK), 0);
    EXPECT_TRUE(fs::exists(Prefix() / "lib" / "libQXXML.so.2"));
    // The unit must name the final path. A stage path in ExecStart would work here and break once
    // the tree is moved to its real place.
    EXPECT_NE(ReadText(Prefix() / "lib" / "systemd" / "system" / "tavbackground.service")
                  .find("ExecStart=/usr/local/bin/TAVBackGround"),
              std::string::npos);
    EXPECT_TRUE(fs::exists(Prefix() / "share" / "norvane-patchwell" / "machine-profile.reg"));
    for (const char* file : kResourceFiles) {
        EXPECT_TRUE(fs::exists(Prefix() / "share" / "norvane-patchwell" / "Resource" / file)) << file;
    }
}

// The client is a desktop application started through pkexec: the desktop entry, the polkit action that
// names the installed program and lets it show windows, and the icon in each size.
TEST_F(StagedInstallTest, LaysOutTheClientAsADesktopApplication) {
    EXPECT_EQ(access(Bin("TavClientApp").c_str(), X_OK), 0);
    const std::string action =
        ReadText(Prefix() / "share" / "polkit-1" / "actions" / "org.norvane.patchwell.client.policy");
    // pkexec picks an action by this path, so it has to be the one the desktop entry starts,
    // written without the stage folder.
    EXPECT_NE(action.find("<annotate key=\"org.freedesktop.policykit.exec.path\">/usr/local/bin/TavClientApp"
                          "</annotate>"),
              std::string::npos)
        << action;
    // Without this annotation pkexec does not pass DISPLAY and XAUTHORITY on, and the client could
    // not open a window.
    EXPECT_NE(action.find("<annotate key=\"org.freedesktop.policykit.exec.allow_gui\">true</annotate>"),
              std::string::npos);
    // In an active local session an administrator's password is asked for and then remembered for
    // a short while.
    EXPECT_NE(action.find("<allow_active>auth_admin_keep</allow_active>"), std::string::npos);
    const std::string entry = ReadText(Prefix() / "share" / "applications" / "norvane-patchwell.desktop");
    // The line breaks at both ends make this match a whole line, so an entry with extra arguments
    // or a key such as TryExec does not pass.
    EXPECT_NE(entry.find("\nExec=/usr/bin/pkexec /usr/local/bin/TavClientApp\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\nIcon=norvane-patchwell\n"), std::string::npos);
    for (const int size : {16, 22, 32, 48, 64, 128}) {
        const std::string folder = std::to_string(size) + "x" + std::to_string(size);
        const std::string png = ReadText(Prefix() / "share" / "icons" / "hicolor" / folder / "apps" /
                                         "norvane-patchwell.png");
        // The header fields read below end at byte 23. This has to stop the test, because the
        // lambda indexes the string without a check of its own.
        ASSERT_GT(png.size(), 24u) << folder;
        // A PNG file begins with a byte that is not text, followed by the letters PNG, hence the
        // offset of 1.
        EXPECT_EQ(png.substr(1, 3), "PNG") << folder;
        // The width and height of the image header.
        const auto big_endian = [&](size_t at) {
            // The casts matter where char is signed: the 128 pixel icon stores the bytes 0, 0, 0,
            // 0x80, and 0x80 would widen to -128 instead of 128.
            return (static_cast<unsigned char>(png[at]) << 24) | (static_cast<unsigned char>(png[at + 1]) << 16) |
                   (static_cast<unsigned char>(png[at + 2]) << 8) | static_cast<unsigned char>(png[at + 3]);
        };
        // The signature takes 8 bytes, the chunk length 4 and the chunk name 4, so the width
        // starts at byte 16 and the height at byte 20.
        EXPECT_EQ(big_endian(16), size) << folder;
        EXPECT_EQ(big_endian(20), size) << folder;
    }
}

// Runs the same first-run command twice on one root with two registry edits in between. The first
// run has to create everything, the second has to leave the edits alone.
TEST_F(StagedInstallTest, FirstRunPreparesTheMachineAndKeepsWhatItHoldsWhenRunAgain) {
    const fs::path root = work_.Path() / "machine";
    const std::vector<std::string> firstrun = {Bin("patchwell-firstrun").string(), "--root", root.string()};
    RunResult result = RunProgram(firstrun, work_.Path());
    ASSERT_EQ(result.status, 0) << result.err;

    const fs::path product = root / "Program Files" / "norvane" / "Norvane Patchwell";
    for (const fs::path& folder : {product, product / "Downloads", product / "Archives",
                                   product / "TrustStore", product / "Resource", root / "run"}) {
        struct stat info {};
        // lstat does not follow links, so a symbolic link standing where a folder belongs fails
        // the directory check.
        ASSERT_EQ(lstat(folder.c_str(), &info), 0) << folder;
        EXPECT_TRUE(S_ISDIR(info.st_mode)) << folder;
        // The mask takes the write bits of group and others: mode 0755 gives 0, while 0775 gives
        // 020 and fails.
        EXPECT_EQ(info.st_mode & 022, 0u) << folder << " is writable by others";
    }
    // The language files and help pages, as installed.
    for (const char* file : kResourceFiles) {
        // Checked on its own because two empty files would pass the comparison that follows.
        EXPECT_FALSE(ReadText(product / "Resource" / file).empty()) << file;
        EXPECT_EQ(ReadText(product / "Resource" / file),
                  ReadText(Prefix() / "share" / "norvane-patchwell" / "Resource" / file))
            << file;
    }
    const std::string script = ReadText(product / "TAVDebug.bat");
    // The script has to lead to the tavdebug of the tree the first run was started from, here the
    // stage. Running it next shows that the path works.
    EXPECT_NE(script.find(Bin("tavdebug").string()), std::string::npos) << script;
    const RunResult debugger = RunProgram({(product / "TAVDebug.bat").string(), "--help"}, work_.Path());
    EXPECT_EQ(debugger.status, 0) << debugger.err;
    EXPECT_NE(debugger.out.find("usage: tavdebug"), std::string::npos);

    const std::string pwreg = Bin("pwreg").string();
    const std::string product_key = "HKLM\\SOFTWARE\\NORVANE\\Norvane Patchwell";
    const std::string os_key = "HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
    // The value the first run seeds. The output holds the quotes and the line break too, so the
    // comparison is exact.
    EXPECT_EQ(RunProgram({pwreg, "--root", root.string(), "get", os_key, "CurrentVersion"}, work_.Path()).out,
              "\"5.1\"\n");
    // Overwrites a value that the first run wrote itself, the case in which seeding again would
    // show: the read after the second run would give 5.1 and not 6.0.
    ASSERT_EQ(RunProgram({pwreg, "--root", root.string(), "set", os_key, "CurrentVersion", "sz", "6.0"},
                         work_.Path())
                  .status,
              0);
    ASSERT_EQ(RunProgram({pwreg, "--root", root.string(), "set", product_key, "Live Option", "dword", "3"},
                         work_.Path())
                  .status,
              0);

    result = RunProgram(firstrun, work_.Path());
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(RunProgram({pwreg, "--root", root.string(), "get", os_key, "CurrentVersion"}, work_.Path()).out,
              "\"6.0\"\n");
    // The 3 set above comes back as a dword of eight hexadecimal digits.
    EXPECT_EQ(
        RunProgram({pwreg, "--root", root.string(), "get", product_key, "Live Option"}, work_.Path()).out,
        "dword:00000003\n");
}

// The machine's language comes from the system's locale: the environment's, else the locale file a
// service sees; a value an administrator set stays through a second first run.
TEST_F(StagedInstallTest, FirstRunSeedsTheLanguageFromTheSystemLocale) {
    // Empty variables count as unset for the locale. They are passed explicitly so that the locale
    // of the account running the tests cannot decide a case, and the other rows name all three
    // variables for the same reason.
    const std::vector<std::string> no_locale = {"LC_ALL=", "LC_MESSAGES=", "LANG="};
    // The rows fix the order of precedence. LC_ALL=ko_KR beats LANG=de_DE and gives 0x12, and
    // LC_MESSAGES=ja_JP beats the same LANG and gives 0x11. In the locale file LC_MESSAGES also
    // beats LANG, although it stands on the later line, and comments and quoted values are
    // accepted. In the last row C.UTF-8 counts as a locale that is set, so the Korean file is not
    // used and English results.
    const struct {
        std::vector<std::string> environment;
        std::string locale_file;  // etc/default/locale under the root; empty: none
        std::string language;
    } cases[] = {
        {{"LC_ALL=ko_KR.UTF-8", "LC_MESSAGES=", "LANG=de_DE.UTF-8"}, "", "0x12 (KOREAN)"},
        {{"LC_ALL=", "LC_MESSAGES=ja_JP.UTF-8", "LANG=de_DE.UTF-8"}, "", "0x11 (JAPANESE)"},
        {no_locale, "# set by the installer\nLANG=\"zh_TW.UTF-8\"\n", "0x99 (T-CHINESE)"},
        {no_locale, "LANG=fr_FR.UTF-8\nLC_MESSAGES=ko_KR.UTF-8\n", "0x12 (KOREAN)"},
        {no_locale, "", "0x09 (ENGLISH)"},
        {{"LC_ALL=C.UTF-8", "LC_MESSAGES=", "LANG="}, "LANG=ko_KR.UTF-8\n", "0x09 (ENGLISH)"},
    };
    // A debugger that reads a BIOS image, so that `patchwell machine` answers at once.
    std::string image(0x10000, '\0');
    // Each replace puts 18 characters over 18 zero bytes, so the image keeps its size of 0x10000
    // bytes and the second text stays at its offset.
    image.replace(0x1234, 18, "DiaG-A-B-P06A-2008");
    image.replace(0x2000, 18, "BCPSYS 01 DEVELQ7Z");
    WriteText(work_.Path() / "bios-f000.bin", image);
    const fs::path debugger = work_.Path() / "image-tavdebug";
    // The wrapper puts --image in front of whatever arguments its caller gives. The single quotes
    // keep paths with spaces whole, and the mode makes the file executable.
    WriteText(debugger,
              "#!/bin/sh\nexec '" + Bin("tavdebug").string() + "' --image '" +
                  (work_.Path() / "bios-f000.bin").string() + "' \"$@\"\n",
              fs::perms(0755));
    const std::string pwreg = Bin("pwreg").string();
    const std::string language_key = "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Nls\\Language";
    int index = 0;
    for (const auto& c : cases) {
        // A new root for each case, because a language seeded by the case before would be kept.
        // The space in the name also takes the programs through a path that needs quoting.
        const fs::path root = work_.Path() / ("machine " + std::to_string(index++));
        if (!c.locale_file.empty()) {
            // Has to be in place before the first run, which reads it while seeding.
            WriteText(root / "etc" / "default" / "locale", c.locale_file);
        }
        const std::vector<std::string> firstrun = {Bin("patchwell-firstrun").string(), "--root",
                                                   root.string(), "--tavdebug", debugger.string()};
        RunResult result = RunProgram(firstrun, work_.Path(), {c.environment});
        ASSERT_EQ(result.status, 0) << result.err;
        // The seeded value wins over the locale the harness itself runs in.
        const std::vector<std::string> machine = {Bin("patchwell").string(), "--root", root.string(),
                                                  "machine"};
        result = RunProgram(machine, work_.Path(), {{"LC_ALL=en_US.UTF-8"}});
        EXPECT_NE(result.out.find("Language: " + c.language + "\n"), std::string::npos) << c.language << "\n"
                                                                                        << result.out;
    }

    // The second half of the test: seed from a Korean locale, set another value by hand, then run
    // again under the same locale. Reading 0407 at the end shows that the second run did not seed
    // over it.
    const fs::path root = work_.Path() / "administered";
    const std::vector<std::string> firstrun = {Bin("patchwell-firstrun").string(), "--root", root.string()};
    ASSERT_EQ(RunProgram(firstrun, work_.Path(), {{"LC_ALL=ko_KR.UTF-8"}}).status, 0);
    ASSERT_EQ(
        RunProgram({pwreg, "--root", root.string(), "set", language_key, "InstallLanguage", "sz", "0407"},
                   work_.Path())
            .status,
        0);
    ASSERT_EQ(RunProgram(firstrun, work_.Path(), {{"LC_ALL=ko_KR.UTF-8"}}).status, 0);
    EXPECT_EQ(
        RunProgram({pwreg, "--root", root.string(), "get", language_key, "InstallLanguage"}, work_.Path())
            .out,
        "\"0407\"\n");
}

// One refused call of the first-run program. Status 1 goes with an input that is missing or not
// usable, status 2 with a command line that is not understood.
struct FirstRunFault {
    const char* label;
    std::vector<std::string> arguments;  // after --root
    int status;
    const char* message;  // part of the one line on stderr
};

TEST_F(StagedInstallTest, FirstRunFailuresSayWhatFailedAndTouchNothing) {
    const fs::path bad_profile = work_.Path() / "bad.reg";
    WriteText(bad_profile, "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\X]\n");
    // The certificate case reuses the bad profile, since any text file that is not PEM will do.
    const std::vector<FirstRunFault> faults = {
        {"missing profile", {"--profile", (work_.Path() / "none.reg").string()}, 1, "none.reg"},
        {"malformed profile", {"--profile", bad_profile.string()}, 1, "bad.reg:3"},
        {"missing debugger", {"--tavdebug", (work_.Path() / "no-tavdebug").string()}, 1, "no-tavdebug"},
        {"missing resources", {"--resources", (work_.Path() / "no-resources").string()}, 1, "no-resources"},
        {"not a certificate", {"--trust", bad_profile.string()}, 1, "not a PEM certificate"},
        {"unknown option", {"--force"}, 2, "unknown argument --force"},
    };
    for (const FirstRunFault& fault : faults) {
        SCOPED_TRACE(fault.label);
        // The label makes the root unique, and nothing creates it beforehand. The check at the end
        // of the loop relies on that.
        const fs::path root = work_.Path() / (std::string("machine ") + fault.label);
        std::vector<std::string> argv = {Bin("patchwell-firstrun").string(), "--root", root.string()};
        argv.insert(argv.end(), fault.arguments.begin(), fault.arguments.end());
        const RunResult result = RunProgram(argv, work_.Path());
        EXPECT_EQ(result.status, fault.status) << result.err;
        EXPECT_NE(result.err.find(fault.message), std::string::npos) << result.err;
        // Holds only if the first run checks its options and input files before it creates its
        // first folder. A check moved behind the first write would show up here.
        EXPECT_FALSE(fs::exists(root)) << "a refused first run left a machine behind";
    }
    // A file where the product folder belongs.
    const fs::path root = work_.Path() / "machine with a file";
    // This fault lies inside the root, so the root exists before the run and its absence cannot be
    // asked for. The status and the path named in the message are checked instead.
    WriteText(root / "Program Files" / "norvane" / "Norvane Patchwell", "not a folder");
    const RunResult result =
        RunProgram({Bin("patchwell-firstrun").string(), "--root", root.string()}, work_.Path());
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("Norvane Patchwell"), std::string::npos) << result.err;
}

TEST_F(StagedInstallTest, FirstRunCopiesOnlyTheLanguageFilesAndHelpPagesOfAResourcesFolder) {
    // The folder holds one file for each decision: a .dat and an .htm to be copied, a .txt to be
    // left out, and a link.
    const fs::path resources = work_.Path() / "resources";
    WriteText(resources / "TavMain_english.dat", "language");
    WriteText(resources / "index.htm", "<html>help</html>");
    WriteText(resources / "notes.txt", "not a resource");
    WriteText(work_.Path() / "outside.dat", "outside");
    // The link has an accepted extension and a readable target, so the extension alone would let
    // it in. It has to be refused for being a link, or content from outside the folder would reach
    // the machine.
    fs::create_symlink(work_.Path() / "outside.dat", resources / "linked.dat");
    const fs::path root = work_.Path() / "machine";
    const RunResult result = RunProgram(
        {Bin("patchwell-firstrun").string(), "--root", root.string(), "--resources", resources.string()},
        work_.Path());
    ASSERT_EQ(result.status, 0) << result.err;
    const fs::path copied = root / "Program Files" / "norvane" / "Norvane Patchwell" / "Resource";
    EXPECT_EQ(ReadText(copied / "TavMain_english.dat"), "language");
    EXPECT_EQ(ReadText(copied / "index.htm"), "<html>help</html>");
    EXPECT_FALSE(fs::exists(copied / "notes.txt"));
    EXPECT_FALSE(fs::exists(copied / "linked.dat"));
    EXPECT_FALSE(fs::exists(copied / "TavMain_korean.dat")) << "--resources replaces the installed folder";
}

// Takes the demo data through the four commands with programs from the stage only. The order is
// fixed: sign the packages, prepare the machine with the signer's CA, start the service, then run
// the steps against the address it prints.
TEST_F(StagedInstallTest, TheDemoRoadRunsFromTheInstalledTree) {
    const fs::path root = work_.Path() / "machine";
    const fs::path data = work_.Path() / "service data";
    // Works on a copy, since signing must not touch the source tree.
    fs::copy(PATCHWELL_SOURCE_DIR "/demo", data, fs::copy_options::recursive);
    const Signer signer(work_.Path() / "keys");
    for (const auto& entry : fs::recursive_directory_iterator(data / "package-sources")) {
        if (entry.path().extension() == ".sh") {
            signer.Sign(entry.path());
        }
    }
    // The machine is told to trust the CA of the signer used above. Packages signed by a key it
    // does not know would not do for the install step.
    RunResult result = RunProgram({Bin("patchwell-firstrun").string(), "--root", root.string(), "--trust",
                                   signer.CaCertificate().string()},
                                  work_.Path());
    ASSERT_EQ(result.status, 0) << result.err;
    // Gives the machine root a model and a serial number of its own, under the path where Linux
    // shows them.
    WriteText(root / "sys/class/dmi/id/product_name", "NV-DEMO 15\n");
    WriteText(root / "sys/class/dmi/id/product_serial", "NVD0001234\n");

    // The service from the installed tree too.
    const fs::path logs = work_.Path() / "logs";
    fs::create_directories(logs);
    // Port 0 lets the system choose a free port, so test runs side by side do not collide. The
    // real address is therefore known only from the service's output.
    RunningProgram service(
        {Bin("patchwell-demo-service").string(), "--data", data.string(), "--listen", "127.0.0.1:0"}, logs,
        {});
    std::string base;
    // Up to 24000 waits of 10 ms, about four minutes, for a slow machine. The loop ends as soon as
    // an address is read.
    for (int i = 0; i < 24000 && base.empty(); ++i) {
        const std::string out = ReadText(service.OutPath());
        // Waits for the line break, because the file may be read while the line is only half
        // written and would then give a cut address.
        if (out.find('\n') != std::string::npos) {
            base = out.substr(std::string("listening on ").size(),
                              out.find('\n') - std::string("listening on ").size());
        }
        ASSERT_FALSE(service.Exited()) << "the installed service did not start";
        usleep(10000);
    }
    const std::string endpoint = base + "/tavwebservice/tavwebservice.asmx";
    // The terminal holds the commands' own lines; -v adds the trace on stderr, one record per line.
    const std::regex stamp(R"(\[\d\d:\d\d:\d\d\.\d\d\d\])");
    std::string all;
    // Each step builds on what the one before left in the product folder, so the order cannot
    // change.
    for (const std::string step : {"check", "download", "install", "history"}) {
        const bool verbose = step == "download" || step == "install";
        std::vector<std::string> argv = {Bin("patchwell").string(), "--root", root.string(), "--endpoint",
                                         endpoint};
        if (verbose) {
            argv.push_back("-v");
        }
        argv.push_back(step);
        result = RunProgram(argv, logs);
        EXPECT_EQ(result.status, 0) << step << "\n" << result.out << result.err;
        EXPECT_FALSE(std::regex_search(result.out, stamp)) << step << ": the trace ran into the output\n"
                                                           << result.out;
        // A download that goes well leaves no trace; an installation always does.
        if (!verbose || step == "install") {
            // For check and history, which run without -v, stderr must be empty; for install it
            // must not be. A download is left out, as its trace may be empty either way.
            EXPECT_EQ(verbose, !result.err.empty()) << step << "\n" << result.err;
        }
        std::istringstream lines(result.err);
        for (std::string line; std::getline(lines, line);) {
            std::smatch found;
            EXPECT_FALSE(std::regex_search(line, found, stamp) && found.position(0) > 0)
                << step << ": two records on one line: " << line;
        }
        all += result.out;
    }
    EXPECT_NE(all.find("  NP-DEMO-AUTO: run apply.sh --quiet\n"), std::string::npos) << all;
    EXPECT_NE(all.find("  NP-DEMO-RESTART: restart the machine\n"), std::string::npos) << all;
    // This is what the GNU C library prints for a null string argument, so it would betray a field
    // that was absent and printed all the same.
    EXPECT_EQ(all.find("(null)"), std::string::npos) << all;
    EXPECT_NE(all.find("Restart the machine when you are ready"), std::string::npos) << all;
    kill(service.Pid(), SIGTERM);
    service.Wait();
    const std::vector<std::string> history =
        ElementTexts(root / "Program Files/norvane/Norvane Patchwell/UpdateHistory.xml", "ID");
    // Compares the order as well as the ids: the history lists the items in the order in which
    // they were installed.
    EXPECT_EQ(history, (std::vector<std::string>{"NP-DEMO-UTIL", "NP-DEMO-AUTO", "NP-DEMO-RESTART"})) << all;
    EXPECT_TRUE(fs::exists(root / "Program Files/norvane/Demo Utility/demo-utility.txt"));
}

}  // namespace
}  // namespace e2e
