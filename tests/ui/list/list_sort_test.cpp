/*
 * Checks sorting from three sides: whole sorts of a list through CListCtrlSortClass, single
 * answers of its Compare, and SignMergeSort by itself with comparisons made up here. The size of
 * the sort type chooses how texts are compared (1 integer, 2 real, 3 text with case, 4 text
 * without case, 5 date) and its sign chooses the direction. Rows carry item data that names their
 * starting place, so a test can tell afterwards whether text, data and the other column moved
 * together.
 */
#include "ui/list/list_sort.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QLocale>
#include <QString>
#include <algorithm>
#include <climits>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "ui/list/list_rows.h"
#include "ui/list/sign_merge_sort.h"

namespace ui {
namespace {

constexpr int kColumn = 1;

// A list of two columns whose column 1 holds `texts`; row i carries item data 1000 + i and the text
// "row i" in column 0.
ListRows MakeRows(const std::vector<std::u16string>& texts) {
    ListRows rows;
    rows.InsertColumn(0, u"name", 100);
    rows.InsertColumn(1, u"key", 100);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // The label is the single character u'0' + i, a digit for up to ten rows; the table test
        // builds its expected label in the same way.
        const int row = rows.InsertRow(rows.RowCount(), u"row " + std::u16string(1, u'0' + i), 0);
        rows.SetText(row, kColumn, texts[i]);
        rows.SetItemData(row, 1000 + i);
    }
    return rows;
}

std::vector<std::u16string> ColumnTexts(const ListRows& rows) {
    std::vector<std::u16string> texts;
    for (int row = 0; row < rows.RowCount(); ++row) {
        texts.push_back(rows.Text(row, kColumn));
    }
    return texts;
}

// Inputs are written in the short format of the system locale, so the date cases use the notation
// of the machine that runs them and not a fixed one.
std::u16string SystemDate(int year, int month, int day) {
    return QLocale::system().toString(QDate(year, month, day), QLocale::ShortFormat).toStdU16String();
}

struct SortCase {
    // Also becomes the last part of the test's name, so it must be unique and made of letters,
    // digits or underscores.
    const char* name;
    // Types outside 1 to 5 must leave the order alone. INT_MIN is among them because it has no
    // positive counterpart in an int, so its sign cannot simply be dropped.
    int sort_type;
    std::vector<std::u16string> input;
    std::vector<std::u16string> expected;
};

// The test framework finds this by argument-dependent lookup and then shows the case's name in
// messages instead of the raw bytes of the struct.
void PrintTo(const SortCase& sort_case, std::ostream* os) {
    *os << sort_case.name;
}

class ListSortTable : public testing::TestWithParam<SortCase> {};

TEST_P(ListSortTable, SortsStablyAndKeepsEachRowWhole) {
    const SortCase& sort_case = GetParam();
    ListRows rows = MakeRows(sort_case.input);
    CListCtrlSortClass(rows, kColumn).Sort(sort_case.sort_type);
    EXPECT_EQ(ColumnTexts(rows), sort_case.expected);
    // Each row moved whole: its item data and its other column still name the row it was.
    for (int row = 0; row < rows.RowCount(); ++row) {
        const std::uintptr_t data = rows.ItemData(row);
        // Stops the test here, because a value below 1000 would wrap round in the unsigned
        // subtraction and index far outside the input.
        ASSERT_GE(data, 1000u);
        const std::size_t was = data - 1000;
        ASSERT_LT(was, sort_case.input.size());
        EXPECT_EQ(rows.Text(row, kColumn), sort_case.input[was]);
        EXPECT_EQ(rows.Text(row, 0), u"row " + std::u16string(1, u'0' + was));
    }
}

// Texts are read as far as they make a number: "abc" counts as 0 and " 7x" as 7, which gives -3,
// 0, 2, 7, 10. The long negative integer comes later in the input than -2147483648 yet sorts
// before it, so it is truly smaller and not cut to the same value. Reals less than one apart are
// equal, so 1.5, 1.2, 1.9 stay as they were. With case, "B" precedes "a"; without it "b" and "B"
// are equal and keep their input order.
INSTANTIATE_TEST_SUITE_P(
    Types, ListSortTable,
    testing::Values(
        SortCase{"IntegerAscending",
                 1,
                 {u"10", u"2", u"abc", u"-3", u" 7x"},
                 {u"-3", u"abc", u"2", u" 7x", u"10"}},
        SortCase{"IntegerDescendingPutsTenBeforeTwo", -1, {u"2", u"10"}, {u"10", u"2"}},
        SortCase{"IntegerKindOrder", 1, {u"25", u"5", u"15"}, {u"5", u"15", u"25"}},
        SortCase{"IntegerExtremesDoNotOverflow",
                 1,
                 {u"2147483647", u"-2147483648", u"99999999999999999999999", u"-99999999999999999999999",
                  u"0", u"-1"},
                 {u"-99999999999999999999999", u"-2147483648", u"-1", u"0", u"2147483647",
                  u"99999999999999999999999"}},
        SortCase{"IntegerExtremesDescending",
                 -1,
                 {u"-2147483648", u"2147483647", u"1"},
                 {u"2147483647", u"1", u"-2147483648"}},
        SortCase{"RealDifferenceBelowOneIsEqual", 2, {u"1.5", u"1.2", u"1.9"}, {u"1.5", u"1.2", u"1.9"}},
        SortCase{"RealWholeSteps", 2, {u"3.5", u"-1e3", u"+2.25", u"x"}, {u"-1e3", u"x", u"+2.25", u"3.5"}},
        SortCase{"RealDescending", -2, {u"1", u"5.5", u"3"}, {u"5.5", u"3", u"1"}},
        SortCase{"RealBeyondRange",
                 2,
                 {u"1e999", u"-1e999", u"1e-999", u"7"},
                 {u"-1e999", u"1e-999", u"7", u"1e999"}},
        SortCase{"RealNotANumberIsEqual", 2, {u"nan", u"5", u"1"}, {u"nan", u"1", u"5"}},
        SortCase{"TextWithCase", 3, {u"b", u"B", u"a", u"A"}, {u"A", u"B", u"a", u"b"}},
        SortCase{"TextWithCaseDescending", -3, {u"a", u"c", u"b"}, {u"c", u"b", u"a"}},
        SortCase{"TextWithoutCaseKeepsEqualsInOrder", 4, {u"b", u"B", u"a", u"A"}, {u"a", u"A", u"b", u"B"}},
        SortCase{
            "TextWithoutCaseDescending", -4, {u"Alpha", u"beta", u"GAMMA"}, {u"GAMMA", u"beta", u"Alpha"}},
        SortCase{"DateInUserLocale",
                 5,
                 {SystemDate(1999, 3, 1), SystemDate(1998, 12, 31), SystemDate(1999, 1, 15)},
                 {SystemDate(1998, 12, 31), SystemDate(1999, 1, 15), SystemDate(1999, 3, 1)}},
        SortCase{"DateDescending",
                 -5,
                 {SystemDate(1998, 12, 31), SystemDate(1999, 3, 1)},
                 {SystemDate(1999, 3, 1), SystemDate(1998, 12, 31)}},
        SortCase{"TypeZeroKeepsOrder", 0, {u"3", u"1", u"2"}, {u"3", u"1", u"2"}},
        SortCase{"TypeSixKeepsOrder", 6, {u"3", u"1", u"2"}, {u"3", u"1", u"2"}},
        SortCase{"MostNegativeTypeKeepsOrder", INT_MIN, {u"3", u"1", u"2"}, {u"3", u"1", u"2"}},
        SortCase{"EmptyList", 1, {}, {}}),
    [](const testing::TestParamInfo<SortCase>& info) { return info.param.name; });

TEST(ListSortCompare, ReadsOnlyTheSignAndHonoursTheRules) {
    using Item = CListCtrlSortClass::CSortItem;
    struct Case {
        std::u16string first;
        std::u16string second;
        int sort_type;
        int expected;
    };
    const std::u16string date = SystemDate(1999, 3, 1);
    // For reals the difference decides: 1.2 and 1.9 are 0.7 apart and give 0, while 1.9 and 0.5
    // are 1.4 apart and give 1. Two infinities have no numeric difference and must still come out
    // equal. A text that is no date gives 0 on either side and in either direction.
    const std::vector<Case> cases = {
        {u"10", u"2", 1, 1},
        {u"10", u"2", -1, -1},
        {u"2147483647", u"-2147483648", 1, 1},
        {u"1.2", u"1.9", 2, 0},
        {u"1.9", u"0.5", 2, 1},
        {u"0.5", u"1.9", -2, 1},
        {u"inf", u"inf", 2, 0},
        {u"a", u"B", 3, 1},
        {u"a", u"B", 4, -1},
        {u"abc", u"ABC", 4, 0},
        {u"no date", date, 5, 0},
        {date, u"no date", -5, 0},
        {u"", date, 5, 0},
        {date, date, 5, 0},
        {SystemDate(1998, 1, 1), date, 5, -1},
        {SystemDate(1998, 1, 1), date, -5, 1},
        {u"1", u"2", 0, 0},
        {u"1", u"2", 7, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CListCtrlSortClass::Compare(Item{c.first}, Item{c.second}, c.sort_type), c.expected)
            << QString::fromStdU16String(c.first).toStdString() << " vs "
            << QString::fromStdU16String(c.second).toStdString() << " type " << c.sort_type;
    }
}

TEST(ListSortCompare, NonDatesStayPutAmongDates) {
    // A text that is no date equals every row, so the merge leaves it where the dates let it stay.
    ListRows rows = MakeRows({SystemDate(1999, 3, 1), u"no date", SystemDate(1998, 1, 1)});
    CListCtrlSortClass(rows, kColumn).Sort(5);
    ASSERT_EQ(rows.RowCount(), 3);
    std::vector<std::uintptr_t> data;
    for (int row = 0; row < rows.RowCount(); ++row) {
        data.push_back(rows.ItemData(row));
    }
    // "no date" equals both dates although the dates differ, so equality is not transitive and the
    // final order depends on which pairs get compared. Sorting the item data leaves just the check
    // that no row was lost or doubled.
    std::sort(data.begin(), data.end());
    EXPECT_EQ(data, (std::vector<std::uintptr_t>{1000, 1001, 1002}));
}

// Random answers contradict each other, which would be undefined behaviour in std::sort.
// SignMergeSort has to cope, since the real and date rules are not transitive either. The fixed
// seed makes a failure repeatable.
TEST(SignMergeSort, AnyAnswerOfTheComparisonGivesAPermutation) {
    std::mt19937 random(21);
    for (int round = 0; round < 200; ++round) {
        // Sizes run from 1 to 37.
        std::vector<int> items(1 + round % 37);
        std::iota(items.begin(), items.end(), 0);
        std::uniform_int_distribution<int> sign(-1, 1);
        // Odd rounds scale the answer to plus or minus INT_MAX, so a sort that did arithmetic on
        // it would risk overflow.
        SignMergeSort(items, [&](int, int) { return sign(random) * (round % 2 == 0 ? 1 : INT_MAX); });
        std::vector<int> sorted = items;
        std::sort(sorted.begin(), sorted.end());
        std::vector<int> expected(items.size());
        std::iota(expected.begin(), expected.end(), 0);
        EXPECT_EQ(sorted, expected);
    }
}

TEST(SignMergeSort, IsStable) {
    // The second number is the starting place and is not compared; among equal first numbers it
    // must still rise, as in {2, 0}, {2, 2}, {2, 5}.
    std::vector<std::pair<int, int>> items = {{2, 0}, {1, 1}, {2, 2}, {1, 3}, {0, 4}, {2, 5}};
    SignMergeSort(items, [](const auto& a, const auto& b) { return a.first - b.first; });
    EXPECT_EQ(items, (std::vector<std::pair<int, int>>{{0, 4}, {1, 1}, {1, 3}, {2, 0}, {2, 2}, {2, 5}}));
}

}  // namespace
}  // namespace ui
