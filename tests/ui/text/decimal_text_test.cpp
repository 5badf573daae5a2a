#include "ui/text/decimal_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// Every list column and detail that holds a number (KIND, FILESIZE, the integer sort) reads it this way.
TEST(DecimalTextTest, ReadsTheLeadingIntegerAndSaturates) {
    const struct {
        std::u16string text;
        std::int64_t value;
    } cases[] = {
        {u"5", 5},
        {u"42", 42},
        {u"abc", 0},
        {u"x1", 0},
        {u"", 0},
        {u" \t25", 25},
        {u"  -7x", -7},
        {u"+3", 3},
        {u"- 4", 0},
        {u"1 2", 1},
        {u"9223372036854775807", INT64_MAX},
        {u"-9223372036854775808", INT64_MIN},
        {u"99999999999999999999", INT64_MAX},
        {u"-99999999999999999999", INT64_MIN},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LeadingDecimalInteger(c.text), c.value) << std::string(c.text.begin(), c.text.end());
    }
}

}  // namespace
