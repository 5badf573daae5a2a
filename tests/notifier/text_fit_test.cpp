/*
 * Checks that shortening a UTF-16 text to a number of units never leaves half a surrogate pair at
 * the end, by comparing each case's result with the text expected.
 */
#include "notifier/text_fit.h"

#include <gtest/gtest.h>

namespace {

// Lengths are counted in UTF-16 units, so a character outside the basic plane takes two. For "abc"
// plus a pair with a limit of 4, a plain cut would keep the pair's first half; the expected result
// is "abc", one unit under the limit.
struct FitCase {
    const char* name;
    std::u16string text;
    std::size_t units;
    std::u16string fitted;
};

class FitToUnitsTest : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitToUnitsTest, CutsAtACharacterBoundary) {
    EXPECT_EQ(FitToUnits(GetParam().text, GetParam().units), GetParam().fitted);
}

// U+1F600 is the pair D83D DE00.
INSTANTIATE_TEST_SUITE_P(Texts, FitToUnitsTest,
                         ::testing::Values(FitCase{"Shorter", u"abc", 5, u"abc"},
                                           FitCase{"Exact", u"abcde", 5, u"abcde"},
                                           FitCase{"Longer", u"abcdef", 5, u"abcde"},
                                           FitCase{"PairInside", u"ab\U0001F600cd", 4, u"ab\U0001F600"},
                                           FitCase{"PairAcrossTheCut", u"abc\U0001F600d", 4, u"abc"},
                                           FitCase{"PairAtTheStart", u"\U0001F600", 1, u""},
                                           FitCase{"Korean", u"업데이트를설치", 3, u"업데이"},
                                           FitCase{"Nothing", u"abc", 0, u""}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
