/*
 * Checks the history document that MakeUpdateHistoryXML writes and ReadUpdateHistory reads back,
 * and the separate stash of pending items. The writer and the reader share no object, only the
 * file at ProductPath(kUpdateHistoryFile), so entries gather there in call order. One test
 * compares the raw text byte for byte, which pins the layout and the escaping; others go through
 * the reader, which pins the round trip. The stash test works by ID instead, storing twice and
 * looking up the merged result.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "engine/common/product_paths.h"
#include "engine/install/install_report.h"
#include "tests/engine/install/install_test_helpers.h"

namespace {

class UpdateHistoryTest : public MachineRootTest {
protected:
    // Takes calendar numbers and shifts them to what std::tm holds: years since 1900 and months
    // from 0. At(2009, 3, 7, 9, 5, 3) gives tm_year 109 and tm_mon 2.
    static std::tm At(int year, int month, int day, int hour, int minute, int second) {
        std::tm time{};
        time.tm_year = year - 1900;
        time.tm_mon = month - 1;
        time.tm_mday = day;
        time.tm_hour = hour;
        time.tm_min = minute;
        time.tm_sec = second;
        return time;
    }

    // The quotes in desc are there so that an entry built here needs escaping even when its name
    // is plain.
    static UpdateItem Item(const std::string& id, const std::string& name) {
        UpdateItem item;
        item.id = id;
        item.name = name;
        item.version = "1.0.2";
        item.desc = "Fixes \"it\"";
        item.kind = "5";
        item.msgkind = "1";
        item.autoinstall = "1";
        item.independentinstall = "0";
        item.bulletinedate = "2009-03-01";
        return item;
    }
};

TEST_F(UpdateHistoryTest, FirstAndSecondEntryGiveTheDocumentForm) {
    const UpdateItem first = Item("ITEM7", "Audio & <Video> driver");
    // The single-digit month, day and time parts show the zero padding: 9:05:03 on 7 March must
    // come out as "2009-03-07 09:05:03".
    MakeUpdateHistoryXML(&first, At(2009, 3, 7, 9, 5, 3));
    const UpdateItem second = Item("ITEM8", "BIOS");
    // The second call has to open the existing document and put its entry after the first but
    // before the closing root tag, keeping one XML header and one root.
    MakeUpdateHistoryXML(&second, At(2010, 12, 31, 23, 59, 59));

    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
        "<UpdateHistoryView>\r\n"
        "\t<History>\r\n"
        "\t\t<ID>ITEM7</ID>\r\n"
        "\t\t<NAME>Audio &amp; &lt;Video&gt; driver</NAME>\r\n"
        "\t\t<VERSION>1.0.2</VERSION>\r\n"
        "\t\t<DESC>Fixes &quot;it&quot;</DESC>\r\n"
        "\t\t<KIND>5</KIND>\r\n"
        "\t\t<MSGKIND>1</MSGKIND>\r\n"
        "\t\t<AUTOINSTALL>1</AUTOINSTALL>\r\n"
        "\t\t<INDEPENDENTINSTALL>0</INDEPENDENTINSTALL>\r\n"
        "\t\t<BULLETINEDATE>2009-03-01</BULLETINEDATE>\r\n"
        "\t\t<INSTALLDATE>2009-03-07 09:05:03</INSTALLDATE>\r\n"
        "\t</History>\r\n"
        "\t<History>\r\n"
        "\t\t<ID>ITEM8</ID>\r\n"
        "\t\t<NAME>BIOS</NAME>\r\n"
        "\t\t<VERSION>1.0.2</VERSION>\r\n"
        "\t\t<DESC>Fixes &quot;it&quot;</DESC>\r\n"
        "\t\t<KIND>5</KIND>\r\n"
        "\t\t<MSGKIND>1</MSGKIND>\r\n"
        "\t\t<AUTOINSTALL>1</AUTOINSTALL>\r\n"
        "\t\t<INDEPENDENTINSTALL>0</INDEPENDENTINSTALL>\r\n"
        "\t\t<BULLETINEDATE>2009-03-01</BULLETINEDATE>\r\n"
        "\t\t<INSTALLDATE>2010-12-31 23:59:59</INSTALLDATE>\r\n"
        "\t</History>\r\n"
        "</UpdateHistoryView>";
    // A byte comparison, so the tabs, the CRLF line ends and the lack of a line end after the root
    // tag all count.
    EXPECT_EQ(ReadWholeFile(ProductPath(kUpdateHistoryFile)), expected);

    std::vector<HistoryEntry> entries;
    ASSERT_EQ(ReadUpdateHistory(entries), 1);
    ASSERT_EQ(entries.size(), 2u);
    // The reader must undo the escaping, so callers get the plain text that was passed in, not
    // "&amp;" or "&quot;".
    EXPECT_EQ(entries[0].name, "Audio & <Video> driver");
    EXPECT_EQ(entries[0].desc, "Fixes \"it\"");
    EXPECT_EQ(entries[1].installdate, "2010-12-31 23:59:59");
}

// Codes and dates look like plain values but are strings that may hold markup. An unescaped "<5>"
// in KIND would break the document for every entry in it, so these fields go through the same
// escaping as the name.
TEST_F(UpdateHistoryTest, EscapesCodesAndDatesToo) {
    UpdateItem item = Item("A&B", "x");
    item.kind = "<5>";
    item.bulletinedate = "2009&03";
    MakeUpdateHistoryXML(&item, At(2009, 3, 7, 9, 5, 3));
    std::vector<HistoryEntry> entries;
    ASSERT_EQ(ReadUpdateHistory(entries), 1);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].id, "A&B");
    EXPECT_EQ(entries[0].kind, "<5>");
    EXPECT_EQ(entries[0].bulletinedate, "2009&03");
}

TEST_F(UpdateHistoryTest, UnreadableDocumentIsLeftAlone) {
    // Neither element is closed, so the text does not parse. Adding an entry must then leave the
    // file exactly as found instead of replacing it with a fresh document.
    WriteWholeFile(ProductPath(kUpdateHistoryFile), "<UpdateHistoryView><History>");
    const UpdateItem item = Item("A", "x");
    MakeUpdateHistoryXML(&item, At(2009, 3, 7, 9, 5, 3));
    EXPECT_EQ(ReadWholeFile(ProductPath(kUpdateHistoryFile)), "<UpdateHistoryView><History>");
    // A null item is accepted and must not repair or replace the file: the read after it still
    // gives 0.
    MakeUpdateHistoryXML(nullptr);
    std::vector<HistoryEntry> entries;
    EXPECT_EQ(ReadUpdateHistory(entries), 0);
}

// The journal marks of a pending entry survive a later stash that does not carry them.
TEST_F(UpdateHistoryTest, PendingEntryKeepsItsInstallDateAndReportedMark) {
    PendingItem first;
    first.item = Item("ID-1", "Tool & <Co>");
    first.recorded_at = "2009-03-07 09:05:03";
    first.reported = true;
    ASSERT_EQ(StashPendingItem(first), 1);

    PendingItem later;
    // This stash has the same ID but leaves recorded_at empty and reported false. Those defaults
    // mean "not stated" and must not wipe the stored marks, while not_installed, which it does
    // set, is taken over.
    later.item = Item("ID-1", "Tool & <Co>");
    later.not_installed = true;
    ASSERT_EQ(StashPendingItem(later), 1);

    const std::optional<PendingItem> found = FindPendingItem("ID-1");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->item.name, "Tool & <Co>");
    EXPECT_EQ(found->recorded_at, "2009-03-07 09:05:03");
    EXPECT_TRUE(found->reported);
    EXPECT_TRUE(found->not_installed);
    EXPECT_FALSE(found->catalog_entry_removed);
}

// The date-text form writes exactly the given install date.
TEST_F(UpdateHistoryTest, EntryTakesTheGivenInstallDateText) {
    const UpdateItem item = Item("ID-1", "Tool");
    // The text overload takes the date as it stands, so an entry can carry a moment other than the
    // time of the call.
    MakeUpdateHistoryXML(&item, std::string("2010-12-31 23:59:59"));
    std::vector<HistoryEntry> entries;
    ASSERT_EQ(ReadUpdateHistory(entries), 1);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].installdate, "2010-12-31 23:59:59");
}

}  // namespace
