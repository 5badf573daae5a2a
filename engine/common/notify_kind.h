#pragma once

#include <string_view>
#include <vector>

// What the agent tells the user through the tray notifier, and the keyword of each kind on the
// notifier's command line. The agent writes these keywords; the notifier reads them and hands the
// keyword of its kind on to the client.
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

// The pieces of a notifier command line between its blanks (runs of blanks give no empty pieces).
std::vector<std::string_view> SplitAtBlanks(std::string_view text);
