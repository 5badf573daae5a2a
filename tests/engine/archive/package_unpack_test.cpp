/*
 * Runs the package layer end to end: the extension picks zip or cabinet unpacking, and the content
 * lands in a folder named after the package. The fixture builds one real package of each kind with
 * the external zip and gcab commands, both holding bin/a.dll, and the tests unpack them from an
 * explicit folder or from the product's Downloads folder. The last test covers the folder creation
 * helpers by themselves.
 */
#include "engine/archive/package_unpack.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "archive_test_helpers.h"
#include "engine/archive/folder_tree.h"
#include "engine/common/product_paths.h"
#include "platform/log_sink.h"
#include "platform/machine_root.h"

namespace fs = std::filesystem;

namespace {

TEST(PackageKindTest, ExtensionChoosesTheUnpacker) {
    const struct {
        const char* extension;
        PackageKind kind;
    } cases[] = {
        {".zip", PackageKind::kZip},      {".ZIP", PackageKind::kZip},     {".Zi", PackageKind::kZip},
        {".Z", PackageKind::kZip},        {"", PackageKind::kZip},         {".", PackageKind::kZip},
        {".cab", PackageKind::kCabinet},  {".CaB", PackageKind::kCabinet}, {".c", PackageKind::kCabinet},
        {".exe", PackageKind::kNone},     {".zipx", PackageKind::kNone},   {"zip", PackageKind::kNone},
        {".cabinet", PackageKind::kNone},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PackageKindOf(c.extension), c.kind) << c.extension;
    }
}

class PackageUnpackTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = temp_ / "Program Files" / "tmp";
        fs::create_directories(folder_);
        const fs::path source = temp_ / "src";
        fs::create_directories(source / "bin");
        archive_test::WriteFile(source / "bin" / "a.dll", "dll");
        // Runs inside the source folder so that the stored name is the relative bin/a.dll. A fatal
        // failure in SetUp keeps the test body from running without its packages.
        ASSERT_EQ(archive_test::Run({"zip", "-q", "-r", (folder_ / "pkg.zip").string(), "bin"}, source), 0);
        ASSERT_EQ(
            archive_test::Run({"gcab", "-c", "-z", (folder_ / "cab.cab").string(), "bin/a.dll"}, source), 0);
    }

    archive_test::TempDir temp_;
    fs::path folder_;
};

TEST_F(PackageUnpackTest, UnpacksIntoAFolderNamedAfterThePackage) {
    const struct {
        const char* name;
        const char* extension;
    } cases[] = {{"pkg", ".zip"}, {"cab", ".cab"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(UnpackPackageIn(folder_.string(), c.name, c.extension), 1);
        EXPECT_EQ(archive_test::ReadFile(folder_ / c.name / "bin" / "a.dll"), "dll");
    }
}

TEST_F(PackageUnpackTest, RefusesWhatItCannotUnpack) {
    archive_test::WriteFile(folder_ / "bad.zip", "not a zip");
    // A valid zip under another extension, so the refusal can come from the extension alone and
    // not from the content.
    fs::copy_file(folder_ / "pkg.zip", folder_ / "pkg.exe");
    const struct {
        const char* name;
        const char* extension;
        const char* agent_line;  // after the stamp; null for none
        // A damaged archive is noticed after its output folder was made, while a rejected name or
        // extension leaves no folder behind.
        bool creates_folder;
    } cases[] = {
        {"pkg", ".exe", "File extracting Fail..", false},
        {"bad", ".zip", nullptr, true},
        {"../pkg", ".zip", nullptr, false},
        {"a/b", ".zip", nullptr, false},
        {"", ".zip", nullptr, false},
        {"pkg", ".zip/..", nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + c.extension);
        UnpackOptions agent;
        agent.agentLog = true;
        auto capture = platform::LogSink::CaptureForTesting();
        EXPECT_EQ(UnpackPackageIn(folder_.string(), c.name, c.extension, agent), 0);
        const std::string text = capture.Text();
        if (c.agent_line != nullptr) {
            // Guards the substr below, which throws when the text is shorter than the 15-character
            // stamp.
            ASSERT_GT(text.size(), 15u);
            EXPECT_EQ(text.substr(15), std::string(c.agent_line) + "\r\n");
        }
        // Joining an empty name yields folder_ itself, which exists whatever the call did, so that
        // case expects true.
        EXPECT_EQ(fs::exists(folder_ / c.name), c.creates_folder || std::string(c.name).empty());
    }
    // A failed extraction names the package in the agent's last line.
    UnpackOptions agent;
    agent.agentLog = true;
    auto capture = platform::LogSink::CaptureForTesting();
    EXPECT_EQ(UnpackPackageIn(folder_.string(), "bad", ".zip", agent), 0);
    const std::string expected = "File extracting fail.. (" + (folder_ / "bad.zip").string() + ")\r\n";
    const std::string text = capture.Text();
    // The tail is compared because other lines may come before this one.
    ASSERT_GE(text.size(), expected.size());
    EXPECT_EQ(text.substr(text.size() - expected.size()), expected);
}

TEST_F(PackageUnpackTest, DownloadedPackagesGoToArchives) {
    // The machine root is process-wide. It is put back before the first expectation, and both
    // results and the Archives path are taken while the temporary root still applies.
    const platform::MachineRoot previous = platform::CurrentMachineRoot();
    platform::SetCurrentMachineRoot(platform::MachineRoot::Under(temp_.Path()));
    const fs::path downloads = ProductPath("Downloads");
    fs::create_directories(downloads);
    fs::copy_file(folder_ / "pkg.zip", downloads / "ID-1.zip");
    // The upper-case extension is part of the file name, so the lookup must use it as given while
    // the choice of unpacker ignores case.
    fs::copy_file(folder_ / "cab.cab", downloads / "ID-2.CAB");
    const int zip = UnpackDownloadedPackage("ID-1", ".zip");
    const int cab = UnpackDownloadedPackage("ID-2", ".CAB");
    const fs::path archives = ProductPath("Archives");
    platform::SetCurrentMachineRoot(previous);
    EXPECT_EQ(zip, 1);
    EXPECT_EQ(cab, 1);
    EXPECT_EQ(archive_test::ListTree(archives),
              (std::vector<std::string>{"ID-1/", "ID-1/bin/", "ID-1/bin/a.dll", "ID-2/", "ID-2/bin/",
                                        "ID-2/bin/a.dll"}));
}

TEST(FolderTreeTest, CreatesMissingLevels) {
    archive_test::TempDir temp;
    archive_test::WriteFile(temp / "file", "x");
    const struct {
        std::string path;
        int tree;
        // This form returns the error number itself, where the plain form returns -1.
        int tree_a;  // the encoded form's result
    } cases[] = {
        {(temp / "a" / "b" / "c").string(), 0, 0},
        {(temp / "a" / "b" / "c").string() + "/", 0, 0},
        {(temp / "a").string(), 0, 0},
        {(temp / "file" / "x").string(), -1, ENOTDIR},
        {(temp / "file").string(), -1, ENOTDIR},
        {"", -1, ENOENT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(CreateFolderTree(c.path), c.tree);
        // Runs after the plain form on the same path, so in the successful cases it meets folders
        // that already exist and must still return 0.
        EXPECT_EQ(CreateFolderTreeA(c.path), c.tree_a);
        if (c.tree == 0) {
            EXPECT_TRUE(fs::is_directory(c.path));
        }
    }
    // Names are decoded before the folders are made: here <BBY> becomes the two bytes D0 96, and
    // <> becomes a single <.
    EXPECT_EQ(CreateFolderTreeA(temp.Path().string() + "/<BBY>/x<>y"), 0);
    EXPECT_TRUE(fs::is_directory(temp / "\xd0\x96" / "x<y"));
}

}  // namespace
