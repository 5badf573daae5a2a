#include "commands.h"

#include <array>

namespace {

constexpr std::array kCommands = {
    Command{"machine", "print the model, serial number, OS, language, BIOS and optical drives",
            &RunMachineCommand, false},
    Command{"check", "ask the update service and list the items that apply to this machine", &RunCheckCommand,
            true},
    Command{"download", "download and unpack the items of the last check (all, or the IDs given)",
            &RunDownloadCommand, true},
    Command{"install", "queue and install the downloaded items, showing each command", &RunInstallCommand,
            true},
    Command{"history", "print the installation history as a table", &RunHistoryCommand, false},
    Command{"selfupdate", "update the client itself when the service offers an update for its version",
            &RunSelfUpdateCommand, true},
};

}  // namespace

std::span<const Command> Commands() {
    return kCommands;
}
