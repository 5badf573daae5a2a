#include "client/pages/history_page_model.h"

#include <gtest/gtest.h>

#include "engine/install/install_report.h"
#include "tests/client/pages/page_model_helpers.h"

namespace {

std::string History(const std::string& name, const std::string& date, const std::string& installed) {
    return "<History><ID>I</ID><NAME>" + name + "</NAME><VERSION>1.2</VERSION><BULLETINEDATE>" + date +
           "</BULLETINEDATE><INSTALLDATE>" + installed + "</INSTALLDATE></History>";
}

TEST(HistoryPageTest, NoHistoryGivesNoRows) {
    page_test::PageMachine machine;
    EXPECT_TRUE(client::ReadHistoryRows().empty());
    machine.WriteDocument(kUpdateHistoryFile, "<UpdateHistoryView><History>");
    EXPECT_TRUE(client::ReadHistoryRows().empty());
}

TEST(HistoryPageTest, RowsInRecordedOrderWithDatePartsAndPlainAmpersands) {
    page_test::PageMachine machine;
    machine.WriteDocument(kUpdateHistoryFile,
                          "<UpdateHistoryView>" +
                              History("First &amp; best", "2008-11-03 10:20:30", "2008-12-03 14:05:09") +
                              History("Second", "  2008-11-04", "2008-12-04 09:00:00") +
                              "<History><NAME>Third</NAME></History></UpdateHistoryView>");
    const std::vector<client::HistoryRow> rows = client::ReadHistoryRows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].name, u"First & best");
    EXPECT_EQ(rows[0].version, u"1.2");
    EXPECT_EQ(rows[0].date, u"2008-11-03");
    EXPECT_EQ(rows[0].install_date, u"2008-12-03");
    EXPECT_EQ(rows[1].date, u"2008-11-04");
    EXPECT_EQ(rows[2].name, u"Third");
    EXPECT_EQ(rows[2].version, u"");
    EXPECT_EQ(rows[2].install_date, u"");
}

TEST(HistoryPageTest, FirstWord) {
    EXPECT_EQ(client::FirstWord("2008-11-03 10:20:30"), "2008-11-03");
    EXPECT_EQ(client::FirstWord("  2008-11-03"), "2008-11-03");
    EXPECT_EQ(client::FirstWord("   "), "");
    EXPECT_EQ(client::FirstWord(""), "");
}

}  // namespace
