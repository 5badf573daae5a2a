#include "client/dialogs/licence_choice.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/settings/product_settings.h"
#include "tests/client/dialogs/dialog_test_helpers.h"
#include "tests/engine/common/test_machine_root.h"

namespace {

using client::LicenceChoice;
using Control = LicenceChoice::Control;

TEST(LicenceChoiceTest, TheAcceptButtonFollowsTheRadiosAndTheirLabels) {
    struct Step {
        Control clicked;
        bool accept_enabled;
    };
    const std::vector<std::vector<Step>> scenarios = {
        {{Control::kAcceptLabel, true}, {Control::kDeclineLabel, false}},
        {{Control::kAcceptRadio, true}, {Control::kAcceptRadio, true}, {Control::kDeclineRadio, false}},
        {{Control::kDeclineLabel, false}, {Control::kAcceptLabel, true}, {Control::kDeclineRadio, false}},
    };
    for (const auto& steps : scenarios) {
        LicenceChoice choice([] { return 1; });
        EXPECT_FALSE(choice.acceptChecked());
        EXPECT_FALSE(choice.acceptEnabled());
        for (const Step& step : steps) {
            choice.Click(step.clicked);
            EXPECT_EQ(choice.acceptEnabled(), step.accept_enabled) << static_cast<int>(step.clicked);
            EXPECT_EQ(choice.acceptChecked(), step.accept_enabled);
        }
    }
}

TEST(LicenceChoiceTest, AcceptingStoresOnlyWhileTheAcceptButtonIsEnabled) {
    int writes = 0;
    LicenceChoice choice([&writes] {
        ++writes;
        return 0;  // a failed write still goes on
    });
    EXPECT_FALSE(choice.Accept());
    EXPECT_EQ(writes, 0);
    choice.Click(Control::kAcceptLabel);
    EXPECT_TRUE(choice.Accept());
    EXPECT_EQ(writes, 1);
}

TEST(LicenceChoiceTest, TheDefaultWriterStoresTheAcceptanceSoTheNextStartDoesNotAsk) {
    const TestMachineRoot machine;
    dialog_test::CreateProductKey();
    EXPECT_TRUE(client::TermsAcceptanceNeeded());
    LicenceChoice choice;
    choice.Click(Control::kAcceptRadio);
    ASSERT_TRUE(choice.Accept());
    uint32_t stored = 0;
    ASSERT_EQ(ReadProductDword(kUserRegistrationValue, stored), 1);
    EXPECT_EQ(stored, 1u);
    EXPECT_FALSE(client::TermsAcceptanceNeeded());
}

TEST(LicenceChoiceTest, BackslashNBecomesALineBreak) {
    struct Case {
        std::u16string text;
        std::u16string shown;
    };
    const Case cases[] = {
        {u"A\\nB", u"A\r\nB"},
        {u"A\\n\\nB", u"A\r\n\r\nB"},
        {u"\\n", u"\r\n"},
        {u"A\\", u"A\\"},
        {u"A\\tB", u"A\\tB"},
        {u"A\\\\nB", u"A\\\r\nB"},
        {u"no breaks", u"no breaks"},
        {u"", u""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(client::ExpandLineBreaks(c.text), c.shown) << std::string(c.text.begin(), c.text.end());
    }
}

}  // namespace
