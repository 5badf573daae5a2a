/*
 * Checks how the self-update decides whether an update applies to the installed client. The first
 * tests cover the comparison of one dotted text with a version, including texts that are no
 * version at all. The later ones cover the search built on it, which takes the first entry whose
 * two bounds enclose the version, given either directly or read from the record inside the
 * installed program.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/common/product_paths.h"
#include "engine/selfupdate/self_update_version.h"
#include "self_update_test_helpers.h"
#include "tests/engine/common/test_machine_root.h"

namespace {

// The version that the tables below compare against and that is later placed as the installed
// client.
constexpr FileVersion kOwn{2, 0, 0, 19};

struct CompareCase {
    const char* text;
    int expected;
};

TEST(CompareDottedVersionTest, ComparesFourDecimalPartsWithTheOwnVersion) {
    const std::vector<CompareCase> cases = {
        {"2.0.0.19", kVersionEqual},           {"002.0.0.19", kVersionEqual}, {"2.0.0.20", kVersionGreater},
        {"2.1.0.0", kVersionGreater},          {"10.0.0.0", kVersionGreater},  // numbers, not texts
        {"4294967295.0.0.0", kVersionGreater}, {"2.0.0.0", kVersionSmaller},  {"1.99.99.99", kVersionSmaller},
        {"2.0.0.9", kVersionSmaller},
    };
    for (const CompareCase& c : cases) {
        EXPECT_EQ(CompareDottedVersion(c.text, kOwn.major, kOwn.minor, kOwn.build, kOwn.revision), c.expected)
            << c.text;
    }
}

TEST(CompareDottedVersionTest, TextsThatAreNotFourPartVersionsGiveZero) {
    // The whole text has to be valid before any part counts: 3.0.0.0.0 must not be reported as
    // greater just because its first part is.
    const std::vector<const char*> texts = {
        "",
        "2.0.0",
        "1.0.0",  // differs in its first part, still no version
        "3.0",
        "2.0.0.19.0",
        "3.0.0.0.0",
        "2..0.19",
        ".2.0.0.19",
        "2.0.0.19.",
        "2.0.0.x",
        "2.0.0.19a",
        " 2.0.0.19",
        "+2.0.0.19",
        "-1.0.0.0",
        "2.0.0.4294967296",
        "0000000000000000000000002.0.0.19",  // longer than the 31 bytes a bound may have
    };
    for (const char* text : texts) {
        EXPECT_EQ(CompareDottedVersion(text, kOwn.major, kOwn.minor, kOwn.build, kOwn.revision),
                  kVersionNotFourPart)
            << '"' << text << '"';
    }
}

struct Bounds {
    const char* lower;
    const char* upper;
};

struct FindCase {
    const char* name;
    std::vector<Bounds> entries;
    int expected;  // index of the entry found, -1 for none
};

TEST(FindSelfUpdateEntryTest, FindsTheFirstEntryWhoseBoundsHoldTheOwnVersion) {
    // Both bounds are inclusive. A bound that is not a four-part version never holds, so 1.0.0
    // fails as a lower bound even though its first part is below 2.
    const std::vector<FindCase> cases = {
        {"upper bound equal", {{"2.0.0.0", "2.0.0.19"}}, 0},
        {"lower bound equal", {{"2.0.0.19", "9.0.0.0"}}, 0},
        {"range above", {{"2.0.0.20", "2.1.0.0"}}, -1},
        {"range below", {{"1.0.0.0", "2.0.0.18"}}, -1},
        {"three-part lower bound", {{"2.0.0", "3.0.0.0"}}, -1},
        {"three-part lower bound below", {{"1.0.0", "3.0.0.0"}}, -1},
        {"three-part upper bound above", {{"2.0.0.0", "3.0.0"}}, -1},
        {"empty bounds", {{"", ""}}, -1},
        {"bounds the wrong way round", {{"3.0.0.0", "1.0.0.0"}}, -1},
        {"first of two matches", {{"1.0.0.0", "3.0.0.0"}, {"2.0.0.19", "2.0.0.19"}}, 0},
        {"the later match", {{"2.0.0.20", "3.0.0.0"}, {"2.0.0.0", "2.0.0.19"}}, 1},
    };
    for (const FindCase& c : cases) {
        SelfUpdateEntryList entries;
        // The list takes ownership of the entries, so their plain pointers are noted first.
        // Comparing pointers shows which entry was found, even if two had the same bounds.
        std::vector<const SelfUpdateEntry*> order;
        for (const Bounds& bounds : c.entries) {
            auto entry = std::make_unique<SelfUpdateEntry>("name", "section", bounds.lower, bounds.upper,
                                                           "setup.sh", "http://127.0.0.1/p.zip");
            order.push_back(entry.get());
            entries.Append(std::move(entry));
        }
        const SelfUpdateEntry* found = FindSelfUpdateEntry(entries, kOwn);
        EXPECT_EQ(found, c.expected < 0 ? nullptr : order[static_cast<size_t>(c.expected)]) << c.name;
    }
}

TEST(FindSelfUpdateEntryTest, ReadsTheInstalledClientsVersionRecord) {
    TestMachineRoot root;
    SelfUpdateEntryList entries;
    entries.Append(std::make_unique<SelfUpdateEntry>(nullptr, nullptr, "2.0.0.19", "2.0.0.19", "s", "u"));

    EXPECT_EQ(FindSelfUpdateEntry(entries), nullptr) << "no client program installed";
    // The values start at 7 so that 2, 0, 0, 19 further down can only come from the successful
    // call.
    uint32_t major = 7, minor = 7, build = 7, revision = 7;
    EXPECT_EQ(GetTAVMainProgramVersion(major, minor, build, revision), 0);

    // A program without a version record must give the same result as no program at all.
    selfupdate_test::WriteFile(GetProgramFilesPathA(kClientProgramSuffix), "a program without a record");
    EXPECT_EQ(GetTAVMainProgramVersion(major, minor, build, revision), 0);
    EXPECT_EQ(FindSelfUpdateEntry(entries), nullptr) << "unreadable own version";

    selfupdate_test::PlaceClientProgram(kOwn);
    ASSERT_EQ(GetTAVMainProgramVersion(major, minor, build, revision), 1);
    EXPECT_EQ((std::vector<uint32_t>{major, minor, build, revision}), (std::vector<uint32_t>{2, 0, 0, 19}));
    EXPECT_NE(FindSelfUpdateEntry(entries), nullptr);
}

}  // namespace
