#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/machine_root.h"

// The instance locks of the product's programs, in the current machine's runtime folder. The client's
// lock also stands for "a program works on the product folder": the harness holds it while it changes
// the folder, and the agent counts it as the client running.
std::filesystem::path AgentLockFile();
std::filesystem::path ClientLockFile();

// The help viewer runs as the desktop user, who may not write the product's runtime folder. As root, or
// on a test machine, its lock is "TAVHelp.lock" in that folder; otherwise "norvane/TAVHelp.lock" in the
// user's own runtime folder, which must pass CheckedUserRuntimeFolder. Nullopt, with the reason in
// `error`, when the user's folder is refused.
std::optional<std::filesystem::path> HelpViewerLockFile(std::string& error);
std::optional<std::filesystem::path> HelpViewerLockFileFor(const platform::MachineRoot& root, uid_t user,
                                                           const char* user_runtime_folder,
                                                           std::string& error);
