#pragma once

#include <string>
#include <string_view>

namespace platform {

// A text from the service, a catalog or a document as a terminal may show it: every control character
// (C0, DEL, and C1 as UTF-8) shown as '?', so the text can neither drive the terminal (escape sequences,
// title changes, bells) nor break its line.
std::string ShownText(std::string_view text);

// The same for a record of whole lines: tabs, line feeds and CR LF pairs stay.
std::string ShownLines(std::string_view text);

}  // namespace platform
