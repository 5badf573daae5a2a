/*
 * Holds the fixed table that ties each command name and its help summary to the function that runs
 * it, and hands it out as a read-only view.
 */
#include "commands.h"

#include <array>

namespace {

// The array takes its size from the entries, and its static lifetime keeps the span from
// Commands() valid for the whole run.
constexpr std::array kCommands = {
    Command{"machine", "print the model, serial number, OS, language, BIOS and optical drives",
            &RunMachineCommand},
    Command{"check", "ask the update service and list the items that apply to this machine",
            &RunCheckCommand},
    Command{"download", "download and unpack the items of the last check (all, or the IDs given)",
            &RunDownloadCommand},
    Command{"install", "queue and install the downloaded items, showing each command", &RunInstallCommand},
    Command{"history", "print the installation history as a table", &RunHistoryCommand},
    Command{"selfupdate", "update the client itself when the service offers an update for its version",
            &RunSelfUpdateCommand},
};

}  // namespace

std::span<const Command> Commands() {
    return kCommands;
}
