#pragma once

#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Exit statuses of the harness.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// One command of the harness: `patchwell [--root DIR] NAME ARGUMENTS...`.
struct Command {
    std::string_view name;
    std::string_view summary;
    // The arguments after the name, as `patchwell NAME --help` shows them, and what each one does.
    std::string_view arguments;
    std::string_view details;
    // Runs with the arguments after the name; returns the exit status.
    int (*run)(const std::vector<std::string>& arguments);
    // The command writes in the product folder: it runs only while no other product program does.
    bool changes_product_folder;
};

// Every command, in the order --help lists them.
std::span<const Command> Commands();

// `patchwell NAME --help`: the command's arguments and what they do.
void PrintCommandUsage(const Command& command, std::ostream& out);

// `patchwell machine`: the machine's identity as the engine sees it.
int RunMachineCommand(const std::vector<std::string>& arguments);

// `patchwell download [ID...]`: downloads the items of the last check (all, or those named).
int RunDownloadCommand(const std::vector<std::string>& arguments);

// `patchwell install`: queues and installs the downloaded items.
int RunInstallCommand(const std::vector<std::string>& arguments);

// `patchwell history`: the installation history as a table.
int RunHistoryCommand(const std::vector<std::string>& arguments);

// `patchwell check`: asks the service for the catalog and lists the items that apply.
int RunCheckCommand(const std::vector<std::string>& arguments);

// `patchwell selfupdate`: the client's start-up self-update against the service.
int RunSelfUpdateCommand(const std::vector<std::string>& arguments);
