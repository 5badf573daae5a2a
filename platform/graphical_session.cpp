#include "platform/graphical_session.h"

#include <cerrno>

#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <string_view>
#include <vector>

#include "platform/machine_root.h"
#include "platform/user_account.h"

namespace platform {

namespace {

// A record name the login manager writes: one plain file name.
bool IsRecordName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") {
        return false;
    }
    return std::none_of(name.begin(), name.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F;
    });
}

// KEY=VALUE lines; other lines are skipped.
std::map<std::string, std::string> ReadRecord(const std::filesystem::path& path) {
    std::map<std::string, std::string> fields;
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        const std::size_t equals = line.find('=');
        if (equals != std::string::npos && equals > 0) {
            fields[line.substr(0, equals)] = line.substr(equals + 1);
        }
    }
    return fields;
}

std::optional<UserId> ParseUid(const std::string& text) {
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    const unsigned long value = std::stoul(text);
    if (value >= static_cast<unsigned long>(static_cast<UserId>(-1))) {
        return std::nullopt;
    }
    return static_cast<UserId>(value);
}

}  // namespace

std::optional<GraphicalSession> FindActiveGraphicalSession(const std::filesystem::path& folder) {
    const auto seat = ReadRecord(folder / "seats" / "seat0");
    const auto active = seat.find("ACTIVE");
    if (active == seat.end() || !IsRecordName(active->second)) {
        return std::nullopt;
    }
    auto session = ReadRecord(folder / "sessions" / active->second);
    const std::string& type = session["TYPE"];
    if ((type != "x11" && type != "wayland") || session["REMOTE"] == "1" ||
        (session.count("ACTIVE") != 0 && session["ACTIVE"] != "1")) {
        return std::nullopt;
    }
    const std::optional<UserId> uid = ParseUid(session["UID"]);
    if (!uid) {
        return std::nullopt;
    }
    const std::optional<UserAccount> account = FindUserAccount(*uid);
    if (!account) {
        return std::nullopt;
    }
    GraphicalSession result;
    result.uid = *uid;
    result.gid = account->gid;
    result.user = account->name;
    result.home = account->home;
    result.shell = account->shell;
    result.type = type;
    result.display = session["DISPLAY"];
    return result;
}

std::filesystem::path LoginRecordFolder() {
    const MachineRoot& root = CurrentMachineRoot();
    return root.IsTestRoot() ? root.Run() / "systemd" : std::filesystem::path("/run/systemd");
}

std::vector<std::string> SessionEnvironment(const GraphicalSession& session) {
    const std::string runtime = "/run/user/" + std::to_string(session.uid);
    std::vector<std::string> environment{
        "HOME=" + session.home,
        "USER=" + session.user,
        "LOGNAME=" + session.user,
        "SHELL=" + session.shell,
        "PATH=/usr/local/bin:/usr/bin:/bin",
        "XDG_RUNTIME_DIR=" + runtime,
        "XDG_SESSION_TYPE=" + session.type,
        "DBUS_SESSION_BUS_ADDRESS=unix:path=" + runtime + "/bus",
    };
    if (!session.display.empty()) {
        environment.push_back("DISPLAY=" + session.display);
    }
    if (session.type == "wayland") {
        environment.push_back("WAYLAND_DISPLAY=wayland-0");
    }
    for (const char* name : {"PATCHWELL_ROOT", "PATCHWELL_LOG", "LANG"}) {
        if (const char* value = ::secure_getenv(name)) {
            environment.push_back(std::string(name) + "=" + value);
        }
    }
    return environment;
}

int StartInUserSession(const DetachedStart& start) {
    if (CurrentUserId() != 0) {
        return StartDetached(start);
    }
    const std::optional<GraphicalSession> session = FindActiveGraphicalSession(LoginRecordFolder());
    if (!session) {
        return ESRCH;
    }
    if (session->uid == 0) {
        return EPERM;
    }
    DetachedStart as_user = start;
    as_user.environment = SessionEnvironment(*session);
    as_user.user = RunAsUser{session->uid, session->gid, session->user};
    return StartDetached(as_user);
}

}  // namespace platform
