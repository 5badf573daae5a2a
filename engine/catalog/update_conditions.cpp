/*
 * Decides whether an update item's condition holds on this machine. CheckUpdateItemKind looks up
 * the item's kind, makes sure the needed arguments are there and hands them to one Check function,
 * which asks the MachineProbe for the facts and compares them. The comparisons reduce both sides
 * to a Relation, with the machine's value on the left, and RelationFits tests that against the
 * operator. Results travel as 1 or 0 plus a reason code, which GetReasonText turns into a message.
 * Nothing is kept between calls; the machine is read anew through the probe each time.
 */
#include "engine/catalog/update_conditions.h"

#include <array>
#include <limits>
#include <vector>

#include "engine/common/debug_log.h"
#include "engine/common/text_conversion.h"

namespace {

// How the left value, taken from the machine, stands to the right one, taken from the condition.
// kUndecided means that a version text could not settle the matter, and it fits no operator.
enum class Relation { kUndecided, kGreater, kSmaller, kEqual };

// An operator without a case here gives 0 for every relation, so a condition with an unknown
// operator text fails and does not pass by accident.
int RelationFits(Relation relation, int op) {
    switch (op) {
        case kOperatorGreater:
            return relation == Relation::kGreater ? 1 : 0;
        case kOperatorLess:
            return relation == Relation::kSmaller ? 1 : 0;
        case kOperatorGreaterOrEqual:
            return relation == Relation::kGreater || relation == Relation::kEqual ? 1 : 0;
        case kOperatorLessOrEqual:
            return relation == Relation::kSmaller || relation == Relation::kEqual ? 1 : 0;
        case kOperatorEqual:
            return relation == Relation::kEqual ? 1 : 0;
        default:
            return 0;
    }
}

Relation Compare(uint32_t left, uint32_t right) {
    if (left > right) {
        return Relation::kGreater;
    }
    return left < right ? Relation::kSmaller : Relation::kEqual;
}

// The parts of a version text between dots; empty parts are skipped, as a tokenizer does.
std::vector<std::string_view> VersionParts(std::string_view text) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    // `start` may equal the size after a trailing dot: for "1." the last round finds no further
    // dot, adds nothing and leaves the loop. "10..2" gives the parts "10" and "2".
    while (start <= text.size()) {
        const size_t dot = text.find('.', start);
        const size_t end = dot == std::string_view::npos ? text.size() : dot;
        if (end > start) {
            parts.push_back(text.substr(start, end - start));
        }
        if (dot == std::string_view::npos) {
            break;
        }
        start = dot + 1;
    }
    return parts;
}

// The relation of a file version to a version text; undecided when the text has more than four parts
// (the first four equal) or runs out before the fourth without a difference.
Relation FileVersionRelation(std::string_view text, const FileVersion& version) {
    const std::array<uint32_t, 4> file = {version.major, version.minor, version.build, version.revision};
    const std::vector<std::string_view> parts = VersionParts(text);
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i >= file.size()) {
            return Relation::kUndecided;
        }
        const Relation relation = Compare(file[i], ParseVersionNumber(parts[i]));
        if (relation != Relation::kEqual) {
            return relation;
        }
    }
    return parts.size() == file.size() ? Relation::kEqual : Relation::kUndecided;
}

// Missing parts count as 0 and those after the fourth are dropped: "1.2" becomes 1, 2, 0, 0. Since
// empty parts are skipped, "1..3" becomes 1, 3, 0, 0.
std::array<uint32_t, 4> FourParts(std::string_view text) {
    std::array<uint32_t, 4> numbers{};
    const std::vector<std::string_view> parts = VersionParts(text);
    for (size_t i = 0; i < parts.size() && i < numbers.size(); ++i) {
        numbers[i] = ParseVersionNumber(parts[i]);
    }
    return numbers;
}

// A character of a zero-filled reader buffer: NUL past the end of the text.
unsigned char CharAt(std::string_view text, size_t index) {
    return index < text.size() ? static_cast<unsigned char>(text[index]) : 0;
}

bool Usable(const std::string& text) {
    return !text.empty();
}

// Pass and Fail set the reason code and the result together, so that the two cannot disagree; the
// Check functions end through one of them.
int Pass(int& code) {
    code = kReasonHolds;
    return 1;
}

int Fail(int& code, int failure) {
    code = failure;
    return 0;
}

// Holds references into the item's own strings, so it must not outlive the item or a change to its
// chkargs.
struct ConditionArguments {
    const std::string& arg1;
    const std::string& arg2;
    const std::string& arg3;
    const std::string& arg4;
    const std::string& arg5;
};

int CheckBiosDt(const ConditionArguments& a, int& code, MachineProbe& probe) {
    std::string bios;
    if (probe.ReadBiosVersion(bios) != 1) {
        return Fail(code, kReasonBiosDt);
    }
    DebugTrace("[CHECK][BIOS_DT] ARG1(%s) BiosVersion(%s) Operator(%s)", a.arg1.c_str(), bios.c_str(),
               a.arg2.c_str());
    // Characters 1, 2 and 4 must match; the third is the one compared.
    if (CharAt(bios, 0) != CharAt(a.arg1, 0) || CharAt(bios, 1) != CharAt(a.arg1, 1) ||
        CharAt(bios, 3) != CharAt(a.arg1, 3)) {
        return Fail(code, kReasonBiosDt);
    }
    // Compares character codes, not numbers. With ARG1 "ABCD" and ">", a BIOS "ABED" holds because
    // 'E' is above 'C', and "ABCD" itself does not.
    if (CompareNumbersByOperator(CharAt(bios, 2), ConditionOperator(a.arg2), CharAt(a.arg1, 2)) == 1) {
        return Pass(code);
    }
    return Fail(code, kReasonBiosDt);
}

int CheckBiosNp(const ConditionArguments& a, int& code, MachineProbe& probe) {
    std::string bios;
    std::string part_code;
    // The part code is asked for only after the version was read; either failure ends the check
    // with the same reason.
    if (probe.ReadBiosVersion(bios) != 1 || probe.ReadBiosPartCode(part_code) != 1) {
        return Fail(code, kReasonBiosNp);
    }
    DebugTrace("[CHECK][BIOS_NP] ARG1(%s) ARG2(%s) BiosVersion(%s) BiosPartNumber(%s) Operator(%s)",
               a.arg1.c_str(), a.arg2.c_str(), bios.c_str(), part_code.c_str(), a.arg3.c_str());
    // The fourth character and what follows it must match; the first two are compared in order.
    if (CharAt(bios, 3) != CharAt(a.arg1, 3) || CharAt(bios, 4) != CharAt(a.arg1, 4)) {
        return Fail(code, kReasonBiosNp);
    }
    const int op = ConditionOperator(a.arg3);
    // The second character counts only when the first ones are equal. With ">" and ARG1 starting
    // "12", a BIOS starting "21" holds on its first character and one starting "13" on its second.
    const bool version_holds = CompareNumbersByOperator(CharAt(bios, 0), op, CharAt(a.arg1, 0)) == 1 ||
                               (CharAt(bios, 0) == CharAt(a.arg1, 0) &&
                                CompareNumbersByOperator(CharAt(bios, 1), op, CharAt(a.arg1, 1)) == 1);
    if (version_holds && a.arg2 == part_code) {
        return Pass(code);
    }
    return Fail(code, kReasonBiosNp);
}

int CheckDeviceDriver(const ConditionArguments& a, int& code, MachineProbe& probe) {
    DebugTrace("[CheckUpdateItemKind] CHKARG1-(%s) CHKARG2-(%s) CHKARG3-(%s)", a.arg1.c_str(), a.arg2.c_str(),
               a.arg3.c_str());
    const std::u16string hardware_id = AnsiToWide(a.arg2);
    DebugTrace("[CheckUpdateItemKind] pHardwareId-(%s)", WideToAnsi(hardware_id).c_str());
    std::u16string wide_version;
    if (probe.GetDriverVersion(hardware_id, wide_version) != 1 || wide_version.empty()) {
        return Fail(code, kReasonDeviceDriver);
    }
    const std::string version = WideToAnsi(wide_version);
    DebugTrace("[CHECK][DEVICE_DRIVER] ARG1(%s) DriverVersion(%s) Operator(%s)", a.arg1.c_str(),
               version.c_str(), a.arg3.c_str());
    if (CompareVersionByOperator(version, a.arg1, ConditionOperator(a.arg3)) == 1) {
        return Pass(code);
    }
    return Fail(code, kReasonDeviceDriver);
}

// "When is" / "When is not" against whether the thing is there.
int CheckPresence(const std::string& rule, bool present, int& code, int failure) {
    // The rule text must match exactly, case and spaces included; any other wording fails whether
    // the thing is there or not.
    if ((rule == "When is" && present) || (rule == "When is not" && !present)) {
        return Pass(code);
    }
    return Fail(code, failure);
}

int CheckFilePresence(const ConditionArguments& a, int& code, MachineProbe& probe) {
    std::string path;
    // The result is kept until after the trace, which thus also shows failed expansions; `path` is
    // then still empty, as ExpandPathMacros writes it only on success.
    const bool expanded = ExpandPathMacros(a.arg1, path, probe) == 1;
    DebugTrace("[CHECK][FILE_PRESENCE] ARG1(%s) ARG2(%s)", path.c_str(), a.arg2.c_str());
    if (!expanded) {
        return Fail(code, kReasonFilePresence);
    }
    return CheckPresence(a.arg2, probe.PathExists(path), code, kReasonFilePresence);
}

int CheckFileVersion(const ConditionArguments& a, int& code, MachineProbe& probe) {
    std::string path;
    FileVersion version;
    // A path that cannot be expanded and a file whose version cannot be read fail alike, whatever
    // the operator; a missing file is not taken for version 0.
    if (ExpandPathMacros(a.arg1, path, probe) != 1 || probe.GetFileVersion(path, version) != 1) {
        return Fail(code, kReasonFileVersion);
    }
    DebugTrace("[CHECK][FILE_VERSION] ARG2(%s) FileVersion(%u.%u.%u.%u) Operator(%s)", a.arg2.c_str(),
               version.major, version.minor, version.build, version.revision, a.arg3.c_str());
    if (CompareFileVersionByOperator(a.arg2, ConditionOperator(a.arg3), version) == 1) {
        return Pass(code);
    }
    return Fail(code, kReasonFileVersion);
}

int CheckRegKeyPresence(const ConditionArguments& a, int& code, MachineProbe& probe) {
    const bool present = probe.RegistryKeyExists(a.arg1);
    DebugTrace("[CHECK][REG_KEY_PRESENCE] ARG1(%s) ARG2(%s)", a.arg1.c_str(), a.arg2.c_str());
    return CheckPresence(a.arg2, present, code, kReasonRegKeyPresence);
}

int CheckRegValue(const ConditionArguments& a, int& code, MachineProbe& probe) {
    // A missing key fails before the value type in ARG3 is looked at, so the reason is
    // kReasonRegValue even when that type is unknown.
    if (!probe.RegistryKeyExists(a.arg1)) {
        return Fail(code, kReasonRegValue);
    }
    const int op = ConditionOperator(a.arg5);
    if (a.arg3 == "REG_SZ") {
        std::u16string value;
        // The string is compared as a version of up to four numbers, not as text: "1.2" equals
        // "1.2.0", and a value without leading digits counts as 0.
        if (probe.ReadRegistryString(a.arg1, a.arg2, value) == 1 &&
            CompareVersionByOperator(WideToAnsi(value), a.arg4, op) == 1) {
            return Pass(code);
        }
        return Fail(code, kReasonRegValue);
    }
    if (a.arg3 == "DWORD") {
        uint32_t value = 0;
        // ARG4 is read as a decimal number; a hexadecimal spelling such as "0x10" stops at the 'x'
        // and counts as 0.
        if (probe.ReadRegistryDword(a.arg1, a.arg2, value) == 1 &&
            CompareNumbersByOperator(value, op, ParseVersionNumber(a.arg4)) == 1) {
            return Pass(code);
        }
        return Fail(code, kReasonRegValue);
    }
    // A value type other than the two above cannot be judged, so the code says kReasonNone and not
    // that the comparison failed.
    return Fail(code, kReasonNone);
}

int CheckFileVersionBetween(const ConditionArguments& a, int& code, MachineProbe& probe, ConditionLog log) {
    std::string path;
    FileVersion version;
    if (ExpandPathMacros(a.arg1, path, probe) != 1 || probe.GetFileVersion(path, version) != 1) {
        return Fail(code, kReasonFileVersionBetween);
    }
    if (log == ConditionLog::kAgent) {
        DebugTrace("[CHECK][FILE_VERSION_BETWEEN] ARG2(%s) ARG3(%s) FileVersion(%u.%u.%u.%u)", a.arg2.c_str(),
                   a.arg3.c_str(), version.major, version.minor, version.build, version.revision);
    }
    if (CompareFileVersionToText(a.arg2, version) == 1 && CompareFileVersionToText(a.arg3, version) == 2) {
        return Pass(code);
    }
    return Fail(code, kReasonFileVersionBetween);
}

int CheckFirmwareOdd(const ConditionArguments& a, int& code, MachineProbe& probe) {
    std::vector<OpticalDriveRecord> drives;
    // The result is not looked at: when no drive is listed the loop does not run and the check
    // fails.
    probe.ListOpticalDrives(drives);
    const int op = ConditionOperator(a.arg4);
    for (const OpticalDriveRecord& drive : drives) {
        // Trailing blanks and NULs are cut because vendor and product must equal the arguments
        // exactly; padding would prevent a match.
        const std::string vendor = RightTrim(drive.vendor);
        const std::string product = RightTrim(drive.product);
        const std::string revision = RightTrim(drive.revision);
        DebugLog(
            "[CHECK][FIRMWARE_ODD] ARG1(%s) ARG2(%s) ARG3(%s) VendorID(%s) ProductID(%s) ProductRev(%s) "
            "Operator(%s)",
            a.arg1.c_str(), a.arg2.c_str(), a.arg3.c_str(), vendor.c_str(), product.c_str(), revision.c_str(),
            a.arg4.c_str());
        // One matching drive is enough. A drive with the right names but an unfitting revision
        // does not end the search, so a second drive of the same model can still pass.
        if (vendor == a.arg1 && product == a.arg2 && CompareVersionByOperator(revision, a.arg3, op) == 1) {
            return Pass(code);
        }
    }
    return Fail(code, kReasonFirmwareOdd);
}

// The number of leading arguments a kind needs.
struct ConditionKind {
    std::string_view name;
    size_t required;
};

// A new kind needs both a row here and a branch in CheckUpdateItemKind: without the row it is
// turned away as unknown, without the branch it falls through to the final 0.
constexpr std::array kKinds = {
    ConditionKind{"BIOS_DT", 2},       ConditionKind{"BIOS_NP", 3},
    ConditionKind{"DEVICE_DRIVER", 3}, ConditionKind{"FILE_PRESENCE", 2},
    ConditionKind{"FILE_VERSION", 3},  ConditionKind{"REG_KEY_PRESENCE", 2},
    ConditionKind{"REG_VALUE", 5},     ConditionKind{"FILE_VERSION_BETWEEN", 3},
    ConditionKind{"FIRMWARE_ODD", 4},  ConditionKind{"FIRMWARE_HDD", 0},
};

}  // namespace

int CheckUpdateItemKind(const UpdateItem* item, int& code, MachineProbe& probe, ConditionLog log) {
    // Set first so that the early returns below, for a null item, an unknown kind or an empty
    // argument, report kReasonNone: the condition was not judged, as opposed to judged and failed.
    code = kReasonNone;
    if (item == nullptr || item->chkkind.empty()) {
        return 0;
    }
    const std::string& kind = item->chkkind;
    const ConditionKind* found = nullptr;
    for (const ConditionKind& candidate : kKinds) {
        if (candidate.name == kind) {
            found = &candidate;
        }
    }
    if (found == nullptr) {
        return 0;
    }
    // Runs before the machine is asked anything. Only the leading arguments the kind needs are
    // tested; for FILE_PRESENCE these are the first two, and the others may be empty.
    for (size_t i = 0; i < found->required; ++i) {
        if (!Usable(item->chkargs[i])) {
            return 0;
        }
    }
    const ConditionArguments a{item->chkargs[0], item->chkargs[1], item->chkargs[2], item->chkargs[3],
                               item->chkargs[4]};
    if (kind == "BIOS_DT") {
        return CheckBiosDt(a, code, probe);
    }
    if (kind == "BIOS_NP") {
        return CheckBiosNp(a, code, probe);
    }
    if (kind == "DEVICE_DRIVER") {
        return CheckDeviceDriver(a, code, probe);
    }
    if (kind == "FILE_PRESENCE") {
        return CheckFilePresence(a, code, probe);
    }
    if (kind == "FILE_VERSION") {
        return CheckFileVersion(a, code, probe);
    }
    if (kind == "REG_KEY_PRESENCE") {
        return CheckRegKeyPresence(a, code, probe);
    }
    if (kind == "REG_VALUE") {
        return CheckRegValue(a, code, probe);
    }
    if (kind == "FILE_VERSION_BETWEEN") {
        return CheckFileVersionBetween(a, code, probe, log);
    }
    if (kind == "FIRMWARE_ODD") {
        return CheckFirmwareOdd(a, code, probe);
    }
    return 0;  // FIRMWARE_HDD never holds
}

// Knows the operators exactly as spelled, with no trimming. "<" is not among them and gives
// kOperatorNone; ConditionOperator adds it for the conditions.
int ParseCompareOperator(std::string_view text) {
    if (text == ">") {
        return kOperatorGreater;
    }
    if (text == ">=") {
        return kOperatorGreaterOrEqual;
    }
    if (text == "<=") {
        return kOperatorLessOrEqual;
    }
    if (text == "=") {
        return kOperatorEqual;
    }
    return kOperatorNone;
}

int ConditionOperator(std::string_view text) {
    return text == "<" ? kOperatorLess : ParseCompareOperator(text);
}

// The order of the arguments matters: it asks "machine op argument", so 5, ">" and 3 give 1, while
// swapping the numbers gives 0.
int CompareNumbersByOperator(uint32_t machine, int op, uint32_t argument) {
    return RelationFits(Compare(machine, argument), op);
}

int CompareFileVersionByOperator(std::string_view argument, int op, const FileVersion& version) {
    const Relation relation = FileVersionRelation(argument, version);
    return relation == Relation::kUndecided ? 0 : RelationFits(relation, op);
}

int CompareVersionByOperator(std::string_view machine, std::string_view argument, int op) {
    const std::array<uint32_t, 4> left = FourParts(machine);
    const std::array<uint32_t, 4> right = FourParts(argument);
    Relation relation = Relation::kEqual;
    for (size_t i = 0; i < left.size() && relation == Relation::kEqual; ++i) {
        relation = Compare(left[i], right[i]);
    }
    return RelationFits(relation, op);
}

// The result tells how the file stands to the text: 1 above, 2 below, 5 equal, 0 undecided.
// CheckFileVersionBetween relies on 1 and 2.
int CompareFileVersionToText(std::string_view text, const FileVersion& version) {
    switch (FileVersionRelation(text, version)) {
        case Relation::kGreater:
            return 1;
        case Relation::kSmaller:
            return 2;
        case Relation::kEqual:
            return 5;
        default:
            return 0;
    }
}

// Reads leading digits and stops at the first other character: "12a" gives 12, "a12" and an empty
// text give 0.
uint32_t ParseVersionNumber(std::string_view text) {
    uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            break;
        }
        value = value * 10 + static_cast<uint64_t>(c - '0');
        // Tested after each digit, so the 64-bit value cannot overflow however long the text is.
        // "4294967296" is one above the limit and gives 4294967295.
        if (value > std::numeric_limits<uint32_t>::max()) {
            return std::numeric_limits<uint32_t>::max();
        }
    }
    return static_cast<uint32_t>(value);
}

// A macro is replaced only at the very start of the text and only in this exact spelling;
// otherwise the text is taken as it is. `path` is written only on success.
int ExpandPathMacros(std::string_view text, std::string& path, MachineProbe& probe) {
    constexpr std::string_view kWindows = "%CSIDL_WINDOWS%";
    constexpr std::string_view kSystem = "%CSIDL_SYSTEM%";
    constexpr std::string_view kProgramFiles = "%CSIDL_PROGRAM_FILES%";
    std::string result;
    if (text.starts_with(kWindows)) {
        std::string folder = probe.WindowsFolder();
        result = (folder.empty() ? std::string("C:\\Windows") : folder);
        result += text.substr(kWindows.size());
    } else if (text.starts_with(kSystem)) {
        std::string folder = probe.SystemFolder();
        result = (folder.empty() ? std::string("C:\\WINDOWS\\system32") : folder);
        result += text.substr(kSystem.size());
    } else if (text.starts_with(kProgramFiles)) {
        std::string folder = probe.ProgramFilesFolder();
        result = (folder.empty() ? std::string("C:\\Program Files") : folder);
        const std::string_view rest = text.substr(kProgramFiles.size());
        // Only this macro gets a missing separator: with the fallback folder,
        // "%CSIDL_PROGRAM_FILES%App" becomes "C:\Program Files\App". After the other two the rest
        // is appended unchanged and must bring its own.
        if (!rest.starts_with('\\')) {
            result += '\\';
        }
        result += rest;
    } else {
        result = std::string(text);
    }
    // The limit applies to the expanded text in bytes, so a short argument can still fail through
    // a long folder name.
    if (result.empty() || result.size() > kMaxExpandedPathBytes) {
        return 0;
    }
    path = std::move(result);
    return 1;
}

// Cuts NUL, tab, newline and space from the end only; leading blanks stay, and a text of nothing
// else becomes empty.
std::string RightTrim(std::string_view text) {
    size_t end = text.size();
    while (end > 0 && (text[end - 1] == '\0' || text[end - 1] == '\t' || text[end - 1] == '\n' ||
                       text[end - 1] == ' ')) {
        --end;
    }
    return std::string(text.substr(0, end));
}

// Returns string literals, which the caller must not free or change. kReasonHolds and kReasonNone
// have no text of their own and give "UNKNOWN".
const char* GetReasonText(int code) {
    switch (code) {
        case kReasonOsType:
            return "OS(운영체제) 유형이 맞지 않습니다.";
        case kReasonOsVersion:
            return "OS(운영체제) 버전이 맞지 않습니다.";
        case kReasonNotAutoInstall:
            return "자동 설치모드가 아닙니다.";
        case kReasonExcluded:
            return "제외 대상 아이템입니다.";
        case kReasonBiosDt:
            return "(BIOS_DT)는 업데이트 조건에 해당되지 않습니다.";
        case kReasonBiosNp:
            return "(BIOS_NP)는 업데이트 조건에 해당되지 않습니다.";
        case kReasonDeviceDriver:
            return "(DEVICE_DRIVER)는 업데이트 조건에 해당되지 않습니다.";
        case kReasonFilePresence:
            return "(FILE_PRESENCE)는 업데이트 조건에 해당되지 않습니다.";
        case kReasonFileVersion:
            return "(FILE_VERSION)는 업데이트 조건에 해당되지 않습니다.";
        case kReasonRegKeyPresence:
            return "(REG_KEY_PRESENCE)는 업데이트 조건에 해당되지 않습니다.";
        case kReasonRegValue:
            return "(REG_VALUE)는 업데이트 조건에 해당되지 않습니다.";
        case kReasonFileVersionBetween:
            return "(FILE_VERSION_BETWEEN)는 업데이트 조건에 해당되지 않습니다.";
        case kReasonFirmwareOdd:
            return "(FIRMWARE_ODD)는 업데이트 조건에 해당되지 않습니다.";
        case kReasonFirmwareHdd:
            return "(FIRMWARE_HDD)는 업데이트 조건에 해당되지 않습니다.";
        default:
            return "UNKNOWN";
    }
}
