/*
 * Checks how one update record becomes one row of the list, without a model or a window. The
 * records are parsed XML elements; AppendUpdateRow reads their fields into a row set that already
 * has its twelve columns, and the tests read texts and images back by column. The rules for dates,
 * marker images and restart commands are covered case by case, and the lookup of fields inside a
 * record is tested on its own.
 */
#include "client/pages/update_list_rows.h"

#include <gtest/gtest.h>

#include <qxxml/QXParser.h>

#include "engine/common/text_conversion.h"
#include "tests/client/pages/page_test_helpers.h"

namespace {

using page_test::Records;

// The first five columns have a width and are what the user sees. The seven after them are 0 wide
// and carry data for the program, such as the id, the tick state and the kind. Other code
// addresses cells by these positions, so the order is part of the contract.
TEST(UpdateListRowsTest, TheTwelveColumnsInOrder) {
    const auto columns = UpdateListColumns(page_test::BracketTexts());
    ASSERT_EQ(columns.size(), 12u);
    const std::u16string headings[] = {u" ",
                                       u" ",
                                       u"[STR_UPDATE_MSG02]",
                                       u"[STR_UPDATE_MSG03]",
                                       u"[STR_UPDATE_MSG04]",
                                       u"ID",
                                       u"CHECKED",
                                       u"INDEPENDENT",
                                       u"SIZE",
                                       u"KIND",
                                       u"DESC",
                                       u"RESET"};
    const int widths[] = {29, 30, 255, 76, 90, 0, 0, 0, 0, 0, 0, 0};
    for (size_t i = 0; i < columns.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(columns[i].heading, headings[i]);
        EXPECT_EQ(columns[i].width, widths[i]);
    }
}

// The columns must exist before a row is appended, since the row's fields are stored by column
// number. Inserting at the current ColumnCount puts each new column at the end and keeps the order
// of UpdateListColumns.
ui::ListRows WithColumns() {
    ui::ListRows rows;
    for (auto& column : UpdateListColumns(page_test::BracketTexts())) {
        rows.InsertColumn(rows.ColumnCount(), column.heading, column.width);
    }
    return rows;
}

struct RowCase {
    const char* label;
    Records::Fields fields;
    std::u16string date;
    int marker;
    std::u16string reset;
};

// The marker goes to kinds up to 10: 10 has it and " 11" does not. The kind is read as a leading
// number, so "12abc" counts as 12, while "abc", a missing kind and an empty element count as 0 and
// get the marker. The date is the first word of its field. A restart is noted when some ITEMCMD is
// exactly RESET in its raw form, so "&#82;ESET" does not match although it stands for the same
// letters.
TEST(UpdateListRowsTest, ARowFromEachRecord) {
    const RowCase cases[] = {
        {"date and time",
         {{"BULLETINEDATE", "2008-11-03 10:20:30"}, {"KIND", "5"}},
         u"2008-11-03",
         kMarkerImage,
         u"F"},
        {"two leading blanks",
         {{"BULLETINEDATE", "  2008-11-03 10:20:30"}, {"KIND", "15"}},
         u"2008-11-03",
         ui::ListRows::kNoImage,
         u"F"},
        {"date alone", {{"BULLETINEDATE", "2008-11-03"}, {"KIND", "10"}}, u"2008-11-03", kMarkerImage, u"F"},
        {"absent date", {{"KIND", "abc"}}, u"", kMarkerImage, u"F"},
        {"blank date", {{"BULLETINEDATE", "   "}, {"KIND", " 11"}}, u"", ui::ListRows::kNoImage, u"F"},
        {"date without text", {{"BULLETINEDATE", nullptr}, {"KIND", "-20"}}, u"", kMarkerImage, u"F"},
        {"absent kind", {}, u"", kMarkerImage, u"F"},
        {"kind with a tail", {{"KIND", "12abc"}}, u"", ui::ListRows::kNoImage, u"F"},
        {"restart command", {{"GROUPCMD/ITEMCMDLINE/ITEMCMD", "RESET"}}, u"", kMarkerImage, u"T"},
        {"restart command after another",
         {{"GROUPCMD/ITEMCMD", "setup.exe"}, {"GROUPCMD/ITEMCMD", "RESET"}},
         u"",
         kMarkerImage,
         u"T"},
        {"lower-case reset", {{"GROUPCMD/ITEMCMD", "reset"}}, u"", kMarkerImage, u"F"},
        {"reset with a blank", {{"GROUPCMD/ITEMCMD", "RESET "}}, u"", kMarkerImage, u"F"},
        {"reset with an escaped tail", {{"GROUPCMD/ITEMCMD", "RESET&amp;"}}, u"", kMarkerImage, u"F"},
        {"reset written as a reference", {{"GROUPCMD/ITEMCMD", "&#82;ESET"}}, u"", kMarkerImage, u"F"},
        {"command without text", {{"GROUPCMD/ITEMCMD", nullptr}}, u"", kMarkerImage, u"F"},
    };
    for (const RowCase& c : cases) {
        SCOPED_TRACE(c.label);
        Records records({c.fields});
        ui::ListRows rows = WithColumns();
        ASSERT_EQ(AppendUpdateRow(rows, records.Items()[0]), 0);
        EXPECT_EQ(WideToAnsi(rows.Text(0, kDateColumn)), WideToAnsi(c.date));
        EXPECT_EQ(rows.Image(0, kMarkerColumn), c.marker);
        EXPECT_EQ(rows.Text(0, kResetColumn), c.reset);
        // HasResetCommand must agree with the RESET column, as both answer the same question about
        // the record.
        EXPECT_EQ(HasResetCommand(records.Items()[0]), c.reset == u"T" ? 1 : 0);
        // Whatever the record holds, a new row starts unticked, and the empty box and the "F" have
        // to say so together.
        EXPECT_EQ(rows.Image(0, kTickColumn), kEmptyBoxImage);
        EXPECT_EQ(rows.Text(0, kCheckedColumn), u"F");
        EXPECT_EQ(rows.Text(0, kTickColumn), u"");
    }
}

// Escapes are resolved once and not twice: "&amp;amp;" ends as "&amp;" and not as "&". When a
// field occurs twice, the first one counts. The size stays the plain number from the record, here
// 1572864.
TEST(UpdateListRowsTest, FieldsAreUnescapedAndGoToTheirColumns) {
    const Records::Fields fields = {{"ID", "KB1&amp;2"},
                                    {"NAME", "Fix &lt;audio&gt; &quot;driver&quot; &apos;x&apos; &amp;amp;"},
                                    {"VERSION", "2.1"},
                                    {"INDEPENDENTINSTALL", "1"},
                                    {"FILESIZE", "1572864"},
                                    {"KIND", "21"},
                                    {"DESC", "\xED\x95\x9C\xEA\xB8\x80 text"},
                                    {"NAME", "second name is not read"}};
    Records records({fields});
    ui::ListRows rows = WithColumns();
    AppendUpdateRow(rows, records.Items()[0]);
    EXPECT_EQ(rows.Text(0, kIdColumn), u"KB1&2");
    EXPECT_EQ(rows.Text(0, kNameColumn), u"Fix <audio> \"driver\" 'x' &amp;");
    EXPECT_EQ(rows.Text(0, kVersionColumn), u"2.1");
    EXPECT_EQ(rows.Text(0, kIndependentColumn), u"1");
    EXPECT_EQ(rows.Text(0, kSizeColumn), u"1572864");
    EXPECT_EQ(rows.Text(0, kKindColumn), u"21");
    EXPECT_EQ(rows.Text(0, kDescColumn), u"한글 text");
}

// The record is itself called NAME and has text of its own, so a lookup that began at the record
// would return its text instead of "deep". The search goes down through A and B to find the inner
// one.
TEST(UpdateListRowsTest, FieldsAreFoundAtAnyDepthButNeverInTheRecordItself) {
    QXParser parser;
    ASSERT_EQ(parser.load("<LIST><NAME>outer<ITEMCMD>x</ITEMCMD><A><B><NAME>deep</NAME></B></A>"
                          "<ITEMCMD>RESET</ITEMCMD></NAME></LIST>"),
              0);
    QXElement* record =
        static_cast<QXElement*>(parser.getDocument()->getElementsByTagName("NAME")->item(0ul));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(RecordField(record, "NAME"), u"deep");
    EXPECT_EQ(RecordField(record, "VERSION"), u"");
    // The first ITEMCMD is "x" and the second is RESET, so the search must not stop at the first
    // command it meets.
    EXPECT_EQ(HasResetCommand(record), 1);
    // A null record is allowed and reads like one without fields: no restart command and an empty
    // text.
    EXPECT_EQ(HasResetCommand(nullptr), 0);
    EXPECT_EQ(RecordField(nullptr, "NAME"), u"");
}

// Leading blanks are skipped before the word starts, and a text that is empty or all blanks gives
// an empty word, which is how a blank date ends up as an empty cell.
TEST(UpdateListRowsTest, FirstWord) {
    EXPECT_EQ(FirstWord(u"2008-11-03 10:20:30"), u"2008-11-03");
    EXPECT_EQ(FirstWord(u"  2008-11-03"), u"2008-11-03");
    EXPECT_EQ(FirstWord(u""), u"");
    EXPECT_EQ(FirstWord(u"   "), u"");
}

}  // namespace
