/*
 * Finds and starts desktop programs without a shell. OpenHomePage and OpenOsUpdate read their
 * product settings and end in OpenUrl or StartProgram; OpenUrl checks the address and goes through
 * StartProgram too. The actual start is left to the ProgramStarter given to the constructor, and
 * DesktopUserStarter supplies the one that picks the user.
 */
#include "client/app/desktop_launch.h"

#include <cstdlib>
#include <system_error>

#include "engine/common/debug_log.h"
#include "engine/common/text_conversion.h"
#include "engine/settings/registry.h"
#include "platform/desktop_user.h"
#include "platform/graphical_session.h"
#include "platform/user_account.h"

namespace client {

namespace {

constexpr size_t kSettingCapacityUnits = 2048;

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (size_t i = 0; i < prefix.size(); ++i) {
        const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
        if (c != prefix[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string ProductSettingText(const char* name, std::string_view fallback) {
    CRegistry registry;
    std::u16string value;
    if (registry.Open(kProductKeyPath) && registry.ReadString(name, value, kSettingCapacityUnits)) {
        // Trailing NULs are dropped before the empty test, so a value made only of terminators
        // also gives the fallback.
        while (!value.empty() && value.back() == u'\0') {
            value.pop_back();
        }
        if (!value.empty()) {
            return WideToAnsi(value);
        }
    }
    return std::string(fallback);
}

std::filesystem::path FindProgram(std::string_view name, std::string_view search_path) {
    if (name.empty() || name.find('/') != std::string_view::npos) {
        return {};
    }
    size_t start = 0;
    // For "/usr/bin:/bin" the passes cover 0 to 8 and 9 to 13; start then becomes 14, past the
    // size of 13, and the loop ends.
    while (start <= search_path.size()) {
        const size_t end = std::min(search_path.find(':', start), search_path.size());
        const std::filesystem::path folder(search_path.substr(start, end - start));
        // Empty and relative entries are skipped, so the result never depends on the working
        // directory.
        if (folder.is_absolute()) {
            const std::filesystem::path candidate = folder / name;
            namespace fs = std::filesystem;
            std::error_code error;
            const fs::file_status status = fs::status(candidate, error);
            constexpr fs::perms kAnyExecute =
                fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
            if (!error && fs::is_regular_file(status) &&
                (status.permissions() & kAnyExecute) != fs::perms::none) {
                return candidate;
            }
        }
        start = end + 1;
    }
    return {};
}

bool IsOpenableUrl(std::string_view url) {
    if (!StartsWithIgnoringCase(url, "http://") && !StartsWithIgnoringCase(url, "https://")) {
        return false;
    }
    for (const char c : url) {
        // Bytes above 127 fail either way: they are negative where char is signed and above '~'
        // where it is not.
        if (c <= ' ' || c > '~') {
            return false;
        }
    }
    return true;
}

ProgramStarter DesktopUserStarter() {
    return [](const platform::DetachedStart& start) {
        // Only a root process has to change user; any other starts the program as itself.
        if (platform::CurrentUserId() != 0) {
            return platform::StartDetached(start);
        }
        const std::optional<platform::DesktopUser> user =
            platform::PkexecDesktopUser([](const char* name) { return secure_getenv(name); });
        if (user) {
            return platform::StartDetached(platform::AsDesktopUser(start, *user));
        }
        return platform::StartInUserSession(start);
    };
}

DesktopLauncher::DesktopLauncher(ProgramStarter starter, std::string search_path)
    : starter_(std::move(starter)), search_path_(std::move(search_path)) {}

bool DesktopLauncher::StartProgram(const std::filesystem::path& program,
                                   std::vector<std::string> arguments) const {
    if (!program.is_absolute()) {
        return false;
    }
    platform::DetachedStart start;
    start.program = program;
    start.arguments = std::move(arguments);
    start.working_folder = program.parent_path();
    // The starter returns 0 for success and an errno value for failure.
    const int error = starter_(start);
    if (error != 0) {
        DebugLog("[DesktopLauncher] %s not started: errno %d", program.c_str(), error);
    }
    return error == 0;
}

bool DesktopLauncher::OpenUrl(const std::string& url) const {
    if (!IsOpenableUrl(url)) {
        DebugLog("[DesktopLauncher] URL refused: %zu bytes", url.size());
        return false;
    }
    const std::filesystem::path opener = FindProgram("xdg-open", search_path_);
    if (opener.empty()) {
        DebugLog("%s", "[DesktopLauncher] xdg-open is not installed");
        return false;
    }
    // The URL travels as one argument of its own, and the check above ensures it starts with http,
    // so it cannot be read as an option.
    return StartProgram(opener, {url});
}

bool DesktopLauncher::OpenHomePage() const {
    return OpenUrl(ProductSettingText(kHomePageUrlValue, kDefaultHomePageUrl));
}

bool DesktopLauncher::OpenOsUpdate() const {
    const std::string configured = ProductSettingText(kOsUpdateProgramValue, "");
    if (!configured.empty()) {
        // A value starting with '/' is used as it stands; any other is looked up as a bare name.
        const std::filesystem::path program = configured.front() == '/'
                                                  ? std::filesystem::path(configured)
                                                  : FindProgram(configured, search_path_);
        // A configured name that is not found goes straight to the update site, without trying the
        // built-in updaters. A program that is found decides the result: if it fails to start,
        // false is returned and no site is opened.
        if (!program.empty()) {
            return StartProgram(program);
        }
    } else {
        for (const char* updater : kSoftwareUpdaters) {
            if (const std::filesystem::path program = FindProgram(updater, search_path_); !program.empty()) {
                return StartProgram(program);
            }
        }
    }
    return OpenUrl(ProductSettingText(kOsUpdateUrlValue, kDefaultOsUpdateUrl));
}

}  // namespace client
