/*
 * Checks the text made for Win32 error codes: the known ones carry their message, others a common
 * unknown form.
 */
#include "engine/common/win32_error.h"

#include <gtest/gtest.h>

namespace {

TEST(Win32ErrorTest, KnownCodesCarryTheirTextAndOthersTheUnknownForm) {
    // The code is printed as a signed number, so 0xFFFFFFFF appears as -1.
    const struct {
        std::uint32_t code;
        const char* text;
    } cases[] = {
        {0, "Win32 Error : (0)The operation succeeded."},
        {2, "Win32 Error : (2)The file was not found."},
        {5, "Win32 Error : (5)Access is denied."},
        {1460, "Win32 Error : (1460)The operation returned because the time-out period expired."},
        {7, "Win32 Error : (7)Unknown Error"},
        {12002, "Win32 Error : (12002)Unknown Error"},
        {0xFFFFFFFFu, "Win32 Error : (-1)Unknown Error"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatWin32Error(c.code), c.text) << c.code;
    }
}

}  // namespace
