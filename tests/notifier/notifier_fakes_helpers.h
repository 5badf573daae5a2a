#pragma once
// Fakes for everything the notifier's behaviour reaches outside itself, recording what they were asked.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "notifier/notifier_model.h"
#include "ui/text/message_contents.h"

struct FakeTray : NotifierTray {
    bool available = true;
    bool shown = false;
    int icon = 0;
    std::u16string tip;
    // "add 128 Norvane Patchwell", "icon 129", "tip ...", "balloon user TITLE / TEXT 10000", "remove"
    std::vector<std::string> calls;

    bool Add(int new_icon, const std::u16string& new_tip) override;
    void SetIcon(int new_icon) override;
    void SetTip(const std::u16string& new_tip) override;
    void ShowBalloon(BalloonIcon balloon_icon, const std::u16string& title, const std::u16string& text,
                     int timeout_ms) override;
    void Remove() override;
};

struct FakeTimers : NotifierTimers {
    std::map<int, int> running;  // id -> interval
    void Start(int id, int interval_ms) override { running[id] = interval_ms; }
    void Kill(int id) override { running.erase(id); }
};

struct FakeLauncher : ClientLauncher {
    std::vector<std::string> keywords;
    bool Launch(const std::string& keyword) override {
        keywords.push_back(keyword);
        return true;
    }
};

struct FakeInhibitor : ShutdownInhibitor {
    bool held = false;
    int takes = 0;
    std::u16string why;
    void Take(const std::u16string& reason) override {
        held = true;
        ++takes;
        why = reason;
    }
    void Release() override { held = false; }
};

struct FakePrompts : NotifierPrompts {
    int errors = 0;
    int answer = kIdCancel;
    std::vector<bool> prompts;  // the after-run flag of each prompt
    void ShowError() override { ++errors; }
    int RunRestartPrompt(bool after_run) override {
        prompts.push_back(after_run);
        return answer;
    }
};

// A notifier text table in which every key's text is "<key> text".
std::unique_ptr<MessageContents> KeyTexts();

// A model over the fakes.
struct NotifierRig {
    std::unique_ptr<MessageContents> texts = KeyTexts();
    FakeTray tray;
    FakeTimers timers;
    FakeLauncher launcher;
    FakeInhibitor inhibitor;
    FakePrompts prompts;
    int restarts = 0;
    int older_closed = 0;
    int ended = 0;
    std::unique_ptr<NotifierModel> model;

    NotifierRig();
    // Starts the model on the command line `arguments` (after the program's path).
    void Start(const std::vector<std::string>& arguments);
};
