#include <iostream>
#include <string>
#include <vector>

#include "commands.h"
#include "engine/selfupdate/self_update.h"
#include "engine/service/service_endpoint.h"
#include "engine/service/web_service_client.h"
#include "platform/shown_text.h"

namespace {

std::string Dotted(const FileVersion& version) {
    return std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
           std::to_string(version.build) + "." + std::to_string(version.revision);
}

void PrintEntry(const SelfUpdateEntry& entry) {
    std::cout << "update: " << platform::ShownText(entry.UPDATENAME) << " ("
              << platform::ShownText(entry.UPDATESECTION) << ")\n"
              << "  versions " << platform::ShownText(entry.EQUAL_OR_GREATER_THAN) << " to "
              << platform::ShownText(entry.EQUAL_OR_SMALLER_THAN) << "\n"
              << "  package  " << platform::ShownText(entry.DOWNLOADURL) << "\n"
              << "  command  " << platform::ShownText(entry.CMDLINE) << "\n";
}

}  // namespace

int RunSelfUpdateCommand(const std::vector<std::string>& arguments) {
    if (!arguments.empty()) {
        std::cerr << "patchwell: selfupdate takes no arguments\n";
        return kExitUsage;
    }
    const ServiceSettings settings = ReadServiceSettings();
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
            std::cout << "no client update applies (" << entries.Count() << " offered)\n";
            return kExitOk;
        case SelfUpdateOutcome::kDownloadFailed:
            std::cerr << "patchwell: the download of the client update failed\n";
            return kExitFailed;
        case SelfUpdateOutcome::kUnpackFailed:
            std::cerr << "patchwell: " << platform::ShownText(run.package_file.string())
                      << " did not unpack; it was deleted\n";
            return kExitFailed;
        case SelfUpdateOutcome::kStartFailed:
            std::cerr << "patchwell: the setup of the client update was not started\n";
            return kExitFailed;
        case SelfUpdateOutcome::kStarted:
            break;
    }
    std::cout << "started: " << platform::ShownText(run.setup.program.string());
    for (const std::string& argument : run.setup.arguments) {
        std::cout << " [" << platform::ShownText(argument) << "]";
    }
    std::cout << "\n  in " << platform::ShownText(run.setup.working_folder.string()) << " (pid "
              << run.setup.pid << ")\n";
    return kExitOk;
}
