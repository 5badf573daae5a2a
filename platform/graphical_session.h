#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/detached_spawn.h"
#include "platform/user_account.h"

namespace platform {

// The active graphical session of the machine's first seat, as the login manager records it.
struct GraphicalSession {
    UserId uid = 0;
    GroupId gid = 0;
    std::string user;
    std::string home;
    std::string shell;
    std::string type;     // "x11" or "wayland"
    std::string display;  // X display, may be empty under Wayland
};

// Reads <folder>/seats/seat0 and the session it names in <folder>/sessions/. None when the seat has no
// active local session of type x11 or wayland, or its user is unknown.
std::optional<GraphicalSession> FindActiveGraphicalSession(const std::filesystem::path& folder);

// The login manager's records: Run()/"systemd" under a test root, else /run/systemd.
std::filesystem::path LoginRecordFolder();

// The clean environment of a program started in `session`: HOME, USER, LOGNAME, SHELL, PATH,
// XDG_RUNTIME_DIR, DISPLAY or WAYLAND_DISPLAY, the session bus, and PATCHWELL_ROOT / PATCHWELL_LOG / LANG
// when the caller has them.
std::vector<std::string> SessionEnvironment(const GraphicalSession& session);

// Starts a program for the desktop's user; 0 or an errno value. As root: in the active graphical
// session, as that session's user, with a clean environment; never as root there, and not at all without
// such a session (ESRCH). Otherwise: directly, with the caller's environment.
int StartInUserSession(const DetachedStart& start);

}  // namespace platform
