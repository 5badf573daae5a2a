#pragma once

#include <cstdint>
#include <string>

// Result codes of the ZIP reader. Only these are produced; GetZipResultText knows the others as well.
using ZipResult = std::uint32_t;

inline constexpr ZipResult kZipOk = 0x0;
inline constexpr ZipResult kZipCannotOpen = 0x200;
inline constexpr ZipResult kZipWriteFailed = 0x400;
inline constexpr ZipResult kZipCorrupt = 0x700;
inline constexpr ZipResult kZipReadFailed = 0x800;
inline constexpr ZipResult kZipPassword = 0x1000;
inline constexpr ZipResult kZipBadArguments = 0x10000;
inline constexpr ZipResult kZipWrongHandleKind = 0x80000;
inline constexpr ZipResult kZipFlationError = 0x5000000;

// Passed to GetZipResultText for the last result.
inline constexpr ZipResult kZipLastResult = 1;

// The text of a result code ("unknown zip result code" for one without a text); kZipLastResult gives the
// text of ZipLastResult().
std::string GetZipResultText(ZipResult code);

// The result of the last OpenZip or of the last step of UnzipAll, for the whole process.
ZipResult ZipLastResult();
void SetZipLastResult(ZipResult code);
