#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// One top-level window of the desktop, as an automation backend sees it.
class AutomationWindow {
public:
    virtual ~AutomationWindow() = default;

    virtual bool IsVisible() const = 0;
    // The window's title (UTF-8); none when it cannot be read.
    virtual std::optional<std::string> Title() const = 0;
    // Looks for a control of this window whose name equals `caption` exactly and presses it. False when
    // the window holds no such control; true when one was found, whether or not the press got through.
    virtual bool PressChild(std::string_view caption) = 0;
};

// The desktop's top-level windows, reached through an accessibility interface.
class Automation {
public:
    virtual ~Automation() = default;

    // Every top-level window, front to back.
    virtual std::vector<std::unique_ptr<AutomationWindow>> TopLevelWindows() = 0;
};

// A desktop without windows: nothing is ever found or pressed.
class NullAutomation final : public Automation {
public:
    std::vector<std::unique_ptr<AutomationWindow>> TopLevelWindows() override { return {}; }
};

// The accessibility desktop of the user's session when this build has a backend for it and the session
// offers one; otherwise a desktop without windows. The backend is a module of its own (it brings the
// desktop libraries), loaded at the first look for windows, so a program that never presses a button
// never loads it.
std::unique_ptr<Automation> OpenDesktopAutomation();

// The backend module's file name and its entry point.
inline constexpr char kAutomationBackendModule[] = "libpatchwell-automation-atspi.so";
inline constexpr char kAutomationBackendEntry[] = "PatchwellOpenAutomationBackend";

}  // namespace platform
