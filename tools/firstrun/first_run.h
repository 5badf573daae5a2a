#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/machine_root.h"

// What the first-run step works from.
struct FirstRunOptions {
    std::filesystem::path profile;                            // the machine profile (.reg text)
    std::filesystem::path tavdebug;                           // the installed debugger "TAVDebug.bat" starts
    std::vector<std::filesystem::path> trusted_certificates;  // copied into the trust store
    std::filesystem::path resources;  // language files and help pages for "Resource"; empty: none
};

// Prepares `machine`: the product's folders (owned by root when run as root, writable by the owner only),
// the product key, the machine profile's keys and the values it names that are still absent, the trust
// store's certificates, the language files and help pages (*.dat, *.htm) of `resources` in the product's
// "Resource" folder, and "TAVDebug.bat". Everything is read before anything is written. Safe to run again.
// False with `error` naming what failed.
bool RunFirstRun(const platform::MachineRoot& machine, const FirstRunOptions& options, std::string& error);
