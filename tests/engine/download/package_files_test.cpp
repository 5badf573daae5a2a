/*
 * Checks how a package name is taken from a URL and how the files belonging to such a name are
 * deleted again. The name tests run a table through PackageNameFromUrl. The deletion tests share a
 * fixture that lays out download and archive folders below a test root, plants files to lose next
 * to files to keep, calls a delete function and looks at what is left on disk. The delete
 * functions report 1 or 0, so the file checks carry the detail the result does not give.
 */
#include "engine/download/package_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "download_test_helpers.h"
#include "engine/common/product_paths.h"
#include "engine/download/package_name.h"
#include "tests/engine/common/test_machine_root.h"

namespace fs = std::filesystem;

namespace {

// An empty `expected` means that the URL has to be refused.
struct NameCase {
    const char* url;
    std::optional<PackageName> expected;
};

TEST(PackageNameTest, TakesTheLastPartOfTheUrl) {
    // Both slash and backslash end a folder, and the last dot of the last part starts the
    // extension: "PKG2.tar.cab" gives "PKG2.tar" and ".cab", while the dot in "dir.v2" does not
    // count. A name that would come out empty or as "." is refused, as in ".zip" and "..zip".
    const NameCase cases[] = {
        {"http://host/a/PKG1.zip", PackageName{"PKG1", ".zip"}},
        {"http://host/a\\PKG2.tar.cab", PackageName{"PKG2.tar", ".cab"}},
        {"http://host/PKG3", PackageName{"PKG3", ""}},
        {"http://host/dir.v2/PKG4", PackageName{"PKG4", ""}},
        {"http://host/", std::nullopt},
        {"http://host/.zip", std::nullopt},
        {"http://host/..", std::nullopt},
        {"http://host/.", std::nullopt},
        {"http://host/..zip", std::nullopt},
        {"http://host/bad\tname.zip", std::nullopt},
        {"", std::nullopt},
    };
    for (const NameCase& test : cases) {
        const auto name = PackageNameFromUrl(test.url);
        // Has to be an ASSERT: the checks below read test.expected, which may be empty if the two
        // disagree.
        ASSERT_EQ(name.has_value(), test.expected.has_value()) << test.url;
        if (name) {
            EXPECT_EQ(name->name, test.expected->name) << test.url;
            EXPECT_EQ(name->extension, test.expected->extension) << test.url;
        }
    }
}

class PackageFilesTest : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(DownloadsFolder());
        fs::create_directories(ArchivesFolder());
    }
    static void Touch(const fs::path& path) {
        fs::create_directories(path.parent_path());
        WriteWholeFile(path, "x");
    }

    TestMachineRoot root_;
};

TEST_F(PackageFilesTest, DeletesThePackageAndTheFilesDirectlyInItsArchiveFolder) {
    Touch(DownloadsFolder() / "PKG1.zip");
    Touch(DownloadsFolder() / "PKG2.zip");
    Touch(ArchivesFolder() / "PKG1" / "setup.exe");
    Touch(ArchivesFolder() / "PKG2" / "setup.exe");
    // Has the package's name one level too deep, so a search through sub-folders would wrongly hit
    // it.
    Touch(ArchivesFolder() / "PKG3" / "PKG1" / "kept.txt");

    DeletePackageFiles("PKG1", ".zip");

    EXPECT_FALSE(fs::exists(DownloadsFolder() / "PKG1.zip"));
    // The folder itself goes too once its files are gone; with a sub-folder left in it, as in the
    // next test, it stays.
    EXPECT_FALSE(fs::exists(ArchivesFolder() / "PKG1"));
    EXPECT_TRUE(fs::exists(DownloadsFolder() / "PKG2.zip"));
    EXPECT_TRUE(fs::exists(ArchivesFolder() / "PKG2" / "setup.exe"));
    EXPECT_TRUE(fs::exists(ArchivesFolder() / "PKG3" / "PKG1" / "kept.txt"));
}

TEST_F(PackageFilesTest, SubFoldersOfTheArchiveFolderStay) {
    Touch(ArchivesFolder() / "PKG1" / "top.txt");
    Touch(ArchivesFolder() / "PKG1" / "sub" / "deep.txt");

    DeletePackageFiles("PKG1", ".cab");

    EXPECT_FALSE(fs::exists(ArchivesFolder() / "PKG1" / "top.txt"));
    EXPECT_TRUE(fs::exists(ArchivesFolder() / "PKG1" / "sub" / "deep.txt"));
}

TEST_F(PackageFilesTest, RefusesNamesThatLeaveTheFolder) {
    // An empty name plus ".zip" spells exactly this file.
    Touch(DownloadsFolder() / ".zip");
    // An empty name or "." would make the archive folder itself the target, and this file lies
    // directly in it.
    Touch(ArchivesFolder() / "file.txt");
    Touch(ProductFolder() / "Other" / "x.zip");

    for (const char* name : {"", ".", "..", "../Other/x", "a/b"}) {
        DeletePackageFiles(name, ".zip");
    }

    EXPECT_TRUE(fs::exists(DownloadsFolder() / ".zip"));
    EXPECT_TRUE(fs::exists(ArchivesFolder() / "file.txt"));
    EXPECT_TRUE(fs::exists(ProductFolder() / "Other" / "x.zip"));
}

TEST_F(PackageFilesTest, FolderContentsGoButLinkedFoldersAreNotEntered) {
    const fs::path outside = root_.Base() / "outside";
    Touch(outside / "precious.txt");
    Touch(DownloadsFolder() / "PKG1.zip");
    Touch(DownloadsFolder() / "nested" / "deeper" / "file");
    // Deletion has to remove the link itself; following it would reach precious.txt.
    fs::create_directory_symlink(outside, DownloadsFolder() / "link");

    // The 1 is a success flag, not a count: three entries lie directly in the folder.
    EXPECT_EQ(DeleteFolderContents(DownloadsFolder().string()), 1);

    EXPECT_TRUE(fs::exists(DownloadsFolder()));
    EXPECT_TRUE(fs::is_empty(DownloadsFolder()));
    EXPECT_TRUE(fs::exists(outside / "precious.txt"));
}

TEST_F(PackageFilesTest, EmptyOrMissingPathsGiveZero) {
    EXPECT_EQ(DeleteFolderContents(""), 0);
    EXPECT_EQ(DeleteFolderContents((root_.Base() / "missing").string()), 0);
    EXPECT_EQ(DeleteArchiveFile("", "x"), 0);
    EXPECT_EQ(DeleteArchiveFile(ArchivesFolder().string(), ""), 0);
    EXPECT_EQ(DeleteArchiveFile((root_.Base() / "missing").string(), "x"), 0);
    // A missing file in an existing folder still counts as success, unlike a missing folder.
    EXPECT_EQ(DeleteArchiveFile(ArchivesFolder().string(), (ArchivesFolder() / "none").string()), 1);
}

}  // namespace
