/*
 * Checks how the notifier's model turns a command line, timer ticks, clicks and shutdown requests
 * into calls on its surroundings. Most tests build a rig, start it with arguments, send events
 * straight to the model and then read what the fakes recorded. Since the timers are fakes too, no
 * real time passes: a test plays a tick by calling the model itself. Recorded calls pile up from
 * the start on, so tests that look at one later step clear them first. The long text test builds
 * its own models instead, because it needs its own text table.
 */
#include "notifier/notifier_model.h"

#include <gtest/gtest.h>

#include "engine/common/notify_kind.h"
#include "platform/log_sink.h"
#include "tests/notifier/notifier_fakes_helpers.h"

namespace {

using Calls = std::vector<std::string>;
using Timers = std::map<int, int>;

// The line the fake tray records for the first add: icon 128 with the product name as its tip. It
// has to match the fake's "add <icon> <tip>" format to the letter.
const std::string kAdd = "add 128 Norvane Patchwell";

// One command line and the complete state expected right after the start. Calls and timers are
// compared as wholes, so an extra call or a leftover timer fails the case as surely as a missing
// one.
struct KeywordCase {
    const char* name;
    std::vector<std::string> arguments;
    Calls calls;    // what the tray was asked, in order
    Timers timers;  // the timers left running
    int errors;     // "ERROR" message boxes
    bool ended;     // the notifier ended at once
};

class KeywordTableTest : public ::testing::TestWithParam<KeywordCase> {};

TEST_P(KeywordTableTest, ShowsWhatTheKeywordAsksFor) {
    NotifierRig rig;
    rig.Start(GetParam().arguments);
    // Older notifiers are closed exactly once whatever the arguments, even when no keyword is
    // recognised and the notifier ends at once.
    EXPECT_EQ(rig.older_closed, 1);
    EXPECT_EQ(rig.tray.calls, GetParam().calls);
    EXPECT_EQ(rig.timers.running, GetParam().timers);
    EXPECT_EQ(rig.prompts.errors, GetParam().errors);
    // The fake counts endings, so the flag becomes 1 or 0 and a second ending would fail as well.
    EXPECT_EQ(rig.ended, GetParam().ended ? 1 : 0);
    // Starting alone must not launch the client; that is left to the clicks tested further down.
    EXPECT_TRUE(rig.launcher.keywords.empty());
}

// Builds the line the fake tray records for a user balloon. Balloon("STR_EULACHECK_TITLE",
// "STR_EULACHECK") gives "balloon user STR_EULACHECK_TITLE text / STR_EULACHECK text 10000".
std::string Balloon(const std::string& title_key, const std::string& text_key) {
    return "balloon user " + title_key + " text / " + text_key + " text 10000";
}

// The number after NEWUPDATE picks the behaviour: 10 shows a balloon without a timer, 20 a balloon
// with the end timer, 30 the icon alone. A missing number or 15 gives one error box, yet the icon
// stays and the notifier keeps running. Keywords are case sensitive, so "eulacheck" counts as
// none: no icon is added and the notifier ends.
INSTANTIATE_TEST_SUITE_P(
    Keywords, KeywordTableTest,
    ::testing::Values(
        KeywordCase{"EulaCheck",
                    {"EULACHECK", "20"},
                    {kAdd, Balloon("STR_EULACHECK_TITLE", "STR_EULACHECK")},
                    {},
                    0,
                    false},
        // Left to the desktop's own time-out.
        KeywordCase{"NewUpdate10",
                    {"NEWUPDATE", "10"},
                    {kAdd, Balloon("STR_NEWUPDATE_TITLE_10", "STR_NEWUPDATE_10")},
                    {},
                    0,
                    false},
        // Ended by the notifier after ten seconds.
        KeywordCase{"NewUpdate20",
                    {"NEWUPDATE", "20"},
                    {kAdd, Balloon("STR_NEWUPDATE_TITLE_20", "STR_NEWUPDATE_20")},
                    {{kBalloonEndTimer, 10000}},
                    0,
                    false},
        KeywordCase{"NewUpdate30IconOnly", {"NEWUPDATE", "30"}, {kAdd}, {}, 0, false},
        KeywordCase{"NewUpdateAlone", {"NEWUPDATE"}, {kAdd}, {}, 1, false},
        KeywordCase{"NewUpdate15", {"NEWUPDATE", "15"}, {kAdd}, {}, 1, false},
        KeywordCase{"Installation",
                    {"INSTALLATION"},
                    {kAdd, "tip STR_INSTALLATION text"},
                    {{kBusyTimer, 1000}},
                    0,
                    false},
        KeywordCase{"InstallationComplete",
                    {"INSTALLATIONCOMPLETE"},
                    {kAdd, Balloon("STR_INSTALLATIONCOMPLETE_TITLE", "STR_INSTALLATIONCOMPLETE")},
                    {{kBalloonEndTimer, 10000}},
                    0,
                    false},
        KeywordCase{
            "Download", {"DOWNLOAD"}, {kAdd, "tip STR_DOWNLOAD text"}, {{kBusyTimer, 1000}}, 0, false},
        KeywordCase{"DownloadComplete",
                    {"DOWNLOADCOMPLETE"},
                    {kAdd, Balloon("STR_DOWNLOADCOMPLETE_TITLE", "STR_DOWNLOADCOMPLETE")},
                    {{kBalloonEndTimer, 10000}},
                    0,
                    false},
        KeywordCase{"LowerCaseIsNoKeyword", {"eulacheck"}, {}, {}, 0, true},
        KeywordCase{"NoKeyword", {}, {}, {}, 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The balloon is taken away by removing the icon and adding it again, so the tray must see
// "remove" first and the same add line after it. The empty timer map shows that the end timer is
// killed when it fires and cannot repeat the removal.
TEST(BalloonEndTest, TheTenSecondTimerTakesTheBalloonAwayOnce) {
    NotifierRig rig;
    rig.Start({"NEWUPDATE", "20"});
    // Drops the add and balloon lines of the start, leaving only what the timer causes.
    rig.tray.calls.clear();
    rig.model->OnTimer(kBalloonEndTimer);
    EXPECT_EQ(rig.tray.calls, (Calls{"remove", kAdd}));
    EXPECT_TRUE(rig.timers.running.empty());
    EXPECT_TRUE(rig.tray.shown);
}

TEST(BusyAnimationTest, AlternatesTheTwoFramesOnceASecondAndKeepsTheTipWhenTheBalloonEnds) {
    NotifierRig rig;
    rig.Start({"INSTALLATION"});
    std::vector<int> icons;
    // The start leaves icon 128 in place; the first tick moves to 129 and later ticks swap 130 and
    // 129. Five ticks are an odd number, so the run stops on 129, which the add line below then
    // has to carry.
    for (int i = 0; i < 5; ++i) {
        rig.model->OnTimer(kBusyTimer);
        icons.push_back(rig.tray.icon);
    }
    EXPECT_EQ(icons, (std::vector<int>{129, 130, 129, 130, 129}));
    // Unlike the end timer, the busy timer keeps running after its ticks, still at its interval of
    // 1000.
    EXPECT_EQ(rig.timers.running, (Timers{{kBusyTimer, 1000}}));
    // Taken down and put up again, the icon keeps its frame and tip.
    rig.model->OnTimer(kBalloonEndTimer);
    EXPECT_EQ(rig.tray.calls.back(), "add 129 STR_INSTALLATION text");
}

// States which clicks start the client for a kind, and with which keyword. Where both flags are
// false the keyword is never compared, hence the empty string for INSTALLATION.
struct ClickCase {
    const char* name;
    std::vector<std::string> arguments;
    bool double_click_starts;
    bool balloon_click_starts;
    const char* keyword;
};

class ClickTest : public ::testing::TestWithParam<ClickCase> {};

TEST_P(ClickTest, StartsTheClientWithTheKeywordWhereTheKindAllows) {
    NotifierRig rig;
    // RESET 0 raises the restart prompt during the start, so the answer must be set before it;
    // cancelling keeps a restart out of this test.
    rig.prompts.answer = kIdCancel;
    rig.Start(GetParam().arguments);
    rig.model->OnDoubleClick();
    // Only the number of launches is checked here; the keyword of a double click is compared in
    // the last block.
    EXPECT_EQ(rig.launcher.keywords.size(), GetParam().double_click_starts ? 1u : 0u);
    // Without this clearing, the keyword of the double click would still stand in the list
    // compared after the balloon click.
    rig.launcher.keywords.clear();
    rig.model->OnBalloonClick();
    if (GetParam().balloon_click_starts) {
        EXPECT_EQ(rig.launcher.keywords, (std::vector<std::string>{GetParam().keyword}));
    } else {
        EXPECT_TRUE(rig.launcher.keywords.empty());
    }
    // A second double click, after the balloon click, must start the client again with the same
    // keyword, so neither click uses up the other.
    if (GetParam().double_click_starts) {
        rig.launcher.keywords.clear();
        rig.model->OnDoubleClick();
        EXPECT_EQ(rig.launcher.keywords, (std::vector<std::string>{GetParam().keyword}));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ClickTest,
    ::testing::Values(
        ClickCase{"EulaCheck", {"EULACHECK", "20"}, true, true, "EULACHECK"},
        ClickCase{"NewUpdate", {"NEWUPDATE", "10"}, true, true, "NEWUPDATE"},
        ClickCase{"Installation", {"INSTALLATION"}, false, false, ""},
        ClickCase{"InstallationComplete", {"INSTALLATIONCOMPLETE"}, true, true, "INSTALLATIONCOMPLETE"},
        ClickCase{"Reset", {"RESET", "0"}, false, true, "RESET"},
        ClickCase{"Download", {"DOWNLOAD"}, false, true, "DOWNLOAD"},
        ClickCase{"DownloadComplete", {"DOWNLOADCOMPLETE"}, true, true, "DOWNLOADCOMPLETE"}),
    [](const auto& info) { return std::string(info.param.name); });

// The prompts list holds the after-run flag of each prompt expected: {true} means one prompt of
// the after-run kind, an empty list means none at all.
struct ResetCase {
    const char* name;
    std::vector<std::string> arguments;
    int answer;
    std::vector<bool> prompts;
    int restarts;
    int errors;
};

class RestartPromptTest : public ::testing::TestWithParam<ResetCase> {};

TEST_P(RestartPromptTest, RestartsOnlyWhenTheUserChoosesToAndStaysWithItsIcon) {
    NotifierRig rig;
    // The prompt is answered inside the start call, so the answer has to be in place before it.
    rig.prompts.answer = GetParam().answer;
    rig.Start(GetParam().arguments);
    EXPECT_EQ(rig.prompts.prompts, GetParam().prompts);
    EXPECT_EQ(rig.restarts, GetParam().restarts);
    EXPECT_EQ(rig.prompts.errors, GetParam().errors);
    // Restarting, postponing and a wrong number all leave the notifier running with its plain icon
    // on show.
    EXPECT_EQ(rig.ended, 0);
    EXPECT_TRUE(rig.tray.shown);
    EXPECT_EQ(rig.tray.icon, kNotifierIcon);
}

// RESET 1 asks with the after-run flag, while RESET 0 and RESET without a number ask without it.
// RESET 2 asks nothing and gives one error box, so the kIdOk set for it causes no restart.
INSTANTIATE_TEST_SUITE_P(
    Numbers, RestartPromptTest,
    ::testing::Values(ResetCase{"AfterRunRestartNow", {"RESET", "1"}, kIdOk, {true}, 1, 0},
                      ResetCase{"AfterRunLater", {"RESET", "1"}, kIdCancel, {true}, 0, 0},
                      ResetCase{"PlainRestartNow", {"RESET", "0"}, kIdOk, {false}, 1, 0},
                      ResetCase{"NoNumber", {"RESET"}, kIdOk, {false}, 1, 0},
                      ResetCase{"OtherNumber", {"RESET", "2"}, kIdOk, {}, 0, 1}),
    [](const auto& info) { return std::string(info.param.name); });

class InhibitorTest : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(InhibitorTest, HoldsOffShutdownDuringAnInstallationOnlyAndLetsGoAtTheEnd) {
    NotifierRig rig;
    rig.Start(GetParam());
    // The keyword is the first argument, so each parameter needs at least one element.
    const bool installing = GetParam().front() == "INSTALLATION";
    EXPECT_EQ(rig.inhibitor.held, installing);
    rig.tray.calls.clear();
    rig.model->OnShutdownAsked();
    if (installing) {
        EXPECT_EQ(rig.inhibitor.why, u"STR_INSTALLATION text");
        // The refusal uses the installation text for both title and body, and it is the only tray
        // call the request causes.
        EXPECT_EQ(rig.tray.calls,
                  (Calls{"balloon error STR_INSTALLATION text / STR_INSTALLATION text 10000"}));
    } else {
        // Counting the takes also catches a hold that was taken and released again, which the held
        // flag alone would miss.
        EXPECT_EQ(rig.inhibitor.takes, 0);
        EXPECT_TRUE(rig.tray.calls.empty());
    }
    // Destroying the model is the notifier's end. The fakes belong to the rig and outlive it, so
    // they can show that the hold was released and the icon removed.
    rig.model.reset();
    EXPECT_FALSE(rig.inhibitor.held);
    EXPECT_FALSE(rig.tray.shown);
}

INSTANTIATE_TEST_SUITE_P(Kinds, InhibitorTest,
                         ::testing::Values(std::vector<std::string>{"INSTALLATION"},
                                           std::vector<std::string>{"INSTALLATIONCOMPLETE"},
                                           std::vector<std::string>{"DOWNLOAD"},
                                           std::vector<std::string>{"NEWUPDATE", "20"},
                                           std::vector<std::string>{"RESET", "1"}));

TEST(NoTrayTest, LogsOneLineAndWaitsButStillHoldsOffShutdownDuringAnInstallation) {
    NotifierRig rig;
    rig.tray.available = false;
    // The capture has to exist before the start, because the line is logged during it.
    auto capture = platform::LogSink::CaptureForTesting();
    rig.Start({"INSTALLATION"});
    // The failed add is tried once and not repeated, and no busy timer is started for an icon that
    // is not there. The hold on shutdown does not depend on the tray.
    EXPECT_EQ(rig.tray.calls, (Calls{kAdd}));
    EXPECT_TRUE(rig.timers.running.empty());
    EXPECT_EQ(rig.ended, 0);
    EXPECT_TRUE(rig.inhibitor.held);
    // The search begins at "] ", so whatever the log puts before the program's tag does not
    // matter.
    EXPECT_NE(
        capture.Text().find("] [TAVNotifier] No notification area and no notification service; waiting to "
                            "be closed.\r\n"),
        std::string::npos)
        << capture.Text();
    rig.model->OnShutdownAsked();
    // The one call is still the add from the start: with no icon up, the shutdown request brings
    // no balloon.
    EXPECT_EQ(rig.tray.calls.size(), 1u);
}

TEST(LongTextTest, CutsTipTitleAndTextToTheirFieldsWithoutSplittingAPair) {
    NotifierRig rig;
    // Declared before the models that use it, so it outlives them; the rig's own model keeps its
    // separate key texts and is never started here.
    MessageContents texts(MessageContents::kNotifierEntries);
    // A pair straddles each field's last unit.
    texts.AddEntry(u"STR_DOWNLOADCOMPLETE_TITLE", std::u16string(62, u'T') + u"\U0001F600" + u"tail");
    // 254 units and a pair fill units 255 and 256. The field ends at 255, so half a pair would
    // remain; the cut drops the whole pair and leaves 254. In the same way the title falls from 63
    // to 62 and the tip from 127 to 126.
    texts.AddEntry(u"STR_DOWNLOADCOMPLETE", std::u16string(254, u'x') + u"\U0001F600" + u"tail");
    texts.AddEntry(u"STR_DOWNLOAD", std::u16string(126, u'd') + u"\U0001F600" + u"tail");
    NotifierServices services;
    services.tray = &rig.tray;
    services.timers = &rig.timers;
    services.launcher = &rig.launcher;
    services.inhibitor = &rig.inhibitor;
    services.prompts = &rig.prompts;
    services.restart = [] {};
    services.close_older_notifiers = [] {};
    services.end = [] {};
    {
        // The inner block destroys the first model before the second is built, so the two never
        // drive the same fake tray at once.
        NotifierModel model(texts, services);
        model.Start({kNotifyDownloadComplete, 0});
        EXPECT_EQ(rig.tray.calls.back(),
                  "balloon user " + std::string(62, 'T') + " / " + std::string(254, 'x') + " 10000");
    }
    NotifierModel model(texts, services);
    model.Start({kNotifyDownload, 0});
    // Reads the tip as UTF-16 rather than from the recorded line, so the length is compared in the
    // units the limit counts.
    EXPECT_EQ(rig.tray.tip, std::u16string(126, u'd'));
}

}  // namespace
