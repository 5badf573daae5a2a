#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process_spawn.h"

// What ExecuteCommand started.
struct StartedSetup {
    std::filesystem::path program;
    std::vector<std::string> arguments;
    std::filesystem::path working_folder;
    platform::ProcessId pid = -1;
};

// Starts the setup command `command_line` of an unpacked client-update package without waiting for it.
// The first token (Windows command-line rules) names the program inside `package_folder` ('\' or '/'
// separated; no "..", no absolute or drive path, no link leading out of the folder); the other tokens are
// its arguments. The program starts in its own folder, from an argv array, only when its signature
// verifies against the product's trust store. 1 when the process was created (`started` filled when
// given), 0 otherwise (logged).
int ExecuteCommand(const std::filesystem::path& package_folder, std::string_view command_line,
                   StartedSetup* started = nullptr);
