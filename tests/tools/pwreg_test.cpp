// Runs the built pwreg against temporary machine roots.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

// What one run of the program left behind. The exit status stays -1 when the program could not be
// started or did not end by exiting, a value no real exit code can have.
struct RunResult {
    int exit_status = -1;
    std::string out;
    std::string err;
};

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream input(path, std::ios::binary);
    std::ostringstream text;
    text << input.rdbuf();
    return text.str();
}

// Owns a temporary folder that holds the machine roots, the input files and the captured output.
// Run reads root_ at each call, so a test switches to another machine by assigning it.
class PwregTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "pw reg cli-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        base_ = pattern;
        // The path is only named here and not created, so the first command of a test meets a root
        // that does not exist yet. The blank checks that the path travels as one argument.
        root_ = base_ / "machine root";
    }
    void TearDown() override {
        std::error_code error;
        // The error_code overload keeps a failed removal from throwing out of the teardown.
        std::filesystem::remove_all(base_, error);
    }

    // pwreg --root <root_> args..., with stdout and stderr captured in files of the test folder.
    RunResult Run(const std::vector<std::string>& args) {
        std::vector<std::string> argv_text = {PWREG_PATH, "--root", root_.string()};
        argv_text.insert(argv_text.end(), args.begin(), args.end());
        // argv points into the strings of argv_text, so that vector must be complete before this
        // point and stay unchanged until the spawn call has returned.
        std::vector<char*> argv;
        for (std::string& arg : argv_text) {
            argv.push_back(arg.data());
        }
        // The argument array has no length of its own; posix_spawn finds its end by this null
        // pointer.
        argv.push_back(nullptr);
        const auto out_path = base_ / "stdout";
        const auto err_path = base_ / "stderr";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Each run reuses the same two files. Without O_TRUNC a short output would keep the tail
        // of a longer earlier one.
        posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        RunResult result;
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, PWREG_PATH, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        EXPECT_EQ(spawned, 0);
        // Going on would hand waitpid a pid that names no started child; 0, for one, means any
        // child of the process group.
        if (spawned != 0) {
            return result;
        }
        int status = 0;
        EXPECT_EQ(waitpid(pid, &status, 0), pid);
        result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        // Read after waitpid, because the output is complete only once the program has ended.
        result.out = ReadFile(out_path);
        result.err = ReadFile(err_path);
        return result;
    }

    std::filesystem::path WriteText(const std::string& name, const std::string& text) {
        const auto path = base_ / name;
        // The stream is a temporary and closes at the end of the statement, so the text is on disk
        // before a later Run opens the file.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    std::filesystem::path base_;
    std::filesystem::path root_;
};

const std::string kProfile = std::string(PATCHWELL_SOURCE_DIR) + "/resources/machine-profile.reg";

TEST_F(PwregTest, ImportedProfileExportsAndReadsBack) {
    ASSERT_EQ(Run({"import", kProfile}).exit_status, 0);

    const RunResult exported = Run({"export"});
    ASSERT_EQ(exported.exit_status, 0) << exported.err;
    EXPECT_TRUE(exported.out.starts_with("Windows Registry Editor Version 5.00\n"));
    // Every key and value line of the profile comes back as a line of the export.
    const std::string profile_text = ReadFile(kProfile);
    ASSERT_NE(profile_text.find("\"CSDVersion\""), std::string::npos);
    std::istringstream profile(profile_text);
    for (std::string line; std::getline(profile, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.starts_with("[") || line.starts_with("\"")) {
            EXPECT_NE(exported.out.find("\n" + line + "\n"), std::string::npos) << line;
        }
    }

    // The export imports into a second machine and gives the same text again.
    const auto copy = WriteText("copy.reg", exported.out);
    root_ = base_ / "second root";
    ASSERT_EQ(Run({"import", copy.string()}).exit_status, 0);
    EXPECT_EQ(Run({"export"}).out, exported.out);

    const RunResult version =
        Run({"get", "HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "currentversion"});
    EXPECT_EQ(version.exit_status, 0);
    EXPECT_EQ(version.out, "\"5.1\"\n");
}

TEST_F(PwregTest, MalformedFileIsRefusedWithItsLineAndChangesNothing) {
    ASSERT_EQ(Run({"set", "SOFTWARE\\Kept", "Value", "dword", "7"}).exit_status, 0);
    // Two good assignments come before the broken one. If values were stored while reading, Value
    // would become 9 and New would exist.
    const auto bad = WriteText("bad.reg",
                               "Windows Registry Editor Version 5.00\r\n"
                               "\r\n"
                               "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kept]\r\n"
                               "\"Value\"=dword:00000009\r\n"
                               "\"New\"=\"text\"\r\n"
                               "\"Broken\"=dword:xyz\r\n");
    const RunResult result = Run({"import", bad.string()});
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_NE(result.err.find("bad.reg:6:"), std::string::npos) << result.err;

    EXPECT_EQ(Run({"get", "SOFTWARE\\Kept", "Value"}).out, "dword:00000007\n");
    // Status 1 reports something that was not found, while 2 reports refused input or a wrong
    // command.
    EXPECT_EQ(Run({"get", "SOFTWARE\\Kept", "New"}).exit_status, 1);
}

TEST_F(PwregTest, SetGetDelete) {
    // set holds the type and data as typed on the command line; shown is what get prints, in the
    // notation of a registry file.
    struct Case {
        std::vector<std::string> set;
        std::string shown;
    };
    // 100 is 0x64, hence 00000064. In a string each backslash and quote gains a backslash. In the
    // multi_sz row "A" becomes 41,00 followed by the terminator 00,00, and "B" likewise; a list
    // without strings gives no bytes.
    const Case cases[] = {
        {{"dword", "100"}, "dword:00000064"},
        {{"dword", "0xFFFFFFFF"}, "dword:ffffffff"},
        {{"sz", "C:\\Program Files\\\"x\""}, "\"C:\\\\Program Files\\\\\\\"x\\\"\""},
        {{"multi_sz", "A", "B"}, "hex(7):41,00,00,00,42,00,00,00"},
        {{"multi_sz"}, "hex(7):"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"set", "HKEY_LOCAL_MACHINE\\SOFTWARE\\T", "v"};
        args.insert(args.end(), c.set.begin(), c.set.end());
        ASSERT_EQ(Run(args).exit_status, 0) << c.shown;
        // Written as "v" with the hive and read as "V" without it, so value names must match
        // regardless of case.
        EXPECT_EQ(Run({"get", "SOFTWARE\\T", "V"}).out, c.shown + "\n");
    }
    // 4294967296 is one more than 0xFFFFFFFF, the largest dword, and has to be refused instead of
    // wrapping to 0.
    EXPECT_EQ(Run({"set", "SOFTWARE\\T", "v", "dword", "4294967296"}).exit_status, 2);
    EXPECT_EQ(Run({"set", "SOFTWARE\\T", "v", "qword", "1"}).exit_status, 2);
    EXPECT_EQ(Run({"delete", "SOFTWARE\\T", "v"}).exit_status, 0);
    EXPECT_EQ(Run({"get", "SOFTWARE\\T", "v"}).exit_status, 1);
    // Without a value name, delete removes the key itself, so the export after it finds nothing.
    EXPECT_EQ(Run({"delete", "SOFTWARE\\T"}).exit_status, 0);
    EXPECT_EQ(Run({"export", "SOFTWARE\\T"}).exit_status, 1);
    EXPECT_EQ(Run({"bogus"}).exit_status, 2);
}

}  // namespace
