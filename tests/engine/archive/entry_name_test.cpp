/*
 * Table-driven checks of the two steps that turn an archive's entry name into path components.
 * CleanEntryName strips drives, leading separators and parent steps; SplitEntryName then cuts the
 * result at both kinds of separator and refuses what must not reach the file system.
 */
#include "engine/archive/entry_name.h"

#include <gtest/gtest.h>

namespace {

TEST(EntryNameTest, CleaningKeepsNamesBelowTheFolder) {
    const struct {
        const char* name;
        const char* cleaned;
    } cases[] = {
        {"..\\evil", "evil"},
        {"..\\evil.txt", "evil.txt"},
        {"C:\\x", "x"},
        {"C:\\x\\y.txt", "x\\y.txt"},
        {"a/../../x", "x"},
        {"/abs", "abs"},
        {"\\\\server\\share\\f", "server\\share\\f"},
        {"../../../etc/passwd", "etc/passwd"},
        {"a\\..\\b", "b"},
        {"a/b/../c", "c"},
        {"C:..\\x", "x"},
        {"/../x", "x"},
        {"dir/sub/", "dir/sub/"},
        {"plain.txt", "plain.txt"},
        {"a..b/c", "a..b/c"},
    };
    // What survives is the text after the last parent step: a/b/../c gives c, not a/c. Remaining
    // separators keep their style.
    for (const auto& c : cases) {
        EXPECT_EQ(CleanEntryName(c.name), c.cleaned) << c.name;
    }
}

TEST(EntryNameTest, SplittingRefusesWhatWouldLeaveTheFolder) {
    using Parts = std::vector<std::string>;
    const struct {
        const char* cleaned;
        // An empty list is a success with no components; nullopt is a refusal.
        std::optional<Parts> parts;
    } cases[] = {
        {"a/b\\c.txt", Parts{"a", "b", "c.txt"}},
        {"a//./b", Parts{"a", "b"}},
        {"a/b/", Parts{"a", "b"}},
        {"", Parts{}},
        {"a/..", std::nullopt},
        {"..", std::nullopt},
        {"a/../b", std::nullopt},
        {"a\x01"
         "b",
         std::nullopt},
        {"tab\there", std::nullopt},
        {"\xc3\xa9t\xc3\xa9.txt", Parts{"\xc3\xa9t\xc3\xa9.txt"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SplitEntryName(c.cleaned), c.parts) << c.cleaned;
    }
}

}  // namespace
