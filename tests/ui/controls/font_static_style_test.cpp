#include "ui/controls/font_static_style.h"

#include <gtest/gtest.h>
#include <QFontMetrics>

#include <vector>

#include "tests/ui/offscreen_app.h"

namespace {

struct StyleCase {
    const char* name;
    std::vector<unsigned> calls;  // flags of successive SetFontStyle calls
    bool bold;
    bool italic;
    bool underline;
    bool strikeout;
    TextAlignment alignment;
};

TEST(FontStaticStyleTest, FlagsSwitchStylesOnAndReplaceTheAlignment) {
    const StyleCase cases[] = {
        {"nothing set", {}, false, false, false, false, TextAlignment::Left},
        {"no flags", {0}, false, false, false, false, TextAlignment::Left},
        {"bold then nothing stays bold", {0x01, 0}, true, false, false, false, TextAlignment::Left},
        {"each style", {0x02, 0x04, 0x08}, false, true, true, true, TextAlignment::Left},
        {"all styles at once", {0x0F}, true, true, true, true, TextAlignment::Left},
        {"centre then nothing is left", {0x20, 0}, false, false, false, false, TextAlignment::Left},
        {"centre and right is centre", {0xA0}, false, false, false, false, TextAlignment::Centre},
        {"right", {0x80}, false, false, false, false, TextAlignment::Right},
        {"right then centre", {0x80, 0x20}, false, false, false, false, TextAlignment::Centre},
        {"bold centre then italic", {0x21, 0x02}, true, true, false, false, TextAlignment::Left},
        {"unknown bits change nothing", {0x150}, false, false, false, false, TextAlignment::Left},
    };
    for (const StyleCase& c : cases) {
        SCOPED_TRACE(c.name);
        FontStaticStyle style;
        for (const unsigned flags : c.calls) {
            style.SetFontStyle(QStringLiteral("DejaVu Sans"), 18, QColor(76, 76, 76), flags);
        }
        EXPECT_EQ(style.bold(), c.bold);
        EXPECT_EQ(style.italic(), c.italic);
        EXPECT_EQ(style.underline(), c.underline);
        EXPECT_EQ(style.strikeout(), c.strikeout);
        EXPECT_EQ(style.alignment(), c.alignment);
        EXPECT_EQ(style.weight(), c.bold ? 900 : 500);
    }
}

TEST(FontStaticStyleTest, StartsAsAPlainSmallBlackLeftText) {
    const FontStaticStyle style;
    EXPECT_EQ(style.face(), QStringLiteral("MS Sans Serif"));
    EXPECT_EQ(style.height(), 8);
    EXPECT_EQ(style.color(), QColor(0, 0, 0));
    EXPECT_EQ(style.alignment(), TextAlignment::Left);
}

TEST(FontStaticStyleTest, TextFlagsWrapWordsAndKeepAmpersands) {
    FontStaticStyle style;
    const std::pair<unsigned, int> cases[] = {
        {0x00, Qt::AlignLeft}, {0x20, Qt::AlignHCenter}, {0x80, Qt::AlignRight}, {0xA0, Qt::AlignHCenter}};
    for (const auto& [flags, horizontal] : cases) {
        style.SetFontStyle(QStringLiteral("DejaVu Sans"), 18, Qt::black, flags);
        EXPECT_EQ(style.textFlags(), horizontal | Qt::AlignTop | Qt::TextWordWrap) << flags;
        EXPECT_EQ(style.textFlags() & Qt::TextShowMnemonic, 0);
    }
}

TEST(FontStaticStyleTest, AMissingFaceFallsBackKeepingHeightAndStyles) {
    OffscreenApp();  // the line height is measured in the font database
    FontStaticStyle style;
    style.SetFontStyle(QStringLiteral("Missing Face"), 23, QColor(0, 0, 51), 0x01 | 0x04);
    const QFont fallback(QStringLiteral("Fallback Face"));

    const auto missing = style.resolveFont([](const QString&) { return false; }, fallback);
    EXPECT_TRUE(missing.face_missing);
    EXPECT_EQ(missing.font.family(), QStringLiteral("Fallback Face"));
    EXPECT_LE(QFontMetrics(missing.font).ascent() + QFontMetrics(missing.font).descent(), 23);
    EXPECT_GT(missing.font.pixelSize(), 15);
    EXPECT_EQ(missing.font.weight(), 900);
    EXPECT_TRUE(missing.font.underline());

    const auto found = style.resolveFont([](const QString&) { return true; }, fallback);
    EXPECT_FALSE(found.face_missing);
    EXPECT_EQ(found.font.family(), QStringLiteral("Missing Face"));
    EXPECT_EQ(found.font.pixelSize(), missing.font.pixelSize());
}

}  // namespace
