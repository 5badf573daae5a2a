#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// The user a program is started as.
struct RunAsUser {
    uid_t uid = 0;
    gid_t gid = 0;
    std::string name;  // for the supplementary groups
};

struct DetachedStart {
    // Absolute path; no PATH search, no shell.
    std::filesystem::path program;
    // argv[1] onwards; argv[0] is the program's path.
    std::vector<std::string> arguments;
    std::filesystem::path working_folder;
    // "NAME=value" entries; unset: the caller's environment.
    std::optional<std::vector<std::string>> environment;
    // Unset: the caller's user.
    std::optional<RunAsUser> user;
};

// Starts a program that outlives the caller and is never its child (double fork, own session): standard
// input from /dev/null, descriptors other than 0-2 closed, signal mask emptied and dispositions reset,
// then the user's groups, group and user. 0 once the program was executed, else the errno value of the
// step that failed.
int StartDetached(const DetachedStart& start);

}  // namespace platform
