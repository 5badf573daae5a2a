#pragma once

#include <cstdint>
#include <string>

// "Win32 Error : (<code>)<text>" with the system's text for a Win32 error code, or
// "Win32 Error : (<code>)Unknown Error" for a code without one.
std::string FormatWin32Error(std::uint32_t code);
