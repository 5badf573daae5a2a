#include "client/pages/page_behaviour_status.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <time.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/common/text_conversion.h"
#include "engine/settings/product_settings.h"
#include "tests/client/pages/page_test_helpers.h"
#include "tests/engine/common/test_machine_root.h"

namespace {

using page_test::Bracket;
using page_test::BracketTexts;
using page_test::SeedProductKey;

// Sets TZ for the test's life and puts the previous zone back.
class TimeZone {
public:
    explicit TimeZone(const char* zone) {
        if (const char* previous = getenv("TZ")) {
            previous_ = previous;
        }
        setenv("TZ", zone, 1);
        tzset();
    }
    ~TimeZone() {
        if (previous_) {
            setenv("TZ", previous_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

private:
    std::optional<std::string> previous_;
};

// The product key: absent, present without the value, or with it.
enum class Stored { kNoKey, kNoValue, kValue };

struct TimeCase {
    const char* label;
    Stored stored;
    uint32_t value;
    std::u16string utc;
    std::u16string seoul;
};

TEST(StatusFormatterTest, StoredTimesAreLocalTimesOrTheNotYetText) {
    const std::u16string not_yet = Bracket(u"STR_UPDATE_MSG49");
    const TimeCase cases[] = {
        {"key missing", Stored::kNoKey, 0, not_yet, not_yet},
        {"value absent", Stored::kNoValue, 0, not_yet, not_yet},
        {"value 0", Stored::kValue, 0, not_yet, not_yet},
        {"a 2008 stamp", Stored::kValue, 1225704030, u"2008-11-03 09:20", u"2008-11-03 18:20"},
        {"the first second past 2038", Stored::kValue, 2147483648u, u"2038-01-19 03:14", u"2038-01-19 12:14"},
        {"the last stamp there is", Stored::kValue, 4294967295u, u"2106-02-07 06:28", u"2106-02-07 15:28"},
    };
    for (const char* value_name : {kLastInquiryValue, kLastUpdateValue}) {
        for (const TimeCase& c : cases) {
            SCOPED_TRACE(std::string(value_name) + ": " + c.label);
            const TestMachineRoot machine;
            if (c.stored == Stored::kNoValue) {
                SeedProductKey({});
            } else if (c.stored == Stored::kValue) {
                SeedProductKey({{value_name, c.value}});
            }
            const bool inquiry = std::string(value_name) == kLastInquiryValue;
            const auto format = [&] {
                return inquiry ? FormatLastCheckTime(BracketTexts()) : FormatLastUpdateTime(BracketTexts());
            };
            {
                const TimeZone zone("UTC");
                EXPECT_EQ(WideToAnsi(format()), WideToAnsi(c.utc));
            }
            {
                const TimeZone zone("Asia/Seoul");
                EXPECT_EQ(WideToAnsi(format()), WideToAnsi(c.seoul));
            }
        }
    }
}

TEST(StatusFormatterTest, EachCallReadsTheKeyAfresh) {
    const TestMachineRoot machine;
    const TimeZone zone("UTC");
    EXPECT_EQ(FormatLastCheckTime(BracketTexts()), Bracket(u"STR_UPDATE_MSG49"));
    SeedProductKey({{kLastInquiryValue, 1225704030}, {kLiveOptionValue, 300}});
    EXPECT_EQ(FormatLastCheckTime(BracketTexts()), u"2008-11-03 09:20");
    EXPECT_EQ(FormatAutoUpdateMode(BracketTexts()), Bracket(u"STR_UPDATE_MSG28"));
    SeedProductKey({{kLiveOptionValue, 400}});
    EXPECT_EQ(FormatAutoUpdateMode(BracketTexts()), Bracket(u"STR_UPDATE_MSG29"));
}

struct ModeCase {
    const char* label;
    Stored stored;
    uint32_t value;
    std::u16string text;
};

std::u16string Daily(std::u16string_view day_key) {
    return Bracket(day_key) + u", " + Bracket(u"STR_UPDATE_MSG17");
}

TEST(StatusFormatterTest, TheLiveOptionNamesTheAutomaticUpdateMode) {
    const ModeCase cases[] = {
        {"every day", Stored::kValue, 100, Daily(u"STR_UPDATE_MSG19")},
        {"Monday", Stored::kValue, 101, Daily(u"STR_UPDATE_MSG20")},
        {"Wednesday", Stored::kValue, 103, Daily(u"STR_UPDATE_MSG22")},
        {"Sunday", Stored::kValue, 107, Daily(u"STR_UPDATE_MSG26")},
        {"download then notify", Stored::kValue, 200, Bracket(u"STR_UPDATE_MSG27")},
        {"notify only", Stored::kValue, 300, Bracket(u"STR_UPDATE_MSG28")},
        {"never", Stored::kValue, 400, Bracket(u"STR_UPDATE_MSG29")},
        {"unknown 250", Stored::kValue, 250, u""},
        {"unknown 108", Stored::kValue, 108, u""},
        {"unknown 0", Stored::kValue, 0, u""},
        {"value absent", Stored::kNoValue, 0, u" "},
        {"key missing", Stored::kNoKey, 0, u""},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.label);
        const TestMachineRoot machine;
        if (c.stored == Stored::kNoValue) {
            SeedProductKey({});
        } else if (c.stored == Stored::kValue) {
            SeedProductKey({{kLiveOptionValue, c.value}});
        }
        EXPECT_EQ(WideToAnsi(FormatAutoUpdateMode(BracketTexts())), WideToAnsi(c.text));
    }
}

TEST(StatusFormatterTest, TheStatusLinesJoinTheirLabelsAndValues) {
    const TestMachineRoot machine;
    const TimeZone zone("Asia/Seoul");
    SeedProductKey({{kLastInquiryValue, 1225704030}, {kLastUpdateValue, 0}, {kLiveOptionValue, 250}});
    const StatusLines lines = ReadStatusLines(BracketTexts());
    EXPECT_EQ(lines.last_check, Bracket(u"STR_UPDATE_MSG08") + u" 2008-11-03 18:20");
    EXPECT_EQ(lines.last_update, Bracket(u"STR_UPDATE_MSG09") + u" " + Bracket(u"STR_UPDATE_MSG49"));
    // An unknown mode leaves the label's trailing blank at the end of the line.
    EXPECT_EQ(lines.update_mode, Bracket(u"STR_UPDATE_MSG10") + u" ");

    SeedProductKey({{kLiveOptionValue, 103}});
    EXPECT_EQ(ReadStatusLines(BracketTexts()).update_mode,
              Bracket(u"STR_UPDATE_MSG10") + u" " + Daily(u"STR_UPDATE_MSG22"));
}

}  // namespace
