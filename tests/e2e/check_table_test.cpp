/*
 * Serves three catalog items out of order, runs the check step against a prepared machine and
 * compares the printed table letter by letter. The rows differ in cell length, so the widest cell
 * of each column sits in a different row.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/e2e_fixture.h"

namespace e2e {
namespace {

class CheckTableTest : public RoadTest {};

// One line an item in the list's order, each column as wide as its widest cell and two blanks from the
// next.
TEST_F(CheckTableTest, ListsEachItemOnOneLineInColumnsTwoBlanksApart) {
    // The longest ID has 14 characters, so NAME starts at column 16 counted from 0. The expected
    // lines run by rising kind, the reverse of the order served here.
    const struct {
        const char* id;
        const char* name;
        const char* version;
        const char* kind;
    } rows[] = {
        {"NP-E2E-T3", "N", "10.2.0.1", "3"},
        {"NP-E2E-TABLE-2", "A longer name", "1.0.0.0", "2"},
        {"NP-E2E-T1", "Short", "1.0.0.0", "1"},
    };
    std::vector<CatalogItem> items;
    for (const auto& row : rows) {
        items.push_back(SignedItem(row.id));
        items.back().name = row.name;
        items.back().version = row.version;
        items.back().kind = row.kind;
    }
    ServeCatalog(items);
    StartService();
    const RunResult result = Patchwell({"check"});
    ExpectCleanEnd(result, "check");
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    const std::string table =
        "3 updates apply to this machine:\n"
        "ID              NAME           VERSION   KIND\n"
        "NP-E2E-T1       Short          1.0.0.0   1\n"
        "NP-E2E-TABLE-2  A longer name  1.0.0.0   2\n"
        "NP-E2E-T3       N              10.2.0.1  3\n";
    // Only the end of the output is compared, so earlier lines don't matter. Without this check a
    // shorter output would wrap the unsigned subtraction and make substr throw.
    ASSERT_GE(result.out.size(), table.size()) << result.out;
    EXPECT_EQ(result.out.substr(result.out.size() - table.size()), table);
}

}  // namespace
}  // namespace e2e
