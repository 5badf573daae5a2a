#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/common/notify_kind.h"
#include "platform/detached_spawn.h"
#include "platform/window_directory.h"

// The notifier's command line: the keyword, a blank and the number for kinds below 3 and for kind 5; the
// keyword alone otherwise.
std::string NotifierCommandLine(int kind, int number);

// Starts a program for RunTrayApplication; 0 or an errno value.
using TrayStarter = std::function<int(const platform::DetachedStart&)>;

// The production starter is platform::StartInUserSession.

// How long the agent waits for a started notifier to put up its window.
inline constexpr std::chrono::milliseconds kNotifierStartWait{3000};

// The installed notifier: "TAVNotifier" in the folder of the running program, where the product's
// programs are installed together.
std::filesystem::path InstalledNotifierPath();

// The notifier windows of `directory` now.
std::vector<platform::TitledWindow> NotifierWindows(const platform::WindowDirectory& directory);

// Waits until `directory` holds a notifier window that is not among `before`, at most `timeout`; true
// when one came up.
bool WaitForNewNotifierWindow(const platform::WindowDirectory& directory,
                              const std::vector<platform::TitledWindow>& before,
                              std::chrono::milliseconds timeout);

// The production starter of RunTrayApplication: StartInUserSession, then up to kNotifierStartWait for
// the new notifier's window. Nothing is shown or raised; a notifier slow to start is left as it is.
int StartNotifierInUserSession(const platform::DetachedStart& start);

// Starts the notifier program `path` with the command line of `kind` and `number`, its folder as the
// working folder, and does not wait for it. A path ending in ".exe" that does not exist is tried without
// it. 1 when started, 0 (with a log line) otherwise. The first form starts it with
// StartNotifierInUserSession.
int RunTrayApplication(int kind, std::string_view path, int number);
int RunTrayApplication(int kind, std::string_view path, int number, const TrayStarter& starter);

// Asks every window titled exactly "TAVNotifier" to quit. Nothing is waited for or reported.
void ExitTrayProgram();
