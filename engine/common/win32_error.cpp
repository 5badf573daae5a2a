/*
 * Turns a Win32 error code into one line of text from a fixed table, without asking the operating
 * system, so the wording is the same on any machine and in any language. FormatWin32Error finds
 * the row by binary search, which relies on the table being sorted by code; a compile-time check
 * guards that order.
 */
#include "engine/common/win32_error.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace {

// One table row. `text` is a view that owns nothing, so it must point at a string literal or other
// storage that lives as long as the table.
struct ErrorText {
    std::uint32_t code;
    std::string_view text;
};

// The codes this system meets, sorted by code.
constexpr std::array kErrorTexts{
    ErrorText{0, "The operation succeeded."},
    ErrorText{1, "The function is not valid."},
    ErrorText{2, "The file was not found."},
    ErrorText{3, "The path was not found."},
    ErrorText{4, "Too many files are open."},
    ErrorText{5, "Access is denied."},
    ErrorText{6, "The handle is not valid."},
    ErrorText{8, "Not enough memory is available for this command."},
    ErrorText{13, "The data is not valid."},
    ErrorText{14, "Not enough memory is available to complete this operation."},
    ErrorText{18, "There are no more files."},
    ErrorText{21, "The device is not ready."},
    ErrorText{32, "The file is in use by another process."},
    ErrorText{33, "A part of the file is locked by another process."},
    ErrorText{38, "The end of the file was reached."},
    ErrorText{39, "The disk is full."},
    ErrorText{50, "The request is not supported."},
    ErrorText{80, "The file exists."},
    ErrorText{87, "A parameter is not valid."},
    ErrorText{109, "The pipe has been ended."},
    ErrorText{110, "The device or file could not be opened."},
    ErrorText{112, "There is not enough space on the disk."},
    ErrorText{122, "The data area passed to a system call is too small."},
    ErrorText{123, "The file name, folder name or volume label syntax is not valid."},
    ErrorText{145, "The folder is not empty."},
    ErrorText{161, "The path is not valid."},
    ErrorText{170, "The resource is in use."},
    ErrorText{183, "The file already exists."},
    ErrorText{206, "The file name or extension is too long."},
    ErrorText{234, "More data is available."},
    ErrorText{258, "The wait operation timed out."},
    ErrorText{259, "No more data is available."},
    ErrorText{267, "The folder name is not valid."},
    ErrorText{995, "The I/O operation was aborted."},
    ErrorText{997, "An overlapped I/O operation is in progress."},
    ErrorText{1015, "The registry database is corrupt."},
    ErrorText{1016, "The registry database could not be read or written."},
    ErrorText{1018, "The registry key has been deleted."},
    ErrorText{1060, "The service does not exist."},
    ErrorText{1223, "The operation was cancelled by the user."},
    ErrorText{1314, "A required privilege is not held by the client."},
    ErrorText{1460, "The operation returned because the time-out period expired."},
};

}  // namespace

std::string FormatWin32Error(std::uint32_t code) {
    // A row added out of order stops the build here instead of making the search miss codes. Two
    // rows with the same code would pass, and the search would then find the first of them.
    static_assert(std::is_sorted(kErrorTexts.begin(), kErrorTexts.end(),
                                 [](const ErrorText& a, const ErrorText& b) { return a.code < b.code; }));
    // Gives the first row whose code is not below `code`, which need not be a match: 7 lands on
    // the row for 8, and 2000 on the end.
    const auto found =
        std::lower_bound(kErrorTexts.begin(), kErrorTexts.end(), code,
                         [](const ErrorText& entry, std::uint32_t value) { return entry.code < value; });
    // The end test must come first, as the end iterator may not be dereferenced. Code 5 gives
    // "Access is denied."; 7 gives "Unknown Error".
    const std::string_view text =
        found != kErrorTexts.end() && found->code == code ? found->text : std::string_view("Unknown Error");
    // The code is printed as signed, so 0x80070005 appears as -2147024891.
    std::string result = "Win32 Error : (" + std::to_string(static_cast<int>(code)) + ")";
    result.append(text);
    return result;
}
