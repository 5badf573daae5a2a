/*
 * Runs one self-update of the client and reports how far it came. The service settings give the
 * endpoint, a client is built on it, and RunClientSelfUpdate does the work and returns a single
 * result. The installed version and the chosen entry are printed first when known, then the
 * outcome picks the message and the exit status. Being busy or finding no entry that applies
 * counts as done; a failed query, download, unpacking or start counts as failed.
 */
#include <iostream>
#include <string>
#include <vector>

#include "commands.h"
#include "engine/selfupdate/self_update.h"
#include "engine/service/service_endpoint.h"
#include "engine/service/web_service_client.h"

namespace {

std::string Dotted(const FileVersion& version) {
    return std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
           std::to_string(version.build) + "." + std::to_string(version.revision);
}

// Control characters of a service text shown as '?', so each value stays on its line.
std::string Shown(std::string text) {
    for (char& c : text) {
        // The cast matters where char is signed: bytes of 0x80 and above, as in UTF-8 letters,
        // would be negative and be replaced too. A text "a", line feed, "b" becomes "a?b".
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            c = '?';
        }
    }
    return text;
}

void PrintEntry(const SelfUpdateEntry& entry) {
    std::cout << "update: " << Shown(entry.UPDATENAME) << " (" << Shown(entry.UPDATESECTION) << ")\n"
              << "  versions " << Shown(entry.EQUAL_OR_GREATER_THAN) << " to "
              << Shown(entry.EQUAL_OR_SMALLER_THAN) << "\n"
              << "  package  " << Shown(entry.DOWNLOADURL) << "\n"
              << "  command  " << Shown(entry.CMDLINE) << "\n";
}

}  // namespace

int RunSelfUpdateCommand(const std::vector<std::string>& arguments) {
    if (!arguments.empty()) {
        std::cerr << "patchwell: selfupdate takes no arguments\n";
        return kExitUsage;
    }
    const ServiceSettings settings = ReadServiceSettings();
    // Kept in a named string because the client is built from its c_str() pointer and the failure
    // message below uses it again.
    const std::string endpoint = ClientEndpoint(settings);
    CWebServiceClient client(endpoint.c_str(), settings.options);
    SelfUpdateEntryList entries;
    const SelfUpdateRun run = RunClientSelfUpdate(&client, entries);

    std::cout << "installed client: " << (run.installed ? Dotted(*run.installed) : "unknown") << "\n";
    if (run.entry) {
        PrintEntry(*run.entry);
    }
    switch (run.outcome) {
        case SelfUpdateOutcome::kBusy:
            std::cout << "a download or an installation is under way; no self-update now\n";
            return kExitOk;
        case SelfUpdateOutcome::kQueryFailed:
            std::cerr << "patchwell: the client-update query to " << endpoint
                      << " failed (no answer, or an OS the client does not support)\n";
            return kExitFailed;
        case SelfUpdateOutcome::kNoEntry:
            // The count tells an empty offer from one in which no entry fitted the installed
            // client.
            std::cout << "no client update applies (" << entries.Count() << " offered)\n";
            return kExitOk;
        case SelfUpdateOutcome::kDownloadFailed:
            std::cerr << "patchwell: the download of the client update failed\n";
            return kExitFailed;
        case SelfUpdateOutcome::kUnpackFailed:
            std::cerr << "patchwell: " << run.package_file.string() << " did not unpack; it was deleted\n";
            return kExitFailed;
        case SelfUpdateOutcome::kStartFailed:
            std::cerr << "patchwell: the setup of the client update was not started\n";
            return kExitFailed;
        case SelfUpdateOutcome::kStarted:
            // The sole outcome that goes on past the switch; the lines below describe the started
            // process.
            break;
    }
    std::cout << "started: " << run.setup.program.string();
    // Each argument stands in its own brackets, so one that contains blanks can be told from two.
    for (const std::string& argument : run.setup.arguments) {
        std::cout << " [" << Shown(argument) << "]";
    }
    std::cout << "\n  in " << run.setup.working_folder.string() << " (pid " << run.setup.pid << ")\n";
    return kExitOk;
}
