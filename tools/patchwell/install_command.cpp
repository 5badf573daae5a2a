#include <algorithm>
#include <array>
#include <filesystem>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "commands.h"
#include "engine/catalog/item_list.h"
#include "engine/common/product_paths.h"
#include "engine/common/restart.h"
#include "engine/common/test_mode.h"
#include "engine/common/text_conversion.h"
#include "engine/install/install_progress.h"
#include "engine/install/install_report.h"
#include "engine/install/install_session.h"
#include "engine/install/serialized_command.h"
#include "engine/inventory/machine_info.h"
#include "engine/service/service_endpoint.h"
#include "engine/service/web_service_client.h"
#include "engine/settings/product_settings.h"
#include "platform/automation.h"
#include "platform/shown_text.h"

namespace {

// A field of a queued command as text; the queue's placeholder for an empty field is no text.
std::string FieldText(const std::u16string& field) {
    const std::string text = WideToAnsi(field);
    return text == kNullArgument ? std::string() : text;
}

// One queued command in words: what it does, with its program and the arguments it has.
void PrintCommand(const QueuedCommandEvent& event) {
    std::array<std::string, std::tuple_size_v<SerializedFields>> field;
    for (size_t i = 0; i < field.size(); ++i) {
        field[i] = FieldText(event.fields[i]);
    }
    const std::string& keyword = field[0];
    std::string what;
    std::string title;
    std::string button;
    if (keyword == kGeneralExecutionKeyword) {
        what = "run " + field[1] + (field[2].empty() ? "" : " " + field[2]);
        title = field[3];
        button = field[4];
    } else if (keyword == kInstallDeviceKeyword) {
        what = "install the driver " + field[2] + " for the device " + field[1];
        title = field[3];
        button = field[4];
    } else if (keyword == kUninstallDeviceKeyword) {
        what = "remove the device " + field[1] + " and its driver";
        title = field[2];
        button = field[3];
    } else if (keyword == kUninstallProgramKeyword) {
        what = "uninstall the program \"" + field[1] + "\"";
        title = field[2];
        button = field[3];
    } else if (keyword == kResetKeyword) {
        what = "restart the machine";
    } else {
        what = keyword;
        for (size_t i = 1; i < field.size(); ++i) {
            what += field[i].empty() ? "" : " " + field[i];
        }
    }
    std::cout << "  " << platform::ShownText(event.item_id) << ": " << platform::ShownText(what);
    if (!title.empty() && !button.empty()) {
        std::cout << " (pressing \"" << platform::ShownText(button) << "\" in the window \""
                  << platform::ShownText(title) << "\")";
    }
    std::cout << "\n" << std::flush;
}

bool AnyLeftToQueue(const MXSortedPtrList& list) {
    for (const UpdateItem& item : list) {
        if (item.selected == 1 && item.queued == 0) {
            return true;
        }
    }
    return false;
}

// "ID (reason); ID" of the items named.
std::string FailureList(const std::vector<std::pair<std::string, std::string>>& failed) {
    std::string text;
    for (const auto& [id, reason] : failed) {
        text += (text.empty() ? "" : "; ") + platform::ShownText(id) +
                (reason.empty() ? "" : " (" + platform::ShownText(reason) + ")");
    }
    return text;
}

}  // namespace

int RunInstallCommand(const std::vector<std::string>& arguments) {
    std::string endpoint;
    bool restart = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == "--restart") {
            restart = true;
        } else if (arguments[i] == "--endpoint" && i + 1 < arguments.size() &&
                   IsValidEndpoint(arguments[i + 1])) {
            endpoint = arguments[++i];
        } else {
            std::cerr << "patchwell: install [--endpoint URL] [--restart] (see install --help)\n";
            return kExitUsage;
        }
    }
    ProcessTestMode().SetTestFlag(ProcessTestMode().ReadTestModeFile() == 1);
    if (endpoint.empty()) {
        endpoint = ClientEndpoint(ReadServiceSettings());
    }

    // Every downloaded item, as the downloaded page installs the ticked ones.
    MXSortedPtrList list(&CompareUpdateItems);
    const DownloadedRebuild rebuilt =
        RebuildItemListFromDownloaded(list, [](const std::string&) { return true; });
    std::error_code missing;
    if (rebuilt == DownloadedRebuild::kNotParsed &&
        std::filesystem::exists(ProductPath(kDownloadedCatalogFile), missing)) {
        std::cerr << "patchwell: cannot read " << ProductPath(kDownloadedCatalogFile).string() << "\n";
        return kExitFailed;
    }
    std::cout << "Downloaded items: " << list.Count() << "\n";

    CWebServiceClient client(endpoint.c_str());
    MachineInfo machine;
    InstallProgress progress;
    InstallEnvironment environment;
    environment.item_list = &list;
    environment.web_service_client = &client;
    environment.machine = &machine;
    environment.progress = &progress;
    environment.show_message = [](std::string_view text) {
        std::cerr << "patchwell: " << platform::ShownText(text) << "\n";
    };
    environment.on_command = PrintCommand;
    environment.desktop = platform::OpenDesktopAutomation();
    // In order, with why each was not installed.
    std::vector<std::pair<std::string, std::string>> failed;
    const auto is_failed = [&failed](const std::string& id) {
        return std::any_of(failed.begin(), failed.end(),
                           [&](const auto& entry) { return entry.first == id; });
    };
    // Completed here; the history entry may come from a run cut short before the item was complete.
    std::vector<std::string> completed;
    environment.on_item_completed = [&failed, &completed](const std::string& item_id, bool installed) {
        if (installed) {
            completed.push_back(item_id);
        } else {
            std::cout << "Not installed: " << platform::ShownText(item_id)
                      << " (a program could not be started)\n";
            failed.emplace_back(item_id, "a program could not be started");
        }
    };
    environment.on_not_queued = [&failed](const std::string& item_id, const std::string& reason) {
        std::cout << "Not installed: " << platform::ShownText(item_id) << " (" << platform::ShownText(reason)
                  << ")\n";
        failed.emplace_back(item_id, reason);
    };
    environment.on_not_recorded = [&failed](const std::string& item_id, const std::string& reason) {
        std::cout << "Not recorded: " << platform::ShownText(item_id) << " (" << platform::ShownText(reason)
                  << ")\n";
        failed.emplace_back(item_id, reason);
    };
    InstallSession session(std::move(environment));

    // One run per group of items, as the install dialog would be opened again for what is left: the next
    // group, or the values queued before a run ended early (it ends after a value an earlier run left).
    // The walk through the list goes on where the run before left it, so no run spends its bounded walk
    // on the items earlier runs took.
    bool reboot = false;
    bool resume = false;
    const int runs = list.Count() + session.CountQueuedValues();
    session.ResetItemWalk();
    for (int run = 0; run <= runs; ++run) {
        const size_t ended_before = completed.size() + failed.size();
        session.InitInstallSession();
        session.InstallWorkerThread(nullptr);
        for (UpdateItem& item : list) {
            if (item.queued == 1) {
                item.selected = 0;
            }
        }
        if (progress.RebootRequired() == 1) {
            reboot = true;
            resume = progress.ResumeAfterReboot() == 1;
            break;
        }
        const bool progressed = completed.size() + failed.size() > ended_before;
        if (!AnyLeftToQueue(list) && !(progressed && session.CountQueuedValues() > 0)) {
            break;
        }
    }

    std::vector<HistoryEntry> history;
    ReadUpdateHistory(history);
    for (const std::string& id : completed) {
        const auto entry = std::find_if(history.rbegin(), history.rend(),
                                        [&](const HistoryEntry& recorded) { return recorded.id == id; });
        std::cout << "Installed: " << platform::ShownText(id)
                  << (entry != history.rend() ? " (" + platform::ShownText(entry->name) + ")" : "") << "\n";
    }
    const int left = session.CountQueuedValues();
    if (reboot) {
        std::cout << "A restart is needed" << (resume ? "; the installation goes on after it" : "") << ".\n";
        if (resume) {
            WriteUpdateProgress();
        }
        if (!restart) {
            std::cout << "Restart the machine when you are ready (or run install with --restart).\n";
            return kExitOk;
        }
        switch (RestartMachine()) {
            case platform::RestartAction::kRebootStarted:
                std::cout << "Restarting the machine now.\n";
                return kExitOk;
            case platform::RestartAction::kRecorded:
                std::cout << "Restart recorded, not performed: this machine is under a test root.\n";
                return kExitOk;
            case platform::RestartAction::kRebootFailed:
                std::cerr << "patchwell: the system refused the restart; restart the machine yourself\n";
                return kExitFailed;
        }
        return kExitOk;
    }
    if (left > 0) {
        std::cerr << "patchwell: " << left << " queued item(s) could not be installed"
                  << (failed.empty() ? "" : ": " + FailureList(failed)) << "\n";
        return kExitFailed;
    }
    // Items that were not completed and not told of: never queued, or left in the queue by a restart.
    for (const UpdateItem& item : list) {
        if (std::find(completed.begin(), completed.end(), item.id) == completed.end() &&
            !is_failed(item.id)) {
            failed.emplace_back(item.id, "");
        }
    }
    if (!failed.empty()) {
        std::cerr << "patchwell: not installed: " << FailureList(failed) << "\n";
        return kExitFailed;
    }
    return kExitOk;
}
