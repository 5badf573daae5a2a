#pragma once
// The three status lines of the pages: when the catalog was last checked, when updates were last
// installed, and the automatic-update mode. Each call reads the product key afresh; a missing key or
// value never fails, it gives the fallback text.

#include <cstdint>
#include <string>

#include "ui/text/message_contents.h"

// "Last Inquiry" as local "YYYY-MM-DD hh:mm", or the "not yet" text when the key or the value cannot be
// read or the value is 0.
std::u16string FormatLastCheckTime(const MessageContents& texts);
// The same for "Last Update".
std::u16string FormatLastUpdateTime(const MessageContents& texts);
// The text of the "Live Option" code: empty for an unknown code or a missing key, one blank for a value
// that cannot be read.
std::u16string FormatAutoUpdateMode(const MessageContents& texts);

// A time stamp (seconds since 1970-01-01 00:00 UTC, read as unsigned) in local time as
// "YYYY-MM-DD hh:mm".
std::u16string FormatLocalTimeStamp(uint32_t seconds);

struct StatusLines {
    std::u16string last_check;
    std::u16string last_update;
    std::u16string update_mode;
};
StatusLines ReadStatusLines(const MessageContents& texts);
