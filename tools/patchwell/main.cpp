// patchwell: the engine harness. Runs the engine's steps from a terminal on this machine or on a machine
// root.

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "commands.h"
#include "engine/catalog/embedded_version.h"
#include "engine/common/product_paths.h"
#include "engine/common/save_temporaries.h"
#include "engine/service/service_endpoint.h"
#include "platform/log_sink.h"
#include "platform/machine_root.h"
#include "product_folder_guard.h"

PATCHWELL_EMBED_PROJECT_VERSION();

namespace {

void PrintUsage(std::ostream& out) {
    out << "usage: patchwell [--root DIR] [--endpoint URL] [-v] COMMAND [ARGUMENTS...]\n"
           "\n"
           "  --root DIR      work on the machine under DIR (DIR/Program Files, DIR/registry.db, DIR/sys, "
           "...)\n"
           "  --endpoint URL  send the service calls to URL (http://HOST[:PORT][/PATH])\n"
           "  -v, --verbose   show the engine's trace on stderr (else it goes to the system log;\n"
           "                  PATCHWELL_LOG=stderr|syslog|file:PATH|off chooses another place)\n"
           "  --help          show this text; COMMAND --help shows a command's arguments\n"
           "\n"
           "Commands:\n";
    for (const Command& command : Commands()) {
        out << "  " << command.name
            << std::string(command.name.size() < 12 ? 12 - command.name.size() : 1, ' ') << command.summary
            << "\n";
    }
    out << "\nExit status: 0 done, 1 failed, 2 bad usage.\n";
}

// The terminal is the command's: the engine's trace goes to the system log unless asked for.
void ChooseTraceSink(bool verbose) {
    if (verbose) {
        platform::LogSink::Configure("stderr");
        return;
    }
    const char* setting = secure_getenv("PATCHWELL_LOG");
    if (setting == nullptr || *setting == '\0') {
        platform::LogSink::Configure("syslog");
    }
}

int Usage(std::string_view message) {
    std::cerr << "patchwell: " << message << "\n";
    PrintUsage(std::cerr);
    return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    size_t next = 0;
    bool verbose = false;
    while (next < arguments.size() && arguments[next].starts_with("-")) {
        const std::string& option = arguments[next];
        if (option == "--help") {
            PrintUsage(std::cout);
            return kExitOk;
        }
        if (option == "-v" || option == "--verbose") {
            verbose = true;
            ++next;
            continue;
        }
        if (option == "--endpoint") {
            if (next + 1 >= arguments.size() || !SetEndpointOverride(arguments[next + 1])) {
                return Usage("--endpoint needs a URL of the form http://HOST[:PORT][/PATH]");
            }
            next += 2;
            continue;
        }
        if (option != "--root") {
            return Usage("unknown option " + option);
        }
        if (next + 1 >= arguments.size() || arguments[next + 1].empty()) {
            return Usage("--root needs a folder");
        }
        std::error_code error;
        const std::filesystem::path root = std::filesystem::absolute(arguments[next + 1], error);
        if (error) {
            return Usage("--root: " + error.message());
        }
        platform::SetCurrentMachineRoot(platform::MachineRoot::Under(root));
        next += 2;
    }
    if (next >= arguments.size()) {
        return Usage("no command given");
    }
    const std::string& name = arguments[next];
    for (const Command& command : Commands()) {
        if (command.name == name) {
            const std::vector<std::string> rest(arguments.begin() + static_cast<long>(next) + 1,
                                                arguments.end());
            if (std::find(rest.begin(), rest.end(), "--help") != rest.end()) {
                PrintCommandUsage(command, std::cout);
                return kExitOk;
            }
            ChooseTraceSink(verbose);
            ProductFolderGuard guard;
            std::string why;
            if (command.changes_product_folder && !guard.Take(why)) {
                std::cerr << "patchwell: " << name << ": " << why << "\n";
                return kExitFailed;
            }
            // Temporaries of saves a killed run left behind.
            SweepSaveTemporaries(ProductFolder());
            return command.run(rest);
        }
    }
    return Usage("unknown command " + name);
}
