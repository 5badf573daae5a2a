#pragma once

#include "platform/window_directory.h"

// The title of the tray notifier's window.
inline constexpr const char* kNotifierWindowTitle = "TAVNotifier";

// Window-enumeration callback: posts quit to `window` when its title is exactly "TAVNotifier".
// Returns 1 (go on) for every window.
int CloseNotifierWindow(const platform::WindowDirectory& directory, const platform::TitledWindow& window);

// Posts quit to every "TAVNotifier" window of the current machine, as CloseNotifierWindow over each
// window would, in one bounded round. The agent ends the notifiers with it; a starting notifier, which
// spares its own window, runs CloseNotifierWindow over the others.
void CloseNotifierWindows();
