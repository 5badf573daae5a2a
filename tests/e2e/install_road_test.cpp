#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/e2e_fixture.h"

namespace e2e {
namespace {

class InstallRoadTest : public RoadTest {};

// More items than one run's bounded walk through the list takes: the runs of one command go on where the
// run before stopped.
TEST_F(InstallRoadTest, FortyDownloadedItemsInstallInOneCommand) {
    std::vector<CatalogItem> items;
    std::vector<std::string> ids;
    for (int i = 0; i < 40; ++i) {
        ids.push_back("NP-E2E-FORTY-" + std::to_string(100 + i));
        items.push_back(SignedItem(ids.back()));
    }
    ServeCatalog(items);
    StartService();
    for (const char* step : {"check", "download", "install"}) {
        const RunResult result = Patchwell({step});
        ExpectCleanEnd(result, step);
        ASSERT_EQ(result.status, 0) << step << "\n" << result.out << result.err;
    }
    EXPECT_EQ(HistoryIds(), ids);
    ExpectHistoryMatchesRuns();
}

}  // namespace
}  // namespace e2e
