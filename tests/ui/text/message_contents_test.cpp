#include "ui/text/message_contents.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(MessageContentsTest, LooksUpTheFirstEntryOfAKeyExactly) {
    MessageContents table;
    EXPECT_EQ(table.Capacity(), 100u);
    EXPECT_EQ(table.GetUiFontName(), u"");
    ASSERT_TRUE(table.AddEntry(u"STR_A", u"first"));
    ASSERT_TRUE(table.AddEntry(u"STR_B", u""));
    ASSERT_TRUE(table.AddEntry(u"STR_A", u"second"));
    EXPECT_EQ(table.LookupUiText(u"STR_A"), u"first");
    EXPECT_EQ(table.LookupUiText(u"STR_B"), u"");
    EXPECT_EQ(table.LookupUiText(u"str_a"), u"NO STRING");
    EXPECT_EQ(table.LookupUiText(u"STR_A "), u"NO STRING");
    EXPECT_EQ(table.LookupUiText(u"STR_C"), u"NO STRING");
    // The entries not filled have an empty key and an empty value.
    EXPECT_EQ(table.LookupUiText(u""), u"");
}

TEST(MessageContentsTest, AnEmptyTableGivesNoStringForEveryKey) {
    const MessageContents table;
    EXPECT_EQ(table.LookupUiText(u"STR_BTN_MSG01"), u"NO STRING");
    EXPECT_EQ(table.Size(), 0u);
}

TEST(MessageContentsTest, RefusesEntriesBeyondItsRoomAndTextsBeyondTheirLimit) {
    MessageContents table(MessageContents::kNotifierEntries);
    const std::u16string longest(MessageContents::kMaxTextUnits, u'x');
    EXPECT_FALSE(table.AddEntry(longest + u"x", u"value"));
    EXPECT_FALSE(table.AddEntry(u"KEY", longest + u"x"));
    EXPECT_EQ(table.Size(), 0u);
    ASSERT_TRUE(table.AddEntry(longest, longest));
    for (int i = 1; i < 18; ++i) {
        ASSERT_TRUE(table.AddEntry(u"K" + std::u16string(1, static_cast<char16_t>(u'a' + i)), u"v"));
    }
    EXPECT_FALSE(table.AddEntry(u"LAST", u"v"));
    EXPECT_EQ(table.Size(), 18u);
    EXPECT_EQ(table.LookupUiText(longest), longest);
    EXPECT_EQ(table.LookupUiText(u"LAST"), u"NO STRING");
    // Every entry is used: the empty key matches nothing any more.
    EXPECT_EQ(table.LookupUiText(u""), u"NO STRING");
}

TEST(MessageContentsTest, ViewsStayValidWhileTheTableGrows) {
    MessageContents table;
    ASSERT_TRUE(table.AddEntry(u"FIRST", u"stays"));
    const std::u16string_view first = table.LookupUiText(u"FIRST");
    for (int i = 0; i < 99; ++i) {
        ASSERT_TRUE(table.AddEntry(u"KEY", u"value"));
    }
    EXPECT_EQ(first, u"stays");
    EXPECT_EQ(first.data(), table.LookupUiText(u"FIRST").data());
}

}  // namespace
