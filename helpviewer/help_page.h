#pragma once
// Where the help window stands and which page it shows; no widgets.

#include <QRect>

#include <filesystem>
#include <string_view>

// The help window's width and height in pixels.
inline constexpr int kHelpWindowWidth = 365;
inline constexpr int kHelpWindowHeight = 450;

// The help page for `language` (an upper-case name of the language table, or empty when the language
// has none) in `resource_folder`: "help_<lower-case name>.htm" when that file exists, else
// "help_english.htm", which is not tested.
std::filesystem::path ChooseHelpPage(const std::filesystem::path& resource_folder, std::string_view language);

// The help window on `screen`: at the screen's right edge and top, 365×450.
QRect HelpWindowGeometry(const QRect& screen);
