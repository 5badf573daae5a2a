#pragma once
// The desktop user behind a program that pkexec started as root, and how a program is started as that
// user: its own account, groups and a clean environment that reaches its display and session bus.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/detached_spawn.h"

namespace platform {

struct DesktopUser {
    RunAsUser account;
    std::string home;
    std::vector<std::string> environment;  // "NAME=value"
};

// Reads a variable of this process; null when unset.
using EnvironmentReader = std::function<const char*(const char* name)>;

// The user named by PKEXEC_UID (a decimal uid other than 0 with an account), with the environment of
// a program in that user's desktop: HOME, USER, LOGNAME, a fixed PATH, LANG, DISPLAY, XAUTHORITY and
// WAYLAND_DISPLAY as this process has them, XDG_RUNTIME_DIR and the session bus of that user's runtime
// folder under `runtime_base` ("/run/user" in production) when the folder exists. None otherwise.
std::optional<DesktopUser> PkexecDesktopUser(const EnvironmentReader& read,
                                             const std::string& runtime_base = "/run/user");

// `start` run as `user` in its environment.
DetachedStart AsDesktopUser(const DetachedStart& start, const DesktopUser& user);

}  // namespace platform
