#pragma once

#include <functional>
#include <optional>
#include <string>

// The running processes, known by the paths of their executables (never by their short names, which the
// system cuts to 15 characters).
namespace platform {

// Calls `matches` with the executable path of each process whose path can be read, until it returns true.
// Whether one matched; nullopt when the process list cannot be read.
std::optional<bool> FindProcessExecutable(const std::function<bool(const std::string&)>& matches);

// True when the process list can be read.
bool CanListProcesses();

}  // namespace platform
