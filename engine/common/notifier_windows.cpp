#include "engine/common/notifier_windows.h"

#include "platform/machine_root.h"

int CloseNotifierWindow(const platform::WindowDirectory& directory, const platform::TitledWindow& window) {
    if (window.title == kNotifierWindowTitle) {
        directory.PostQuit(window);
    }
    return 1;
}

void CloseNotifierWindows() {
    // One round for all of them: their answers are awaited together, so silent ones cost one wait.
    const platform::WindowDirectory directory(platform::CurrentMachineRoot());
    directory.PostQuitToWindows(kNotifierWindowTitle);
}
