/*
 * Turns the version values in the machine's registry database into an OsVersionInfo, a dotted text
 * and an OS type. ReadOsVersionInfo tries the Windows NT key first and turns to the Windows 9x key
 * when that one is missing. DecideOsType works on the numbers alone, without the registry.
 * GetOSType and GetOsTypeCode both read, format and decide in that order, and differ in what they
 * log. A failed read leaves the caller's OsVersionInfo as it was, because the values are gathered
 * in a local copy first.
 */
#include "engine/inventory/os_version.h"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string_view>

#include "engine/common/debug_log.h"
#include "engine/common/text_conversion.h"
#include "engine/common/win32_error.h"
#include "engine/inventory/machine_info.h"
#include "platform/machine_root.h"
#include "platform/registry_store.h"

namespace {

constexpr char kNtVersionKey[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
constexpr char kWindowsVersionKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";

namespace err = platform::win32_error;

// A string value's text up to its first NUL; nullopt when absent or not a string.
std::optional<std::string> ReadText(platform::RegistryStore& store, platform::RegistryStore::KeyId key,
                                    std::string_view name) {
    platform::RegistryValue value;
    if (store.QueryValue(key, name, value) != err::kSuccess) {
        return std::nullopt;
    }
    if (value.type != platform::REG_SZ && value.type != platform::REG_EXPAND_SZ) {
        return std::nullopt;
    }
    std::u16string units = platform::DecodeRegistryUnits(value.data);
    // Drops the terminator and whatever follows it; with no NUL, find returns npos and min keeps
    // the whole text.
    units.resize(std::min(units.size(), units.find(u'\0')));
    return WideToAnsi(units);
}

// Leading decimal digits of `text`, advancing it past them.
std::optional<uint32_t> TakeNumber(std::string_view& text) {
    uint32_t number = 0;
    // from_chars skips no blanks and accepts no sign. No digit at the front, or a number beyond 32
    // bits, is an error, and `text` is then not advanced.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc()) {
        return std::nullopt;
    }
    text.remove_prefix(static_cast<size_t>(end - text.data()));
    return number;
}

// "major.minor..." into the two numbers.
bool ParseMajorMinor(std::string_view text, OsVersionInfo& info) {
    // "5.1" gives 5 and 1, while "5" and "5." fail. Text after the second number is ignored, so
    // "4.10.1998" gives 4 and 10.
    auto major = TakeNumber(text);
    if (!major || text.empty() || text.front() != '.') {
        return false;
    }
    text.remove_prefix(1);
    auto minor = TakeNumber(text);
    if (!minor) {
        return false;
    }
    // Written once both numbers are known, so a failed parse changes nothing in `info`.
    info.major = *major;
    info.minor = *minor;
    return true;
}

// "Service Pack 3" or "Service Pack 2.1"; anything else counts as no service pack.
void ParseServicePack(std::string_view text, OsVersionInfo& info) {
    constexpr std::string_view kPrefix = "Service Pack ";
    if (!text.starts_with(kPrefix)) {
        return;
    }
    text.remove_prefix(kPrefix.size());
    // "Service Pack 2.1" gives 2 and 1; "Service Pack 3" gives 3 and leaves the minor number at 0,
    // as does a dot with no digits after it.
    if (auto major = TakeNumber(text)) {
        info.service_pack_major = *major;
        if (!text.empty() && text.front() == '.') {
            text.remove_prefix(1);
            info.service_pack_minor = TakeNumber(text).value_or(0);
        }
    }
}

// ProductType as the number of the extended information, or its "WinNT" / "LanmanNT" / "ServerNT" text.
std::optional<uint8_t> ReadProductType(platform::RegistryStore& store, platform::RegistryStore::KeyId key) {
    platform::RegistryValue value;
    if (store.QueryValue(key, "ProductType", value) != err::kSuccess) {
        return std::nullopt;
    }
    if (value.type == platform::REG_DWORD && value.data.size() == 4) {
        // REG_DWORD data is little-endian, so the first byte is the low one: 01 00 00 00 gives 1,
        // a workstation.
        return value.data[0];
    }
    auto text = ReadText(store, key, "ProductType");
    if (!text) {
        return std::nullopt;
    }
    // Folding makes the comparison ignore case; the literals below have to stay in upper case to
    // match.
    std::string folded = platform::FoldRegistryName(*text);
    if (folded == "WINNT") {
        return kProductTypeWorkstation;
    }
    if (folded == "LANMANNT") {
        return kProductTypeDomainController;
    }
    if (folded == "SERVERNT") {
        return kProductTypeServer;
    }
    return std::nullopt;
}

long ReadWindows9xVersion(platform::RegistryStore& store, OsVersionInfo& info) {
    platform::RegistryStore::KeyId key = 0;
    if (long status = store.OpenKey(platform::RegistryStore::kLocalMachine, kWindowsVersionKey, key)) {
        return status;
    }
    auto number = ReadText(store, key, "VersionNumber");
    if (!number) {
        return err::kFileNotFound;
    }
    OsVersionInfo read;
    read.platform = OsPlatform::kWindows9x;
    if (!ParseMajorMinor(*number, read)) {
        return err::kInvalidData;
    }
    info = read;
    return err::kSuccess;
}

}  // namespace

long ReadOsVersionInfo(OsVersionInfo& info) {
    const std::filesystem::path database = platform::CurrentMachineRoot().RegistryDatabase();
    std::error_code error;
    // The error_code overload does not throw. It returns false on an error as well, so a path that
    // cannot be examined is also reported as file not found.
    if (!std::filesystem::exists(database, error)) {
        return err::kFileNotFound;
    }
    long status = 0;
    auto store = platform::RegistryStore::Open(database, status);
    if (!store) {
        return status;
    }
    platform::RegistryStore::KeyId key = 0;
    status = store->OpenKey(platform::RegistryStore::kLocalMachine, kNtVersionKey, key);
    // A missing key is the one status that leads to the 9x lookup; any other failure is returned,
    // so that an NT machine with an unreadable key is not taken for Windows 9x.
    if (status == err::kFileNotFound) {
        return ReadWindows9xVersion(*store, info);
    }
    if (status != err::kSuccess) {
        return status;
    }
    auto version = ReadText(*store, key, "CurrentVersion");
    if (!version) {
        return err::kFileNotFound;
    }
    OsVersionInfo read;
    if (!ParseMajorMinor(*version, read)) {
        return err::kInvalidData;
    }
    // The build number is optional: absent or not starting with a digit, it stays 0 and the read
    // still succeeds.
    if (auto build = ReadText(*store, key, "CurrentBuildNumber")) {
        std::string_view text = *build;
        read.build = TakeNumber(text).value_or(0);
    }
    if (auto product_type = ReadProductType(*store, key)) {
        read.extended = true;
        read.product_type = *product_type;
        if (auto service_pack = ReadText(*store, key, "CSDVersion")) {
            ParseServicePack(*service_pack, read);
        }
    }
    info = read;
    return err::kSuccess;
}

std::string FormatOsVersion(const OsVersionInfo& info) {
    // Four 32-bit numbers of at most 10 digits, three dots and the NUL need 44 characters, so the
    // text is not cut.
    char text[64];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", info.major, info.minor,
                  info.extended ? info.service_pack_major : 0u, info.extended ? info.service_pack_minor : 0u);
    return text;
}

// Two cases are supported: 5.1, whatever its product type, and 6.0 with the workstation type.
// Every other path returns kOsTypeNotSupported, with a product line that tells the log which
// system was found.
OsTypeDecision DecideOsType(const OsVersionInfo& info) {
    static constexpr char kLaterNt[] = "[OS] ProductType : Windows NT 4.0 SP6 and later";
    switch (info.platform) {
        case OsPlatform::kWin32s:
            return {kOsTypeNotSupported, "[OS] ProductType : Microsoft Win32s"};
        case OsPlatform::kWindows9x:
            return {kOsTypeNotSupported, "[OS] ProductType : Windows Me/98/95"};
        case OsPlatform::kWindowsNt:
            break;
    }
    if (info.major == 6) {
        if (info.minor != 0) {
            return {kOsTypeNotSupported, kLaterNt};
        }
        // Vista and Server 2008 share version 6.0, so the product type has to separate them. Basic
        // information has no product type, and 6.0 then takes the server branch.
        if (info.extended && info.product_type == kProductTypeWorkstation) {
            return {kOsTypeWindowsVista, "[OS] ProductType : Microsoft Windows Vista"};
        }
        return {kOsTypeNotSupported, "[OS] ProductType : Microsoft Windows Server 2008"};
    }
    if (info.major == 5) {
        switch (info.minor) {
            case 0:
                return {kOsTypeNotSupported, "[OS] ProductType : Microsoft Windows 2000"};
            case 1:
                return {kOsTypeWindowsXp, "[OS] ProductType : Microsoft Windows XP family"};
            case 2:
                return {kOsTypeNotSupported, "[OS] ProductType : Microsoft Windows Server 2003 family"};
            default:
                return {kOsTypeNotSupported, kLaterNt};
        }
    }
    // Majors 5 and 6 have returned above, so 0 to 4 are what remains for the last line.
    if (info.major >= 7) {
        return {kOsTypeNotSupported, kLaterNt};
    }
    return {kOsTypeNotSupported, "[OS] ProductType : Microsoft Windows NT"};
}

// `type` is set to 100 before anything can fail. `version` is written before the decision, so an
// unsupported 5.0 returns 0 but still hands back its text; a failed read leaves `version`
// untouched.
int GetOSType(std::string* version, int& type, OsTypeLog log) {
    type = kOsTypeNotSupported;
    OsVersionInfo info;
    if (long status = ReadOsVersionInfo(info)) {
        DebugTrace("[GetOSType] GetVersionEx() failed.. Err(%s)",
                   FormatWin32Error(static_cast<uint32_t>(status)).c_str());
        return 0;
    }
    const std::string text = FormatOsVersion(info);
    if (version != nullptr) {
        *version = text;
    }
    if (log == OsTypeLog::kAgent) {
        DebugTrace("[OS] Version :%s", text.c_str());
    }
    const OsTypeDecision decision = DecideOsType(info);
    DebugTrace("%s", decision.product_line);
    type = decision.type;
    if (type == kOsTypeNotSupported) {
        DebugTrace("[OS] ProductType : GetOSType() failed.. ERROR(Not supported OS)");
        return 0;
    }
    return 1;
}

// Takes the same path as GetOSType, but a failed read is not logged, and neither is the product
// line. `version` is again filled even when the result is 0.
int GetOsTypeCode(int& type, std::string* version) {
    type = kOsTypeNotSupported;
    OsVersionInfo info;
    if (ReadOsVersionInfo(info) != 0) {
        return 0;
    }
    const std::string text = FormatOsVersion(info);
    if (version != nullptr) {
        *version = text;
    }
    DebugLog("[OS] Version :%s", text.c_str());
    type = DecideOsType(info).type;
    return type != kOsTypeNotSupported ? 1 : 0;
}
