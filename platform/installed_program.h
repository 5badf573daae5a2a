#pragma once

#include <filesystem>
#include <string_view>

namespace platform {

// The program `name` of this installation: `name` in the folder of the running program's own
// executable (the installation's bin folder). Empty when the running executable cannot be read.
std::filesystem::path InstalledProgram(std::string_view name);

}  // namespace platform
