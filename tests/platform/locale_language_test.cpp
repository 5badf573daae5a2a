/*
 * Checks two lookups that turn text into a 16-bit Windows language id and answer 0 for text they
 * do not recognise.
 */
#include "platform/locale_language.h"

#include <gtest/gtest.h>

namespace {

// The codeset and modifier do not matter, and a language alone gets a default region: "zh" gives
// the id of zh_CN. "kok_IN" guards against matching only the first two letters, as in "ko". Case
// counts, so "EN_us" gives 0.
TEST(LocaleLanguageTest, LocaleNamesMapToWindowsIds) {
    const struct {
        const char* locale;
        std::uint16_t id;
    } cases[] = {
        {"zh_TW.UTF-8", 0x0404},
        {"zh_TW", 0x0404},
        {"zh_CN.UTF-8", 0x0804},
        {"zh_HK.UTF-8", 0x0C04},
        {"zh", 0x0804},
        {"ko_KR.UTF-8", 0x0412},
        {"en_US.UTF-8", 0x0409},
        {"en", 0x0409},
        {"de_DE@euro", 0x0407},
        {"pt_BR.UTF-8", 0x0416},
        {"nb_NO.UTF-8", 0x0414},
        {"kok_IN", 0x0457},
        {"C", 0},
        {"POSIX", 0},
        {"C.UTF-8", 0},
        {"", 0},
        {"xx_YY", 0},
        {"EN_us", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::LanguageIdFromLocale(c.locale), c.id) << c.locale;
    }
}

// Digits may be of either case and fewer than four, so "412" is 0x0412. Signs, prefixes, inner
// spaces and a fifth digit are refused.
TEST(LocaleLanguageTest, HexTexts) {
    const struct {
        const char* text;
        std::uint16_t id;
    } cases[] = {
        {"0409", 0x0409}, {"0404", 0x0404}, {"0c0a", 0x0C0A}, {"0C0A", 0x0C0A}, {"412", 0x0412},
        {"", 0},          {"12345", 0},     {"04 9", 0},      {"0x09", 0},      {"-409", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::LanguageIdFromHexText(c.text), c.id) << c.text;
    }
}

}  // namespace
