/*
 * Checks how product paths are built from suffixes written with backslashes, and which names may
 * serve as a file name. A suffix is joined below a fixed base and refused if it contains a parent
 * step; the path functions apply this to the current machine root. Refusal shows as nullopt, an
 * empty string or an empty path, depending on the function.
 */
#include "engine/common/product_paths.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "engine/common/text_conversion.h"
#include "tests/engine/common/test_machine_root.h"

namespace {

TEST(ProductPathsTest, JoinMapsSuffixesInsideTheBase) {
    const std::filesystem::path base = "/m/Program Files";
    // Either slash separates, repeated separators collapse, single-dot parts vanish and a trailing
    // separator is kept. A double-dot part is refused even where the result would stay inside the
    // base, as in a\..\b, while names that merely contain dots, such as a..b, pass.
    const struct {
        const char* suffix;
        std::optional<std::string> joined;
    } cases[] = {
        {"\\norvane\\Norvane Patchwell\\test.dat", "/m/Program Files/norvane/Norvane Patchwell/test.dat"},
        {"\\norvane\\Norvane Patchwell\\Downloads\\",
         "/m/Program Files/norvane/Norvane Patchwell/Downloads/"},
        {"", "/m/Program Files"},
        {"\\", "/m/Program Files/"},
        {"a/b\\\\c", "/m/Program Files/a/b/c"},
        {"\\.\\a\\.\\b", "/m/Program Files/a/b"},
        {"\\a..b\\..c", "/m/Program Files/a..b/..c"},
        {"\\..\\etc\\passwd", std::nullopt},
        {"\\a\\..", std::nullopt},
        {"\\a\\..\\b", std::nullopt},
        {"../x", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto joined = JoinSuffix(base, c.suffix);
        // Must be an ASSERT, since the expected value is dereferenced below.
        ASSERT_EQ(joined.has_value(), c.joined.has_value()) << c.suffix;
        if (joined) {
            EXPECT_EQ(joined->string(), *c.joined) << c.suffix;
        }
    }
    // The explicit length 4 keeps the NUL and the b after it; a plain literal would end at the NUL
    // and be accepted.
    EXPECT_FALSE(JoinSuffix(base, std::string_view("\\a\0b", 4)).has_value());
}

TEST(ProductPathsTest, PathsFollowTheCurrentMachineRoot) {
    TestMachineRoot root;
    const std::string program_files = (root.Base() / "Program Files").string();
    EXPECT_EQ(GetProgramFilesPathA("\\norvane\\Norvane Patchwell\\Version.xml"),
              program_files + "/norvane/Norvane Patchwell/Version.xml");
    // U+D55C must come out as the same character that the UTF-8 bytes ED 95 9C give.
    EXPECT_EQ(GetProgramFilesPathW(u"\\norvane\\Norvane Patchwell\\\uD55C.txt"),
              AnsiToWide(program_files + "/norvane/Norvane Patchwell/\xED\x95\x9C.txt"));
    EXPECT_EQ(ProductFolder().string(), program_files + "/norvane/Norvane Patchwell");
    EXPECT_EQ(ProductPath("Archives\\A-1").string(),
              program_files + "/norvane/Norvane Patchwell/Archives/A-1");
    EXPECT_EQ(GetProgramFilesPathA("\\norvane\\..\\..\\x"), "");
    EXPECT_EQ(GetProgramFilesPathW(u"\\..\\x"), u"");
    EXPECT_TRUE(ProductPath("..\\registry.db").empty());
}

TEST(ProductPathsTest, SafeFileNames) {
    const struct {
        std::string_view name;
        bool safe;
    } cases[] = {
        {"A-1.zip", true},
        {"..x", true},
        {"Norvane Patchwell", true},
        {"", false},
        {".", false},
        {"..", false},
        {"a/b", false},
        {"a\\b", false},
        {"a\nb", false},
        {"a\x7f", false},
        {std::string_view("a\0b", 3), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsSafeFileName(c.name), c.safe) << c.name;
    }
}

}  // namespace
