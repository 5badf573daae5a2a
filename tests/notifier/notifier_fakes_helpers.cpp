/*
 * Backs the notifier tests with fakes that write each tray request down as a line of text, so a
 * test can compare a whole sequence of requests at once. The rig wires these fakes and three
 * counting callbacks into a real model, and its start call sends the arguments through the real
 * command line parser. Control therefore runs from arguments to parser to model to fakes, and the
 * tests read the outcome from the fakes' public fields.
 */
#include "tests/notifier/notifier_fakes_helpers.h"

#include <QString>

#include "notifier/notifier_command_line.h"

namespace {

std::string Utf8(const std::u16string& text) {
    return QString::fromStdU16String(text).toStdString();
}

// KeyTexts adds entries for these keys and no others, so a test that expects "<key> text" for a
// further key needs that key listed here.
const char16_t* const kKeys[] = {
    u"STR_EULACHECK_TITLE",
    u"STR_EULACHECK",
    u"STR_NEWUPDATE_TITLE_10",
    u"STR_NEWUPDATE_10",
    u"STR_NEWUPDATE_TITLE_20",
    u"STR_NEWUPDATE_20",
    u"STR_DOWNLOAD",
    u"STR_DOWNLOADCOMPLETE_TITLE",
    u"STR_DOWNLOADCOMPLETE",
    u"STR_INSTALLATION",
    u"STR_INSTALLATIONCOMPLETE_TITLE",
    u"STR_INSTALLATIONCOMPLETE",
    u"STR_RESET_TITLE",
    u"STR_RESET",
    u"STR_RESET_AFTERRUN",
    u"BTN_RESET",
    u"BTN_RESET_AFTER",
};

}  // namespace

bool FakeTray::Add(int new_icon, const std::u16string& new_tip) {
    calls.push_back("add " + std::to_string(new_icon) + " " + Utf8(new_tip));
    // The request is recorded before this check, so a refused add still shows up in calls while
    // shown, icon and tip keep their old values.
    if (!available) {
        return false;
    }
    shown = true;
    icon = new_icon;
    tip = new_tip;
    return true;
}

void FakeTray::SetIcon(int new_icon) {
    calls.push_back("icon " + std::to_string(new_icon));
    icon = new_icon;
}

void FakeTray::SetTip(const std::u16string& new_tip) {
    calls.push_back("tip " + Utf8(new_tip));
    tip = new_tip;
}

void FakeTray::ShowBalloon(BalloonIcon balloon_icon, const std::u16string& title, const std::u16string& text,
                           int timeout_ms) {
    // An error balloon for key K reads "balloon error K text / K text 10000" when title and text
    // share the key; the tests match this spelling exactly.
    calls.push_back(std::string("balloon ") + (balloon_icon == BalloonIcon::kError ? "error " : "user ") +
                    Utf8(title) + " / " + Utf8(text) + " " + std::to_string(timeout_ms));
}

void FakeTray::Remove() {
    calls.push_back("remove");
    shown = false;
}

std::unique_ptr<MessageContents> KeyTexts() {
    auto texts = std::make_unique<MessageContents>(MessageContents::kNotifierEntries);
    for (const char16_t* key : kKeys) {
        // Deriving the text from the key lets an expectation reveal which key was looked up.
        texts->AddEntry(key, std::u16string(key) + u" text");
    }
    return texts;
}

NotifierRig::NotifierRig() {
    NotifierServices services;
    // The services hold addresses of the rig's own members and the callbacks capture this, so the
    // rig has to stay where it was built. The model is declared last in the rig and thus destroyed
    // first, while the fakes it calls still exist.
    services.tray = &tray;
    services.timers = &timers;
    services.launcher = &launcher;
    services.inhibitor = &inhibitor;
    services.prompts = &prompts;
    services.restart = [this] { ++restarts; };
    services.close_older_notifiers = [this] { ++older_closed; };
    services.end = [this] { ++ended; };
    model = std::make_unique<NotifierModel>(*texts, std::move(services));
}

void NotifierRig::Start(const std::vector<std::string>& arguments) {
    // The program's path takes the first place, as in argv; without it the keyword would sit where
    // the path belongs.
    std::vector<std::string> line = {"/usr/local/bin/TAVNotifier"};
    line.insert(line.end(), arguments.begin(), arguments.end());
    model->Start(ParseNotifierCommandLine(line));
}
