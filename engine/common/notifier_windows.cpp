/*
 * Checks each window of one enumeration; a match does not end the walk, so several windows with
 * the notifier's title can be told to quit.
 */
#include "engine/common/notifier_windows.h"

#include "platform/machine_root.h"

int CloseNotifierWindow(const platform::WindowDirectory& directory, const platform::TitledWindow& window) {
    if (window.title == kNotifierWindowTitle) {
        directory.PostQuit(window);
    }
    return 1;
}

void CloseNotifierWindows() {
    const platform::WindowDirectory directory(platform::CurrentMachineRoot());
    for (const platform::TitledWindow& window : directory.EnumWindows()) {
        CloseNotifierWindow(directory, window);
    }
}
