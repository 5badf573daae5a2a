#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/detached_spawn.h"

// What the agent tells the user through the tray notifier.
enum NotifyKind {
    kNotifyEulaCheck = 1,
    kNotifyNewUpdate = 2,
    kNotifyInstallation = 3,
    kNotifyInstallationComplete = 4,
    kNotifyReset = 5,
    kNotifyDownload = 6,
    kNotifyDownloadComplete = 7,
};

// The keyword of `kind`; "UNKNOWN" for any other value. Never null.
const char* KindKeyword(int kind);

// The notifier's command line: the keyword, a blank and the number for kinds below 3 and for kind 5; the
// keyword alone otherwise.
std::string NotifierCommandLine(int kind, int number);

// Starts a program for RunTrayApplication; 0 or an errno value.
using TrayStarter = std::function<int(const platform::DetachedStart&)>;

// The production starter. As root: in the active graphical session, as that session's user, with a clean
// environment; never as root there, and not at all without such a session (ESRCH). Otherwise: directly,
// with the caller's environment.
int StartInUserSession(const platform::DetachedStart& start);

// Starts the notifier program `path` with the command line of `kind` and `number`, its folder as the
// working folder, and does not wait for it. A path ending in ".exe" that does not exist is tried without
// it. 1 when started, 0 (with a log line) otherwise.
int RunTrayApplication(int kind, std::string_view path, int number);
int RunTrayApplication(int kind, std::string_view path, int number, const TrayStarter& starter);

// Asks every window titled exactly "TAVNotifier" to quit. Nothing is waited for or reported.
void ExitTrayProgram();
