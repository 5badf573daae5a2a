#include "engine/common/save_temporaries.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/common/product_paths.h"
#include "qxxml/QXDom.h"
#include "tests/engine/common/test_machine_root.h"

namespace fs = std::filesystem;

namespace {

void Touch(const fs::path& path) {
    std::ofstream(path) << "left by a killed save";
}

TEST(SaveTemporariesTest, NamesOfTheSavesForm) {
    const struct {
        const char* name;
        bool temporary;
    } cases[] = {
        {"UpdateHistory.xml.tmp-ab12cd34", true},
        {"a.xml.tmp-00000000", true},
        {"UpdateHistory.xml.tmp-ab12cd3", false},    // seven characters
        {"UpdateHistory.xml.tmp-ab12cd345", false},  // nine
        {"UpdateHistory.xml.tmp-AB12CD34", false},   // upper case
        {"UpdateHistory.xml.tmp-ab12-d34", false},
        {"notes.txt.tmp-ab12cd34", false},
        {".xml.tmp-ab12cd34", false},
        {"UpdateHistory.xml", false},
        {"UpdateHistory.xml.tmp-", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsSaveTemporaryName(c.name), c.temporary) << c.name;
    }
}

TEST(SaveTemporariesTest, StaleOnesGoAndEverythingElseStays) {
    TestMachineRoot root;
    const fs::path folder = ProductFolder();
    fs::create_directories(folder);
    const fs::path outside = root.Base() / "outside.xml";
    Touch(outside);
    for (const char* name : {"UpdateHistory.xml.tmp-ab12cd34", "ContentCatalog.xml.tmp-zz00zz00",
                             "UpdateHistory.xml.tmp-ab12cd3", "UpdateHistory.xml.tmp-AB12CD34",
                             "notes.txt.tmp-ab12cd34", "UpdateHistory.xml", "held.xml.tmp-live0000"}) {
        Touch(folder / name);
    }
    fs::create_symlink(outside, folder / "linked.xml.tmp-link0000");
    fs::create_directory(folder / "folder.xml.tmp-dir00000");
    fs::create_directories(folder / "Downloads");
    Touch(folder / "Downloads" / "nested.xml.tmp-ab12cd34");
    // A save in progress holds its temporary locked.
    const int held = ::open((folder / "held.xml.tmp-live0000").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    EXPECT_EQ(SweepSaveTemporaries(folder), 2);
    ::close(held);

    EXPECT_FALSE(fs::exists(folder / "UpdateHistory.xml.tmp-ab12cd34"));
    EXPECT_FALSE(fs::exists(folder / "ContentCatalog.xml.tmp-zz00zz00"));
    for (const char* name : {"UpdateHistory.xml.tmp-ab12cd3", "UpdateHistory.xml.tmp-AB12CD34",
                             "notes.txt.tmp-ab12cd34", "UpdateHistory.xml", "held.xml.tmp-live0000",
                             "folder.xml.tmp-dir00000", "Downloads/nested.xml.tmp-ab12cd34"}) {
        EXPECT_TRUE(fs::exists(folder / name)) << name;
    }
    EXPECT_TRUE(fs::is_symlink(folder / "linked.xml.tmp-link0000"));
    EXPECT_TRUE(fs::exists(outside));
}

TEST(SaveTemporariesTest, ASaveLeavesNoTemporaryAndASweepLeavesTheDocument) {
    TestMachineRoot root;
    const fs::path folder = ProductFolder();
    fs::create_directories(folder);
    QXDocument document;
    QXElement* element = document.createElement("Root");
    ASSERT_NE(document.appendChild(element), nullptr);
    ASSERT_EQ(document.save((folder / "Doc.xml").c_str(), 1), 0);
    EXPECT_EQ(SweepSaveTemporaries(folder), 0);
    EXPECT_TRUE(fs::exists(folder / "Doc.xml"));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

}  // namespace
