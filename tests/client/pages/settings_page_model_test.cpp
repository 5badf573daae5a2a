#include "client/pages/settings_page_model.h"

#include "client/pages/page_text.h"

#include <gtest/gtest.h>

#include <optional>

#include "engine/settings/product_settings.h"
#include "tests/client/pages/page_model_helpers.h"

namespace {

using Option = SettingsPageModel::Option;

class SettingsPageTest : public ::testing::Test {
protected:
    void Store(uint32_t code) { ASSERT_EQ(WriteLiveOption(code), 1); }

    page_test::PageMachine machine_;
};

struct LoadCase {
    std::optional<uint32_t> stored;
    Option checked;
    bool day_list_enabled;
    int day_index;  // -1: not looked at
};

TEST_F(SettingsPageTest, LoadPutsTheControlsInLineWithTheStoredValue) {
    const LoadCase cases[] = {
        {std::nullopt, Option::kNone, false, -1}, {100, Option::kDayUpdate, true, 0},
        {103, Option::kDayUpdate, true, 3},       {107, Option::kDayUpdate, true, 7},
        {108, Option::kNone, false, -1},          {200, Option::kDownloadThenNotify, false, -1},
        {300, Option::kNotifyOnly, false, -1},    {400, Option::kNever, false, -1},
        {99, Option::kNone, false, -1},
    };
    for (const LoadCase& test : cases) {
        SCOPED_TRACE(test.stored.value_or(0));
        if (test.stored) {
            Store(*test.stored);
        }
        SettingsPageModel model(LiveOptionStore::ProductKey());
        EXPECT_EQ(model.checkedOption(), test.checked);
        EXPECT_EQ(model.dayListEnabled(), test.day_list_enabled);
        if (test.day_index >= 0) {
            EXPECT_EQ(model.dayIndex(), test.day_index);
        }
        EXPECT_FALSE(model.buttonsEnabled());
        EXPECT_EQ(model.storedOption(), test.stored.value_or(0));
    }
}

TEST_F(SettingsPageTest, StoredDayChoosingTheSameDayEnablesNothingAnotherDayWrites) {
    Store(103);
    SettingsPageModel model(LiveOptionStore::ProductKey());
    model.ChooseDay(3);
    EXPECT_FALSE(model.buttonsEnabled());
    model.ClickOption(Option::kDayUpdate);
    EXPECT_FALSE(model.buttonsEnabled());
    model.ChooseDay(5);
    EXPECT_TRUE(model.buttonsEnabled());
    model.Ok();
    EXPECT_EQ(ReadLiveOption(), 105u);
    EXPECT_EQ(model.storedOption(), 105u);
    EXPECT_FALSE(model.buttonsEnabled());
}

TEST_F(SettingsPageTest, StoredModeClickingItAgainEnablesNothingAnotherModeWrites) {
    Store(200);
    SettingsPageModel model(LiveOptionStore::ProductKey());
    model.ClickOption(Option::kDownloadThenNotify);
    EXPECT_FALSE(model.buttonsEnabled());
    model.ClickOption(Option::kNotifyOnly);
    EXPECT_TRUE(model.buttonsEnabled());
    EXPECT_FALSE(model.dayListEnabled());
    model.Ok();
    EXPECT_EQ(ReadLiveOption(), 300u);
}

TEST_F(SettingsPageTest, DayOptionFromAnotherModeStaysEnabledWhicheverDayIsChosen) {
    Store(200);
    SettingsPageModel model(LiveOptionStore::ProductKey());
    model.ClickOption(Option::kDayUpdate);
    EXPECT_TRUE(model.buttonsEnabled());
    EXPECT_TRUE(model.dayListEnabled());
    // 200 modulo 10 is entry 0: choosing it does not take the enabling back.
    model.ChooseDay(0);
    EXPECT_TRUE(model.buttonsEnabled());
    model.Ok();
    EXPECT_EQ(ReadLiveOption(), 100u);
}

TEST_F(SettingsPageTest, OkWithTheDayOptionAndNoDayChosenWritesNothing) {
    Store(200);
    SettingsPageModel model(LiveOptionStore::ProductKey());
    model.ClickOption(Option::kDayUpdate);
    model.ChooseDay(-1);
    model.Ok();
    EXPECT_EQ(ReadLiveOption(), 200u);
    EXPECT_FALSE(model.buttonsEnabled());
}

TEST_F(SettingsPageTest, TypingIntoTheDayListEnablesAndCancelReloads) {
    Store(104);
    SettingsPageModel model(LiveOptionStore::ProductKey());
    model.EditDayText();
    EXPECT_TRUE(model.buttonsEnabled());
    model.ClickOption(Option::kNever);
    model.Cancel();
    EXPECT_EQ(model.checkedOption(), Option::kDayUpdate);
    EXPECT_EQ(model.dayIndex(), 4);
    EXPECT_TRUE(model.dayListEnabled());
    EXPECT_FALSE(model.buttonsEnabled());
    EXPECT_EQ(ReadLiveOption(), 104u);
}

TEST_F(SettingsPageTest, NothingStoredAndNothingCheckedOkWritesNothing) {
    SettingsPageModel model(LiveOptionStore::ProductKey());
    model.EditDayText();
    model.Ok();
    uint32_t value = 0;
    EXPECT_EQ(ReadProductDword(kLiveOptionValue, value), 0);
}

TEST(SettingsLayoutTest, LineBreaksAndCounts) {
    EXPECT_EQ(client::ExpandLineBreaks(u"one\\ntwo"), u"one\r\ntwo");
    EXPECT_EQ(LineCount(u"one"), 1);
    EXPECT_EQ(LineCount(client::ExpandLineBreaks(u"one\\ntwo")), 2);
    EXPECT_EQ(LineCount(client::ExpandLineBreaks(u"one\\n\\ntwo\\n")), 2);
}

TEST(SettingsLayoutTest, OneLineTextsPutTheRadiosAtTheirRows) {
    const int lines[4] = {1, 1, 1, 1};
    const SettingsLayout layout = ComputeSettingsLayout(1, lines);
    EXPECT_EQ(layout.heading, (PageRect{18, 18, 490, 30}));
    EXPECT_EQ(layout.radios[0], (PageRect{38, 57, 12, 12}));
    EXPECT_EQ(layout.radios[1], (PageRect{38, 99, 12, 12}));
    EXPECT_EQ(layout.radios[2], (PageRect{38, 120, 12, 12}));
    EXPECT_EQ(layout.radios[3], (PageRect{38, 141, 12, 12}));
    EXPECT_EQ(layout.option_labels[1], (PageRect{58, 96, 450, 20}));
    EXPECT_EQ(layout.day_label, (PageRect{58, 75, 160, 20}));
    EXPECT_EQ(layout.day_list, (PageRect{233, 72, 150, 18}));
    EXPECT_EQ(layout.footer, (PageRect{35, 346, 480, 54}));
    EXPECT_EQ(layout.ok_button, (PageRect{330, 289, 90, 25}));
    EXPECT_EQ(layout.cancel_button, (PageRect{428, 289, 90, 25}));
}

TEST(SettingsLayoutTest, TwoLineTextsMoveWhatFollowsDown) {
    const int one[4] = {1, 1, 1, 1};
    const SettingsLayout base = ComputeSettingsLayout(1, one);
    const SettingsLayout heading = ComputeSettingsLayout(2, one);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(heading.radios[i].y, base.radios[i].y + 30);
    }
    EXPECT_EQ(heading.heading.height, 60);
    const int second_two[4] = {1, 2, 1, 1};
    const SettingsLayout option = ComputeSettingsLayout(1, second_two);
    EXPECT_EQ(option.radios[1], (PageRect{38, 99, 12, 32}));
    EXPECT_EQ(option.option_labels[1].height, 40);
    EXPECT_EQ(option.radios[2].y, base.radios[2].y + 20);
    EXPECT_EQ(option.radios[3].y, base.radios[3].y + 20);
    const int first_two[4] = {2, 1, 1, 1};
    const SettingsLayout first = ComputeSettingsLayout(1, first_two);
    EXPECT_EQ(first.day_list.y, base.day_list.y + 20);
    EXPECT_EQ(first.radios[1].y, base.radios[1].y + 20);
}

}  // namespace
