#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

namespace platform {

// A user's own runtime folder, as $XDG_RUNTIME_DIR names it: accepted only when it is an absolute path
// with no symbolic link in it, a folder owned by `user`, and mode 0700, so no other account can place
// or hold anything in it. `value` is the variable's text (null when unset); on refusal, `error` says
// why in one line.
std::optional<std::filesystem::path> CheckedUserRuntimeFolder(const char* value, uid_t user,
                                                              std::string& error);

}  // namespace platform
