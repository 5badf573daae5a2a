#include "platform/desktop_user.h"

#include <pwd.h>
#include <sys/stat.h>

#include <charconv>
#include <cstring>

namespace platform {

namespace {

constexpr const char* kPassedOn[] = {"LANG", "DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY"};

std::optional<uid_t> ParseUid(const char* text) {
    if (text == nullptr || *text == '\0') {
        return std::nullopt;
    }
    unsigned long value = 0;
    const char* end = text + std::strlen(text);
    const auto [stop, error] = std::from_chars(text, end, value);
    if (error != std::errc() || stop != end || value == 0 || value > 0xfffffffeul) {
        return std::nullopt;
    }
    return static_cast<uid_t>(value);
}

}  // namespace

std::optional<DesktopUser> PkexecDesktopUser(const EnvironmentReader& read, const std::string& runtime_base) {
    const std::optional<uid_t> uid = ParseUid(read("PKEXEC_UID"));
    if (!uid) {
        return std::nullopt;
    }
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (getpwuid_r(*uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
        return std::nullopt;
    }
    DesktopUser user;
    user.account = RunAsUser{found->pw_uid, found->pw_gid, found->pw_name};
    user.home = found->pw_dir;
    user.environment = {"HOME=" + user.home, "USER=" + user.account.name, "LOGNAME=" + user.account.name,
                        "PATH=/usr/local/bin:/usr/bin:/bin"};
    for (const char* name : kPassedOn) {
        if (const char* value = read(name); value != nullptr) {
            user.environment.push_back(std::string(name) + "=" + value);
        }
    }
    const std::string runtime = runtime_base + "/" + std::to_string(*uid);
    struct stat status {};
    if (::lstat(runtime.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == *uid) {
        user.environment.push_back("XDG_RUNTIME_DIR=" + runtime);
        user.environment.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + runtime + "/bus");
    }
    return user;
}

DetachedStart AsDesktopUser(const DetachedStart& start, const DesktopUser& user) {
    DetachedStart as_user = start;
    as_user.user = user.account;
    as_user.environment = user.environment;
    return as_user;
}

}  // namespace platform
