#include "platform/shown_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ShownTextTest, ControlCharactersBecomeQuestionMarks) {
    const struct {
        std::string text;
        std::string shown;  // one line
        std::string lines;  // a record of lines
    } cases[] = {
        {"plain Text 1.0 & <b>", "plain Text 1.0 & <b>", "plain Text 1.0 & <b>"},
        {"\x1b[2J\x1b]0;title\x07", "?[2J?]0;title?", "?[2J?]0;title?"},
        {"a\tb\r\nc\nd\re", "a?b??c?d?e", "a\tb\r\nc\nd?e"},
        {"del\x7f nul" + std::string(1, '\0'), "del? nul?", "del? nul?"},
        {"csi \xc2\x9b"
         "6n, nel \xc2\x85",
         "csi ?6n, nel ?", "csi ?6n, nel ?"},
        {"\xc2\xa0 \xed\x95\x9c \xc2", "\xc2\xa0 \xed\x95\x9c \xc2", "\xc2\xa0 \xed\x95\x9c \xc2"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::ShownText(c.text), c.shown) << c.text;
        EXPECT_EQ(platform::ShownLines(c.text), c.lines) << c.text;
    }
}

}  // namespace
