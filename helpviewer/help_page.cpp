/*
 * Picks the help page by language and computes the window's rectangle from the screen's.
 */
#include "helpviewer/help_page.h"

#include <string>
#include <system_error>

#include "ui/text/language_file.h"

std::filesystem::path ChooseHelpPage(const std::filesystem::path& resource_folder,
                                     std::string_view language) {
    const std::filesystem::path own = resource_folder / ("help_" + LowerCaseLanguageName(language) + ".htm");
    // With an error code, a failed check leads to the English page instead of an exception.
    std::error_code error;
    if (std::filesystem::exists(own, error)) {
        return own;
    }
    return resource_folder / "help_english.htm";
}

QRect HelpWindowGeometry(const QRect& screen) {
    // A screen 1920 pixels wide starting at 0 gives a left edge of 1920 - 365 = 1555.
    return QRect(screen.x() + screen.width() - kHelpWindowWidth, screen.y(), kHelpWindowWidth,
                 kHelpWindowHeight);
}
