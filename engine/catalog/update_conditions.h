#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/catalog/file_version.h"
#include "engine/catalog/machine_probe.h"
#include "engine/catalog/update_item.h"

// Reason codes of the catalog search and the conditions.
inline constexpr int kReasonNone = 0;
inline constexpr int kReasonHolds = 1;
inline constexpr int kReasonNoCommand = 100;
inline constexpr int kReasonOsType = 1000;
inline constexpr int kReasonOsVersion = 1001;
inline constexpr int kReasonNotAutoInstall = 1002;
inline constexpr int kReasonExcluded = 1003;
inline constexpr int kReasonBiosDt = 2000;
inline constexpr int kReasonBiosNp = 2001;
inline constexpr int kReasonDeviceDriver = 2002;
inline constexpr int kReasonFilePresence = 2003;
inline constexpr int kReasonFileVersion = 2004;
inline constexpr int kReasonRegKeyPresence = 2005;
inline constexpr int kReasonRegValue = 2006;
inline constexpr int kReasonFileVersionBetween = 2007;
inline constexpr int kReasonFirmwareOdd = 2008;
inline constexpr int kReasonFirmwareHdd = 2009;

// Operator codes.
inline constexpr int kOperatorNone = 0;
inline constexpr int kOperatorGreater = 1;
inline constexpr int kOperatorLess = 2;
inline constexpr int kOperatorGreaterOrEqual = 3;
inline constexpr int kOperatorLessOrEqual = 4;
inline constexpr int kOperatorEqual = 5;

// Expanded condition paths longer than this are refused.
inline constexpr size_t kMaxExpandedPathBytes = 259;

// Which program's form: the agent's also logs the FILE_VERSION_BETWEEN line.
enum class ConditionLog { kClient, kAgent };

// 1 when the item's condition (CHKKIND, CHKARG1..5) holds on the machine `probe` looks at (code 1), 0
// when it does not (code: the kind's failure code, or 0 for a missing kind or argument, an unknown kind
// and FIRMWARE_HDD).
int CheckUpdateItemKind(const UpdateItem* item, int& code, MachineProbe& probe,
                        ConditionLog log = ConditionLog::kClient);

// 1 ">", 3 ">=", 4 "<=", 5 "=", else 0; the text is compared whole.
int ParseCompareOperator(std::string_view text);
// The operator code of a condition's operator text: "<" gives 2, everything else ParseCompareOperator.
int ConditionOperator(std::string_view text);

// 1 when `machine` stands in the operator's relation to `argument`, else 0 (also for operator 0).
int CompareNumbersByOperator(uint32_t machine, int op, uint32_t argument);
// The file version against a version text split like a tokenizer: the first differing part decides; a
// fifth part, or a text that runs out before the fourth part with no difference, gives 0.
int CompareFileVersionByOperator(std::string_view argument, int op, const FileVersion& version);
// Two version texts of up to four parts (missing parts count as 0, parts after the fourth are ignored).
int CompareVersionByOperator(std::string_view machine, std::string_view argument, int op);
// 1 when the file version is greater than the text, 2 when smaller, 5 when equal, 0 as for
// CompareFileVersionByOperator's undecided texts (and for the empty text).
int CompareFileVersionToText(std::string_view text, const FileVersion& version);

// The leading decimal digits of a text as an unsigned 32-bit number (0 without digits; saturates).
uint32_t ParseVersionNumber(std::string_view text);

// Expands "%CSIDL_WINDOWS%", "%CSIDL_SYSTEM%" or "%CSIDL_PROGRAM_FILES%" at the very start of `text`
// onto the probe's folders; other texts are copied. 1 with `path` set, or 0 (`path` unchanged) when the
// result is empty or longer than kMaxExpandedPathBytes.
int ExpandPathMacros(std::string_view text, std::string& path, MachineProbe& probe);

// The text without trailing NUL, tab, line-feed and blank characters.
std::string RightTrim(std::string_view text);

// The log text of a reason code ("UNKNOWN" for codes without one), UTF-8.
const char* GetReasonText(int code);
