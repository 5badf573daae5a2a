#include "client/dialogs/item_details.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <clocale>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/process_spawn.h"
#include "ui/list/list_rows.h"
#include "ui/text/message_contents.h"

namespace {

using client::DescribeListRow;
using client::ItemDetails;

// A table with a marker text for every key the details use.
class DetailTexts : public MessageContents {
public:
    DetailTexts() {
        for (const char16_t* key : {u"STR_UPDATE_MSG34", u"STR_UPDATE_MSG42", u"STR_UPDATE_MSG43",
                                    u"STR_UPDATE_MSG47", u"STR_UPDATE_MSG55", u"STR_UPDATE_MSG50"}) {
            AddEntry(key, std::u16string(u"<") + (key + 14) + u">");
        }
    }
};

struct RowFields {
    std::u16string name = u"BIOS 1.2";
    std::u16string independent = u"0";
    std::u16string size = u"1048576";
    std::u16string kind = u"5";
    std::u16string desc = u"Fixes the fan.";
    std::u16string reset = u"F";
};

// An update list of one row with the twelve columns the pages fill.
ui::ListRows OneRow(const RowFields& fields) {
    ui::ListRows rows;
    for (int column = 0; column < 12; ++column) {
        rows.InsertColumn(column, u"", column < 5 ? 50 : 0);
    }
    rows.InsertRow(0, u"", 0);
    const std::u16string texts[12] = {u"",           u"",         fields.name, u"1.2",
                                      u"2008-11-03", u"ID7",      u"F",        fields.independent,
                                      fields.size,   fields.kind, fields.desc, fields.reset};
    for (int column = 1; column < 12; ++column) {
        rows.SetText(0, column, texts[column]);
    }
    return rows;
}

ItemDetails Describe(const RowFields& fields) {
    const DetailTexts texts;
    return DescribeListRow(OneRow(fields), 0, texts);
}

TEST(ItemDetailsTest, TheSizeLineShowsMegabytesWithTwoDecimals) {
    struct Case {
        std::u16string size;
        std::u16string line;
    };
    const Case cases[] = {
        {u"1048576", u"- <34> : 1.00 MB\r\n"},
        {u"1572864", u"- <34> : 1.50 MB\r\n"},
        {u"", u"- <34> : 0.00 MB\r\n"},
        {u"abc", u"- <34> : 0.00 MB\r\n"},
        {u"  5242880 bytes", u"- <34> : 5.00 MB\r\n"},
        {u"5368709120", u"- <34> : 5120.00 MB\r\n"},  // beyond 32 bits
        {u"1000", u"- <34> : 0.00 MB\r\n"},
    };
    for (const Case& c : cases) {
        RowFields fields;
        fields.size = c.size;
        const std::u16string details = Describe(fields).details;
        EXPECT_EQ(details.substr(0, details.find(u'\n') + 1), c.line)
            << std::string(c.size.begin(), c.size.end());
    }
}

// A German numeric locale compiled into a temporary folder, in force while the object lives.
class CommaLocale {
public:
    CommaLocale() {
        std::string pattern = (std::filesystem::temp_directory_path() / "pw locale-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            return;
        }
        folder_ = pattern;
        platform::ChildProcess localedef;
        platform::SpawnOptions options;
        options.program = "/usr/bin/localedef";
        options.arguments = {"-i", "de_DE", "-f", "UTF-8", (folder_ / "de_DE.UTF-8").string()};
        options.standard_output = platform::StreamSetup::kNull;
        options.standard_error = platform::StreamSetup::kNull;
        if (localedef.Start(options) != 0) {
            return;
        }
        localedef.Wait();
        setenv("LOCPATH", folder_.c_str(), 1);
        previous_ = std::setlocale(LC_NUMERIC, nullptr);
        active_ = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    }
    ~CommaLocale() {
        if (active_) {
            std::setlocale(LC_NUMERIC, previous_.c_str());
        }
        unsetenv("LOCPATH");
        std::error_code error;
        std::filesystem::remove_all(folder_, error);
    }
    bool active() const { return active_; }

private:
    std::filesystem::path folder_;
    std::string previous_;
    bool active_ = false;
};

TEST(ItemDetailsTest, TheSizeKeepsItsDecimalPointUnderACommaLocale) {
    const CommaLocale locale;
    if (!locale.active()) {
        GTEST_SKIP() << "the German locale could not be compiled";
    }
    char printed[16];
    std::snprintf(printed, sizeof printed, "%.2f", 1.5);
    ASSERT_STREQ(printed, "1,50") << "the locale writes no decimal comma";
    EXPECT_EQ(client::FormatMegabytes(1572864), u"1.50");
    RowFields fields;
    fields.size = u"2621440";
    EXPECT_EQ(Describe(fields).details.substr(0, 18), u"- <34> : 2.50 MB\r\n");
}

TEST(ItemDetailsTest, TheKindLineNamesTheKindByItsRange) {
    struct Case {
        std::u16string kind;
        std::u16string line;
    };
    const Case cases[] = {
        {u"10", u"- <42> <43>\r\n"},  {u"11", u"- <42> <47>\r\n"}, {u"20", u"- <42> <47>\r\n"},
        {u"21", u"- <42> <55>\r\n"},  {u"-3", u"- <42> <43>\r\n"}, {u"", u"- <42> <43>\r\n"},
        {u" 15", u"- <42> <47>\r\n"},
    };
    for (const Case& c : cases) {
        RowFields fields;
        fields.kind = c.kind;
        const std::u16string details = Describe(fields).details;
        const std::size_t second = details.find(u'\n') + 1;
        EXPECT_EQ(details.substr(second, details.find(u'\n', second) + 1 - second), c.line)
            << std::string(c.kind.begin(), c.kind.end());
    }
}

TEST(ItemDetailsTest, OnlyExactlyOneAddsTheInstallAloneLine) {
    struct Case {
        std::u16string independent;
        bool alone_line;
    };
    const Case cases[] = {{u"1", true}, {u" 1", false}, {u"0", false},
                          {u"", false}, {u"1 ", false}, {u"01", false}};
    for (const Case& c : cases) {
        RowFields fields;
        fields.independent = c.independent;
        const std::u16string alone = c.alone_line ? u"- <50>\r\n" : u"";
        EXPECT_EQ(Describe(fields).details,
                  u"- <34> : 1.00 MB\r\n- <42> <43>\r\n" + alone + u"- Fixes the fan.\r\n")
            << "\"" << std::string(c.independent.begin(), c.independent.end()) << "\"";
    }
}

TEST(ItemDetailsTest, TheTitleIsTheNameAndOnlyTMeansARestart) {
    struct Case {
        std::u16string reset;
        bool restart;
    };
    for (const Case& c :
         {Case{u"T", true}, Case{u"F", false}, Case{u"t", false}, Case{u"", false}, Case{u"T ", false}}) {
        RowFields fields;
        fields.reset = c.reset;
        const ItemDetails item = Describe(fields);
        EXPECT_EQ(item.title, u"BIOS 1.2");
        EXPECT_EQ(item.needs_restart, c.restart) << std::string(c.reset.begin(), c.reset.end());
    }
}

TEST(ItemDetailsTest, ARestartShortensTheBoxAndItsFrameForTheNoteAndThePicture) {
    const client::ItemDetailsLayout with = client::LayOutItemDetails(true);
    EXPECT_EQ(with.details_box, QRect(40, 45, 440, 100));
    EXPECT_EQ(with.frame_bottom_right, QPoint(480, 147));
    EXPECT_EQ(with.restart_note, QRect(78, 153, 400, 47));
    EXPECT_EQ(with.restart_picture, QPoint(32, 149));
    const client::ItemDetailsLayout without = client::LayOutItemDetails(false);
    EXPECT_EQ(without.details_box, QRect(40, 45, 440, 130));
    EXPECT_EQ(without.frame_bottom_right, QPoint(480, 176));
    EXPECT_TRUE(without.restart_note.isEmpty());
    EXPECT_EQ(with.frame_top_left, QPoint(20, 44));
    EXPECT_EQ(without.frame_top_left, QPoint(20, 44));
}

}  // namespace
