#include "commands.h"

#include <array>

namespace {

constexpr std::array kCommands = {
    Command{"machine", "print the model, serial number, OS, language, BIOS and optical drives", "", "",
            &RunMachineCommand, false},
    Command{"check", "ask the update service and list the items that apply to this machine", "", "",
            &RunCheckCommand, true},
    Command{"download", "download and unpack the items of the last check (all, or the IDs given)", "[ID...]",
            "  ID              download only this item of the last check (default: all of them)\n",
            &RunDownloadCommand, true},
    Command{"install",
            "queue and install the downloaded items (--restart: restart the machine when one needs it)",
            "[--endpoint URL] [--restart]",
            "  --endpoint URL  report the installations to URL\n"
            "  --restart       restart the machine when an item needs it (without it the restart is\n"
            "                  left to you; on a machine under --root or PATCHWELL_ROOT it is only\n"
            "                  recorded)\n",
            &RunInstallCommand, true},
    Command{"history", "print the installation history as a table", "", "", &RunHistoryCommand, false},
    Command{"selfupdate", "update the client itself when the service offers an update for its version", "",
            "", &RunSelfUpdateCommand, true},
};

}  // namespace

std::span<const Command> Commands() {
    return kCommands;
}

void PrintCommandUsage(const Command& command, std::ostream& out) {
    out << "usage: patchwell [--root DIR] [--endpoint URL] [-v] " << command.name;
    if (!command.arguments.empty()) {
        out << " " << command.arguments;
    }
    out << "\n\n" << command.summary << ".\n";
    if (!command.details.empty()) {
        out << "\n" << command.details;
    }
    out << "\nExit status: 0 done, 1 failed, 2 bad usage.\n";
}
