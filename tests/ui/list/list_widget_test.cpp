/*
 * Drives the list control, its header strip and the skin-drawn scroll bars without a display,
 * through direct calls, simulated mouse events and pixels read back from grabbed pictures. The
 * fixture lays out a list of known size on a coloured page and gives its bar a fake repeat timer,
 * so a test decides when a held arrow repeats. Control runs both ways: input on the bar scrolls
 * the list, and scrolling the list moves the bar's thumb, so tests act on one and read the other.
 * Tests outside the fixture call OffscreenApp themselves, because widgets and pixmaps need an
 * application first.
 */
#include <gtest/gtest.h>

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <memory>
#include <string>

#include "tests/ui/list/scroll_test_doubles.h"
#include "tests/ui/offscreen_app.h"
#include "ui/list/image_strip.h"
#include "ui/list/w_header_ctrl.h"
#include "ui/list/w_list_ctrl.h"
#include "ui/list/w_scrollbar.h"
#include "ui/skin/skin.h"

namespace ui {

// Found by the test framework beside ListHit.
void PrintTo(const ListHit& hit, std::ostream* os) {
    *os << "row " << hit.row << ", sub-item " << hit.sub_item;
}

namespace {

// Differs from white, so a picture shows whether the page or the list's own background is seen at
// a point.
constexpr QColor kPageColour{214, 206, 226};
constexpr QPoint kListPlace{18, 30};
// Equals the sum of the shown columns, 29 + 30 + 255 + 76 + 90, which leaves nothing to scroll
// sideways. Changing a width in SetUp breaks that.
constexpr int kListWidth = 480;
constexpr int kListHeight = 190;

std::u16string U16(const QString& text) {
    return text.toStdU16String();
}

// A page holding an update list as the pages lay it out: twelve columns, five shown, the tick-box images
// from the skin, and the drawn bar beside it repeating on a timer the test fires.
class ListFixture : public testing::Test {
protected:
    // page_ is a member and is built with each fixture object, before SetUp runs, so the
    // application has to exist earlier still.
    static void SetUpTestSuite() { OffscreenApp(); }

    void SetUp() override {
        page_.setAutoFillBackground(true);
        QPalette palette = page_.palette();
        palette.setColor(QPalette::Window, kPageColour);
        page_.setPalette(palette);
        page_.resize(540, 260);
        list_ = new CWListCtrl(&page_);
        QFont font;
        font.setPixelSize(18);
        font.setWeight(QFont::Medium);
        list_->setFont(font);
        list_->setGeometry(QRect(kListPlace, QSize(kListWidth, kListHeight)));
        list_->SetSmallImages(CutImageStrip(LoadSkinBitmap(170), 25, QColor(255, 0, 0)));
        list_->SetFullRowSelect(true);
        const int widths[] = {29, 30, 255, 76, 90, 0, 0, 0, 0, 0, 0, 0};
        const char16_t* headings[] = {u" ",       u" ",           u"Name", u"Version", u"Date", u"ID",
                                      u"CHECKED", u"INDEPENDENT", u"SIZE", u"KIND",    u"DESC", u"RESET"};
        for (int column = 0; column < 12; ++column) {
            list_->InsertColumn(column, headings[column], widths[column]);
        }
        // The plain pointer is taken before the move, which leaves the unique_ptr empty.
        auto timer = std::make_unique<FakeRepeatTimer>();
        timer_ = timer.get();
        // A fatal failure in SetUp keeps the test body from running, so the tests can use bar_
        // without checking it.
        ASSERT_TRUE(list_->SetupScrollbar(std::move(timer)));
        bar_ = list_->VerticalBar();
        ASSERT_NE(bar_, nullptr);
        // Children of a hidden page do not count as visible, which the visibility test relies on.
        page_.show();
    }

    // Rows named "Security update N" with KIND 5, 15 or 25 in turn, every third one ticked.
    void AddRows(int count) {
        list_->SetRedraw(false);
        for (int i = 0; i < count; ++i) {
            // For i = 0, 1, 2 the kinds are 5, 15, 25 and only the middle row is ticked.
            const bool ticked = i % 3 == 1;
            const int kind = 5 + 10 * (i % 3);
            // Rows are appended while i starts again from 0, so a second call repeats names and
            // item data: 3 rows and then 30 make 33 rows, not 30.
            const int row = list_->InsertItem(list_->GetItemCount(), u"", ticked ? 1 : 0);
            // Of the three kinds only 5 passes this test, so rows 0, 3, 6 and so on show marker
            // image 2.
            list_->SetItemImage(row, 1, kind <= 10 ? 2 : ListRows::kNoImage);
            list_->SetItemText(row, 2,
                               U16(QStringLiteral("Security update %1 for the system library").arg(i + 1)));
            list_->SetItemText(row, 3, U16(QStringLiteral("1.0.%1").arg(i)));
            // The day stays within 01 to 28, so it is a real date for any row count.
            list_->SetItemText(row, 4, U16(QStringLiteral("2008-11-%1").arg(i % 28 + 1, 2, 10, QChar('0'))));
            list_->SetItemText(row, 6, ticked ? u"T" : u"F");
            list_->SetItemText(row, 9, U16(QString::number(kind)));
            list_->SetItemData(row, 100 + i);
        }
        list_->SetRedraw(true);
    }

    // Whole rows only: the division drops a last row that is partly cut off.
    int PerPage() const { return (kListHeight - list_->HeaderHeight()) / list_->RowHeight(); }

    // x = 8 is the middle of the bar's 17 pixels.
    QPoint BarPoint(int y) const { return QPoint(8, y); }

    QWidget page_;
    // These pointers own nothing. The list and the bar are children of page_, which deletes them,
    // and the timer was handed over in SetUp.
    CWListCtrl* list_ = nullptr;
    CWVerticleScrollbar* bar_ = nullptr;
    FakeRepeatTimer* timer_ = nullptr;
};

TEST_F(ListFixture, HitTestGivesRowAndShownSubItem) {
    AddRows(20);
    const int header = list_->HeaderHeight();
    const int row_height = list_->RowHeight();
    struct Case {
        const char* name;
        QPoint point;
        ListHit hit;
    };
    // The shown columns start at x = 0, 29, 59, 314 and 390 and end before 480, so 29 is the first
    // pixel of sub-item 1 and 479 the last of sub-item 4. An empty hit means that no row was met.
    const Case cases[] = {
        {"header strip", {10, header - 1}, {}},
        {"row 0, tick box", {10, header}, {0, 0}},
        {"row 0, marker", {29, header + 2}, {0, 1}},
        {"row 1, name", {100, header + row_height + 1}, {1, 2}},
        {"row 2, version", {320, header + 2 * row_height + 1}, {2, 3}},
        {"row 2, date at its last pixel", {479, header + 2 * row_height + 1}, {2, 4}},
        {"outside the list", {480, header + 2}, {}},
        {"above the list", {10, -1}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(list_->HitTest(c.point), c.hit) << c.name;
    }
    // HitTest has to count from the first visible row, so the top line now belongs to row 3.
    list_->ScrollByPixels(0, 3 * row_height);
    EXPECT_EQ(list_->HitTest({100, header + 1}), (ListHit{3, 2})) << "after scrolling three rows";

    list_->DeleteAllItems();
    AddRows(2);
    EXPECT_EQ(list_->HitTest({100, header + 2 * row_height + 1}), ListHit{}) << "below the last row";
}

TEST_F(ListFixture, ScrollsByWholeRowsWithinTheLimit) {
    AddRows(20);
    const int row_height = list_->RowHeight();
    // Scroll positions count rows, not pixels, and the last position is the one that shows the
    // final full page.
    const int limit = 20 - PerPage();
    ASSERT_GT(PerPage(), 0);
    EXPECT_EQ(list_->ScrollLimit(ScrollAxis::kVertical), limit);
    EXPECT_EQ(list_->ScrollLimit(ScrollAxis::kHorizontal), 0) << "the shown columns fill the width exactly";
    EXPECT_EQ(list_->ItemRect(0).height(), row_height);

    struct Case {
        int dy;
        int position;
    };
    // Each case goes on from the position the one before it left. Pixels are rounded to the
    // nearest row: from 2, just under half a row stays at 2 and just over half goes to 3. The two
    // extreme values must be held to the limits without overflowing. The smallest int is written
    // as a subtraction because 2147483648 does not fit an int.
    const Case cases[] = {{2 * row_height, 2}, {row_height / 2 - 1, 2}, {row_height / 2 + 1, 3},
                          {-row_height, 2},    {-100 * row_height, 0},  {1000 * row_height, limit},
                          {2147483647, limit}, {-2147483647 - 1, 0}};
    for (const Case& c : cases) {
        list_->ScrollByPixels(0, c.dy);
        EXPECT_EQ(list_->ScrollPosition(ScrollAxis::kVertical), c.position) << "after dy " << c.dy;
    }
}

TEST_F(ListFixture, BarStandsBesideTheListAndFollowsItsVisibility) {
    EXPECT_EQ(bar_->parentWidget(), &page_);
    // The bar touches the list's right edge: x = 18 + 480 = 498, 17 wide and as high as the list.
    EXPECT_EQ(bar_->geometry(), QRect(kListPlace.x() + kListWidth, kListPlace.y(), 17, kListHeight));
    EXPECT_FALSE(list_->SetupScrollbar()) << "one bar per list";
    // The bar is a sibling of the list, not its child, so Qt does not hide it along with the list;
    // the list has to pass its visibility on.
    list_->hide();
    EXPECT_FALSE(bar_->isVisible());
    list_->show();
    EXPECT_TRUE(bar_->isVisible());
}

TEST_F(ListFixture, HeaderIsHalfHighAndShowsWhatLiesBeneath) {
    AddRows(3);
    const CWHeaderCtrl* header = list_->Header();
    EXPECT_EQ(header->height(), list_->HeaderHeight());
    EXPECT_EQ(header->height(), CWHeaderCtrl::HeightFor(list_->font()));
    EXPECT_LT(header->height(), QFontMetrics(list_->font()).height());
    const QImage picture = page_.grab().toImage();
    EXPECT_EQ(picture.pixelColor(kListPlace + QPoint(200, 1)), kPageColour) << "header strip";
    // Three rows are few enough to leave this point, two pixels above the list's lower edge, free
    // of rows.
    EXPECT_EQ(picture.pixelColor(kListPlace + QPoint(470, kListHeight - 2)), QColor(Qt::white))
        << "below rows";
}

TEST_F(ListFixture, ThumbIsHiddenAtTheTopWithNothingToScrollAndStopsAtTheEnd) {
    const QImage track = LoadSkinBitmap(CWVerticleScrollbar::kTrackBitmap).toImage();
    const QImage thumb = LoadSkinBitmap(CWVerticleScrollbar::kThumbBitmap).toImage();
    ASSERT_FALSE(track.isNull());
    ASSERT_FALSE(thumb.isNull());
    ASSERT_NE(track.pixelColor(8, 0), thumb.pixelColor(8, 8)) << "the probes need a thumb unlike the track";

    AddRows(3);
    EXPECT_EQ(list_->ScrollLimit(ScrollAxis::kVertical), 0);
    // Thumb() gives the upper edge of the thumb. It reads 16 even with nothing to scroll, so only
    // the pixel at 16 + 8 = 24 tells whether a thumb was drawn.
    EXPECT_EQ(bar_->Model().Thumb(), 16);
    EXPECT_EQ(bar_->grab().toImage().pixelColor(8, 24), track.pixelColor(8, 0)) << "no thumb drawn";

    AddRows(30);
    list_->ScrollByPixels(0, 1000 * list_->RowHeight());
    // The thumb stops at 190 - 32 = 158, so the next probe at 166 lies eight pixels inside it.
    EXPECT_EQ(bar_->Model().Thumb(), kListHeight - 32);
    const QImage at_end = bar_->grab().toImage();
    EXPECT_EQ(at_end.pixelColor(8, kListHeight - 32 + 8), thumb.pixelColor(8, 8));
    EXPECT_EQ(at_end.pixelColor(8, 24), track.pixelColor(8, 0));
}

TEST_F(ListFixture, HeldArrowRepeatsOnTheTimerAndStepsOnceMoreAtRelease) {
    AddRows(30);
    // y = 182 falls on the lower arrow. The press only starts a timer; the list does not move yet.
    QTest::mousePress(bar_, Qt::LeftButton, {}, BarPoint(kListHeight - 8));
    EXPECT_EQ(timer_->log, (std::vector<std::string>{"start 2 250ms"}));
    EXPECT_EQ(list_->ScrollPosition(ScrollAxis::kVertical), 0);
    // Calling OnTimer directly stands in for waiting. A tick of the hold timer does not scroll,
    // while each tick of the repeat timer moves one row.
    bar_->OnTimer(SkinScrollBarModel::kHoldTimer);
    EXPECT_EQ(list_->ScrollPosition(ScrollAxis::kVertical), 0);
    bar_->OnTimer(SkinScrollBarModel::kRepeatTimer);
    bar_->OnTimer(SkinScrollBarModel::kRepeatTimer);
    EXPECT_EQ(list_->ScrollPosition(ScrollAxis::kVertical), 2);
    QTest::mouseRelease(bar_, Qt::LeftButton, {}, BarPoint(kListHeight - 8));
    // Two repeat ticks and one step at release: 2 + 1 = 3.
    EXPECT_EQ(list_->ScrollPosition(ScrollAxis::kVertical), 3);
    EXPECT_TRUE(timer_->running.empty());
    EXPECT_GT(bar_->Model().Thumb(), 16);
}

TEST_F(ListFixture, TrackClickPagesOnceAndATrackPressReleasedOnAnArrowDoesNothing) {
    AddRows(30);
    // At position 0 the thumb begins at 16, so y = 150 is bare track below it and pages down.
    QTest::mouseClick(bar_, Qt::LeftButton, {}, BarPoint(150));
    EXPECT_EQ(list_->ScrollPosition(ScrollAxis::kVertical), PerPage());

    // The press alone must not page, or the position would already have left the first page.
    // Letting go over the arrow then cancels the page and does not count as an arrow step.
    QTest::mousePress(bar_, Qt::LeftButton, {}, BarPoint(150));
    QTest::mouseMove(bar_, BarPoint(kListHeight - 8));
    QTest::mouseRelease(bar_, Qt::LeftButton, {}, BarPoint(kListHeight - 8));
    EXPECT_EQ(list_->ScrollPosition(ScrollAxis::kVertical), PerPage());
}

TEST_F(ListFixture, ThumbDragScrollsTheList) {
    AddRows(30);
    // y = 20 is inside the thumb, which starts at 16. The drag covers 150 pixels, from 20 to 170,
    // more than the 142 between 16 and 158, so the thumb has to stop at its end.
    QTest::mousePress(bar_, Qt::LeftButton, {}, BarPoint(20));
    QTest::mouseMove(bar_, BarPoint(kListHeight - 20));
    EXPECT_EQ(list_->ScrollPosition(ScrollAxis::kVertical), list_->ScrollLimit(ScrollAxis::kVertical));
    QTest::mouseRelease(bar_, Qt::LeftButton, {}, BarPoint(kListHeight - 20));
    // Letting go must neither add a step nor spring back.
    EXPECT_EQ(list_->ScrollPosition(ScrollAxis::kVertical), list_->ScrollLimit(ScrollAxis::kVertical));
    EXPECT_EQ(bar_->Model().Thumb(), kListHeight - 32);
}

TEST_F(ListFixture, ClicksReportRowAndSubItemOnce) {
    AddRows(5);
    QSignalSpy clicks(list_, &CWListCtrl::ItemClicked);
    QSignalSpy double_clicks(list_, &CWListCtrl::ItemDoubleClicked);
    // Three pixels into row 1.
    const int y = list_->HeaderHeight() + list_->RowHeight() + 3;
    QTest::mouseClick(list_, Qt::LeftButton, {}, QPoint(10, y));
    ASSERT_EQ(clicks.count(), 1);
    EXPECT_EQ(clicks.at(0), (QVariantList{1, 0}));
    EXPECT_EQ(list_->SelectedRow(), 1);

    QTest::mouseClick(list_, Qt::LeftButton, {}, QPoint(10, kListHeight - 3));
    ASSERT_EQ(clicks.count(), 2);
    // -1 for both row and sub-item reports that nothing was hit.
    EXPECT_EQ(clicks.at(1), (QVariantList{-1, -1})) << "a click below the rows still reports";

    QTest::mouseClick(list_, Qt::LeftButton, {}, QPoint(100, 1));
    ASSERT_EQ(clicks.count(), 3);
    EXPECT_EQ(clicks.at(2), (QVariantList{-1, -1})) << "a click on the header strip is the list's";

    // Drops the earlier reports, so that the count below belongs to the double click alone.
    clicks.clear();
    QTest::mouseDClick(list_, Qt::LeftButton, {}, QPoint(100, y));
    EXPECT_EQ(double_clicks.count(), 1);
    EXPECT_EQ(double_clicks.at(0), (QVariantList{1, 2}));
    // The first half of a double click may report one ordinary click, but the pair must not report
    // two.
    EXPECT_LE(clicks.count(), 1);
}

TEST_F(ListFixture, SortKeepsEachRowWhole) {
    AddRows(6);
    // Column 9 is sorted as integers; as text the order would be 15, 25, 5.
    list_->SortItems(9, 1);
    const char16_t* expected[] = {u"5", u"5", u"15", u"15", u"25", u"25"};
    for (int row = 0; row < 6; ++row) {
        EXPECT_EQ(list_->GetItemText(row, 9), expected[row]);
        // Item data 100 + i gives back the row's place before the sort, from which its version and
        // tick image can be worked out again.
        const int was = static_cast<int>(list_->GetItemData(row)) - 100;
        EXPECT_EQ(list_->GetItemText(row, 3), U16(QStringLiteral("1.0.%1").arg(was)));
        EXPECT_EQ(list_->GetItemImage(row, 0), was % 3 == 1 ? 1 : 0);
    }
}

TEST(ImageStrip, CutsIntoEqualPiecesAndMasksTheMaskColour) {
    OffscreenApp();
    // A width of 76 gives three whole pieces of 25, and the one column left over is dropped. The
    // blue pixel at x = 30 lands in the second piece at 30 - 25 = 5.
    QImage strip(76, 16, QImage::Format_RGB32);
    strip.fill(QColor(255, 0, 0));
    strip.setPixelColor(30, 5, QColor(28, 68, 156));
    const std::vector<QPixmap> images = CutImageStrip(QPixmap::fromImage(strip), 25, QColor(255, 0, 0));
    ASSERT_EQ(images.size(), 3u);
    // Converted to a format with alpha, so that the masked red can be checked as transparent.
    const QImage second = images[1].toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(second.size(), QSize(25, 16));
    EXPECT_EQ(second.pixelColor(5, 5), QColor(28, 68, 156));
    EXPECT_EQ(second.pixelColor(0, 0).alpha(), 0);
    EXPECT_TRUE(CutImageStrip(QPixmap(), 25, Qt::red).empty());
}

// Pictures of the list with its bar for a reviewer: nothing to scroll, scrolled half way, at the end.
TEST_F(ListFixture, SavesPicturesOfTheListWithItsBar) {
    QPalette palette = page_.palette();
    palette.setColor(QPalette::Window, Qt::white);
    page_.setPalette(palette);
    AddRows(3);
    list_->SetRedraw(true);
    const QString folder = ScreenshotFolder(QStringLiteral("list"));
    ASSERT_TRUE(page_.grab().save(folder + "/list_nothing_to_scroll.png"));

    // Emptied first, because AddRows appends.
    list_->DeleteAllItems();
    AddRows(30);
    // The halving comes before the multiplication, so the distance is a whole number of rows even
    // when the limit is odd.
    list_->ScrollByPixels(0, list_->ScrollLimit(ScrollAxis::kVertical) / 2 * list_->RowHeight());
    QTest::mouseClick(list_, Qt::LeftButton, {},
                      QPoint(100, list_->HeaderHeight() + 2 * list_->RowHeight() + 2));
    ASSERT_TRUE(page_.grab().save(folder + "/list_middle.png"));

    list_->ScrollByPixels(0, 1000 * list_->RowHeight());
    ASSERT_TRUE(page_.grab().save(folder + "/list_end.png"));
}

TEST(HorizontalBar, DrawsItsImagesAndTheThumbOnlyWhileTheOwnerCanScroll) {
    OffscreenApp();
    const QImage left = LoadSkinBitmap(CWHorizontalScrollbar::kLeftArrowBitmap).toImage();
    const QImage track = LoadSkinBitmap(CWHorizontalScrollbar::kTrackBitmap).toImage();
    const QImage right = LoadSkinBitmap(CWHorizontalScrollbar::kRightArrowBitmap).toImage();
    const QImage thumb = LoadSkinBitmap(CWHorizontalScrollbar::kThumbBitmap).toImage();
    ASSERT_NE(track.pixelColor(0, 8), thumb.pixelColor(8, 8)) << "the probes need a thumb unlike the track";

    // Declared before the bar, which holds on to it, so that it is destroyed after the bar.
    FakeScrollOwner owner;
    CWHorizontalScrollbar bar(owner, nullptr, std::make_unique<FakeRepeatTimer>());
    bar.resize(200, 17);
    struct Case {
        const char* name;
        int limit;
        int position;
        int thumb;
    };
    // Three strips of 21 pixels, one per case: a bar 17 high and a gap of 4.
    QImage sheet(200, 3 * 21, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    int top = 0;
    for (const Case& c :
         {Case{"nothing to scroll", 0, 0, 16}, Case{"middle", 100, 50, 92}, Case{"end", 100, 100, 167}}) {
        SCOPED_TRACE(c.name);
        owner.limit = c.limit;
        owner.position = c.position;
        // Follows both assignments, so that the thumb is placed from the new limit and position.
        bar.UpdateThumb();
        EXPECT_EQ(bar.Model().Thumb(), c.thumb);
        const QImage picture = bar.grab().toImage();
        EXPECT_EQ(picture.pixelColor(8, 8), left.pixelColor(8, 8));
        // Pixel 191 of the bar is compared with pixel 8 of the image, which puts the right arrow's
        // left edge at 183.
        EXPECT_EQ(picture.pixelColor(200 - 9, 8), right.pixelColor(8, 8));
        if (c.limit == 0) {
            EXPECT_EQ(picture.pixelColor(24, 8), track.pixelColor(0, 8)) << "no thumb drawn";
        } else {
            // The expected thumb value is its left edge, so the probe for the middle case is at 92
            // + 8 = 100.
            EXPECT_EQ(picture.pixelColor(c.thumb + 8, 8), thumb.pixelColor(8, 8));
        }
        painter.drawImage(0, top, picture);
        top += 21;
    }
    painter.end();
    ASSERT_TRUE(sheet.save(ScreenshotFolder(QStringLiteral("list")) + "/horizontal_bar_states.png"));
}

}  // namespace
}  // namespace ui
