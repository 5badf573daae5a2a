#pragma once
// What the main window's buttons start on a Linux desktop: the maker's home page and the OS vendor's
// update site in the user's browser, the desktop's software updater, and the help viewer. Each is a
// product setting with a default; each starts as the desktop user, never as root, never through a shell.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "client/pages/page_behaviour_key_filter.h"

namespace client {

// REG_SZ values under the product key.
inline constexpr char kHomePageUrlValue[] = "Home Page URL";
inline constexpr char kOsUpdateUrlValue[] = "OS Update URL";
inline constexpr char kOsUpdateProgramValue[] = "OS Update Program";

inline constexpr char kDefaultHomePageUrl[] = "https://www.norvane.example/";
inline constexpr char kDefaultOsUpdateUrl[] = "https://www.debian.org/security/";
// The desktops' software updaters, tried in this order.
inline constexpr const char* kSoftwareUpdaters[] = {"gnome-software", "update-manager", "plasma-discover"};
// Where programs are looked for: a fixed list, since the client's own PATH is root's.
inline constexpr char kProgramSearchPath[] = "/usr/local/bin:/usr/bin:/bin";

// The REG_SZ `name` under the product key, or `fallback` when it is absent or empty.
std::string ProductSettingText(const char* name, std::string_view fallback);

// The first executable regular file `name` in the folders of `search_path` (':'-separated); empty when
// none.
std::filesystem::path FindProgram(std::string_view name, std::string_view search_path = kProgramSearchPath);

// An http or https URL of printable ASCII without blanks.
bool IsOpenableUrl(std::string_view url);

// Starts a program as the desktop user: directly when this process is not root; as the user pkexec
// names when it is; else in the active graphical session as its user. Never as root.
ProgramStarter DesktopUserStarter();

class DesktopLauncher {
public:
    DesktopLauncher(ProgramStarter starter, std::string search_path = kProgramSearchPath);

    // `url` in the desktop's browser through xdg-open; false when refused or not started.
    bool OpenUrl(const std::string& url) const;
    // The program by its absolute path, no arguments, in its own folder.
    bool StartProgram(const std::filesystem::path& program, std::vector<std::string> arguments = {}) const;
    bool OpenHomePage() const;
    // The configured or first installed software updater; the OS vendor's update site when none is.
    bool OpenOsUpdate() const;

private:
    ProgramStarter starter_;
    std::string search_path_;
};

}  // namespace client
