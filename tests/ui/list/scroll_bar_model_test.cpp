#include "ui/list/scroll_bar_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/list/scroll_test_doubles.h"

namespace ui {
namespace {

using Log = std::vector<std::string>;
using namespace std::chrono_literals;

// A vertical bar 190 pixels high (the update lists' height) over a list of `limit` lines.
struct BarFixture {
    explicit BarFixture(ScrollAxis axis = ScrollAxis::kVertical, int length = 190, int limit = 10)
        : model(axis, owner, timer) {
        owner.limit = limit;
        model.SetLength(length);
        model.UpdateThumb();
    }
    void Click(int along, int across = 5) {
        model.Press(along, across);
        model.Release(along, across);
    }

    FakeScrollOwner owner;
    FakeRepeatTimer timer;
    SkinScrollBarModel model;
};

struct ThumbCase {
    const char* name;
    ScrollAxis axis;
    int length;
    int limit;
    int position;
    int thumb;
};

void PrintTo(const ThumbCase& thumb_case, std::ostream* os) {
    *os << thumb_case.name;
}

class ThumbPlacement : public testing::TestWithParam<ThumbCase> {};

TEST_P(ThumbPlacement, FollowsTheScrollPosition) {
    const ThumbCase& c = GetParam();
    BarFixture bar(c.axis, c.length, c.limit);
    bar.owner.position = c.position;
    bar.model.UpdateThumb();
    EXPECT_EQ(bar.model.Thumb(), c.thumb);
    EXPECT_EQ(bar.model.ThumbVisible(), c.limit != 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ThumbPlacement,
    testing::Values(ThumbCase{"NothingToScrollStaysAt16", ScrollAxis::kVertical, 190, 0, 0, 16},
                    ThumbCase{"NothingToScrollOnAShortBar", ScrollAxis::kVertical, 40, 0, 0, 16},
                    ThumbCase{"Top", ScrollAxis::kVertical, 190, 10, 0, 16},
                    ThumbCase{"Middle", ScrollAxis::kVertical, 190, 10, 5, 87},
                    ThumbCase{"EndStopsAtHeightLess32", ScrollAxis::kVertical, 190, 10, 10, 158},
                    ThumbCase{"PastTheEndStopsThere", ScrollAxis::kVertical, 190, 10, 40, 158},
                    ThumbCase{"ManyLines", ScrollAxis::kVertical, 190, 1000000, 999999, 158},
                    ThumbCase{"BarTooShortForAThumb", ScrollAxis::kVertical, 40, 5, 5, 16},
                    ThumbCase{"HorizontalMiddle", ScrollAxis::kHorizontal, 200, 100, 50, 92},
                    ThumbCase{"HorizontalEndStopsAtWidthLess33", ScrollAxis::kHorizontal, 200, 100, 100,
                              167}),
    [](const testing::TestParamInfo<ThumbCase>& info) { return info.param.name; });

TEST(ScrollBarArrows, HoldingRepeatsAfterTheDelayAndReleaseOverTheArrowStepsOnceMore) {
    struct Case {
        const char* name;
        int along;
        const char* step;
    };
    for (const Case& c : {Case{"down", 180, "line forward"}, Case{"up", 3, "line back"}}) {
        SCOPED_TRACE(c.name);
        BarFixture bar;
        bar.owner.position = 5;
        bar.model.UpdateThumb();
        bar.model.Press(c.along, 5);
        EXPECT_EQ(bar.timer.log, (Log{"start 2 250ms"}));
        EXPECT_TRUE(bar.owner.log.empty());

        bar.model.OnTimer(SkinScrollBarModel::kHoldTimer);
        EXPECT_EQ(bar.timer.log, (Log{"start 2 250ms", "stop 2", "start 1 50ms"}));
        EXPECT_TRUE(bar.owner.log.empty()) << "the delay steps nothing";

        bar.model.OnTimer(SkinScrollBarModel::kRepeatTimer);
        bar.model.OnTimer(SkinScrollBarModel::kRepeatTimer);
        EXPECT_EQ(bar.owner.log, (Log{c.step, c.step}));

        bar.model.Release(c.along, 5);
        EXPECT_EQ(bar.owner.log, (Log{c.step, c.step, c.step}));
        EXPECT_TRUE(bar.timer.running.empty());
        EXPECT_FALSE(bar.model.ForwardArrowHeld() || bar.model.BackArrowHeld());

        bar.model.OnTimer(SkinScrollBarModel::kRepeatTimer);
        EXPECT_EQ(bar.owner.log.size(), 3u) << "a late tick after the release steps nothing";
    }
}

TEST(ScrollBarArrows, ReleaseAwayFromTheHeldArrowAddsNoStep) {
    BarFixture bar;
    bar.model.Press(180, 5);
    bar.model.OnTimer(SkinScrollBarModel::kHoldTimer);
    bar.model.OnTimer(SkinScrollBarModel::kRepeatTimer);
    bar.model.Release(3, 5);  // over the other arrow, which was not held
    EXPECT_EQ(bar.owner.log, (Log{"line forward"}));
}

TEST(ScrollBarArrows, ReleaseBeforeTheDelayStepsOnceAndStopsTheTimer) {
    BarFixture bar;
    bar.Click(180);
    EXPECT_EQ(bar.owner.log, (Log{"line forward"}));
    EXPECT_TRUE(bar.timer.running.empty());
    bar.model.OnTimer(SkinScrollBarModel::kHoldTimer);
    EXPECT_TRUE(bar.timer.running.empty()) << "a late delay tick starts no repeat";
}

TEST(ScrollBarTrack, AClickPagesOnceTowardsThePointer) {
    struct Case {
        const char* name;
        int position;
        int along;
        int across;
        Log expected;
    };
    const std::vector<Case> cases = {
        {"below the thumb", 0, 150, 5, {"page forward"}},
        {"above the thumb", 10, 50, 5, {"page back"}},
        {"on the thumb", 5, 95, 5, {}},
        {"just below the thumb", 0, 33, 5, {"page forward"}},
        {"beside the thumb", 5, 95, 30, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BarFixture bar;
        bar.owner.position = c.position;
        bar.model.UpdateThumb();
        bar.Click(c.along, c.across);
        EXPECT_EQ(bar.owner.log, c.expected);
    }
}

TEST(ScrollBarTrack, PressOnTheTrackAndReleaseOnAnArrowStepsNothing) {
    for (int arrow_along : {180, 3}) {
        BarFixture bar;
        bar.owner.position = 5;
        bar.model.UpdateThumb();
        bar.model.Press(150, 5);
        bar.model.Move(arrow_along, 5);
        bar.model.Release(arrow_along, 5);
        EXPECT_TRUE(bar.owner.log.empty()) << "release at " << arrow_along;
        EXPECT_TRUE(bar.timer.running.empty());
    }
}

TEST(ScrollBarThumb, DragScrollsByWholeRowsAndTheReleasePagesNothing) {
    BarFixture bar;  // 190 high, 10 lines of 20 pixels
    bar.model.Press(20, 5);
    ASSERT_TRUE(bar.model.ThumbPressed());
    bar.model.Move(100, 5);  // thumb 91: (91 - 16) / (123 / 10) = 6 lines
    EXPECT_EQ(bar.owner.log, (Log{"pixels 0,120"}));
    EXPECT_EQ(bar.owner.position, 6);
    EXPECT_EQ(bar.model.Thumb(), 91);
    bar.model.Move(500, 5);  // far below: to the end, the thumb stops at H - 32
    EXPECT_EQ(bar.owner.position, 10);
    EXPECT_EQ(bar.model.Thumb(), 158);
    bar.model.Move(100, 5);
    bar.model.Release(100, 5);  // the placed thumb lies below the pointer now
    EXPECT_EQ(bar.owner.log, (Log{"pixels 0,120", "pixels 0,80", "pixels 0,-80"}));
    EXPECT_EQ(bar.model.Thumb(), 101);
    EXPECT_FALSE(bar.model.ThumbPressed());
}

TEST(ScrollBarThumb, ADragWithoutRoomOrLinesMovesNothing) {
    struct Case {
        const char* name;
        int length;
        int limit;
    };
    for (const Case& c : {Case{"limit 0", 190, 0}, Case{"bar 67 high", 67, 5}, Case{"bar 40 high", 40, 5}}) {
        SCOPED_TRACE(c.name);
        BarFixture bar(ScrollAxis::kVertical, c.length, c.limit);
        bar.model.Press(20, 5);
        ASSERT_TRUE(bar.model.ThumbPressed());
        bar.model.Move(30, 5);
        bar.model.Move(10, 5);
        EXPECT_TRUE(bar.owner.log.empty());
        EXPECT_EQ(bar.model.Thumb(), 16);
        EXPECT_EQ(bar.owner.position, 0);
    }
}

TEST(HorizontalScrollBar, ArrowsStepWithoutBeingHeldAndPressesReachTwentyPixelsDown) {
    BarFixture bar(ScrollAxis::kHorizontal, 200, 100);
    bar.owner.position = 50;
    bar.model.UpdateThumb();
    bar.model.Press(100, 5);  // on the track, then onto the right arrow
    bar.model.Release(190, 19);
    bar.model.Press(100, 5);
    bar.model.Release(3, 19);
    bar.Click(190, 20);  // one pixel too far down for the arrow: a page to the right
    EXPECT_EQ(bar.owner.log, (Log{"line forward", "line back", "page forward"}));
}

TEST(HorizontalScrollBar, DragScrollsByTheTargetDifferenceAndNeverPages) {
    BarFixture bar(ScrollAxis::kHorizontal, 200, 100);
    bar.model.Press(20, 5);
    bar.model.Move(85, 5);  // thumb 76: (76 - 16) / (152 / 100) = 39
    EXPECT_TRUE(bar.model.Dragging());
    EXPECT_EQ(bar.owner.log, (Log{"pixels 39,0"}));
    bar.model.Release(150, 5);
    EXPECT_EQ(bar.owner.log, (Log{"pixels 39,0"}));
    EXPECT_FALSE(bar.model.Dragging());
}

}  // namespace
}  // namespace ui
