/*
 * Checks that the statvfs source reports free space even for a path whose last levels do not
 * exist, and that replacements of the process's current source nest. Each replacement is a scope
 * object declared after the local source it installs, so the scope ends first and the current
 * source never refers to a destroyed one.
 */
#include "platform/disk_space.h"

#include <gtest/gtest.h>

#include "archive_test_helpers.h"

namespace {

class FixedDiskSpace final : public platform::DiskSpace {
public:
    explicit FixedDiskSpace(std::uint64_t bytes) : bytes_(bytes) {}
    std::optional<std::uint64_t> AvailableBytes(const std::filesystem::path&) const override {
        return bytes_;
    }

private:
    std::uint64_t bytes_;
};

TEST(DiskSpaceTest, MeasuresTheNearestExistingFolder) {
    archive_test::TempDir temp;
    const platform::StatvfsDiskSpace statvfs;
    const std::optional<std::uint64_t> here = statvfs.AvailableBytes(temp.Path());
    ASSERT_TRUE(here.has_value());
    EXPECT_GT(*here, 0u);
    // None of these three levels exist, so the value has to come from the temporary folder above
    // them.
    EXPECT_TRUE(statvfs.AvailableBytes(temp / "Program Files/not/yet").has_value());
}

TEST(DiskSpaceTest, TestsReplaceTheSource) {
    const platform::DiskSpace& original = platform::CurrentDiskSpace();
    {
        const FixedDiskSpace outer(100);
        const platform::ScopedDiskSpace outer_scope(outer);
        EXPECT_EQ(platform::CurrentDiskSpace().AvailableBytes("/"), 100u);
        {
            const FixedDiskSpace inner(5);
            const platform::ScopedDiskSpace inner_scope(inner);
            EXPECT_EQ(platform::CurrentDiskSpace().AvailableBytes("/"), 5u);
        }
        EXPECT_EQ(platform::CurrentDiskSpace().AvailableBytes("/"), 100u);
    }
    // Compares addresses, not amounts, to prove the very same source object is current again.
    EXPECT_EQ(&platform::CurrentDiskSpace(), &original);
}

}  // namespace
