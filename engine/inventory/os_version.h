#pragma once

#include <cstdint>
#include <string>

// The version information the system reports, read from the emulated registry in the Windows layout.
enum class OsPlatform { kWin32s, kWindows9x, kWindowsNt };

// Product types of the extended version information.
inline constexpr uint8_t kProductTypeWorkstation = 1;
inline constexpr uint8_t kProductTypeDomainController = 2;
inline constexpr uint8_t kProductTypeServer = 3;

struct OsVersionInfo {
    OsPlatform platform = OsPlatform::kWindowsNt;
    uint32_t major = 0;
    uint32_t minor = 0;
    uint32_t build = 0;
    // False for the basic information, which has neither service-pack numbers nor a product type.
    bool extended = false;
    uint32_t service_pack_major = 0;
    uint32_t service_pack_minor = 0;
    uint8_t product_type = 0;
};

// Reads "SOFTWARE\Microsoft\Windows NT\CurrentVersion" (CurrentVersion, CurrentBuildNumber, CSDVersion,
// ProductType) of the current machine; a machine without that key but with the VersionNumber of
// "SOFTWARE\Microsoft\Windows\CurrentVersion" is a Windows 95/98/Me. 0 on success, else a Win32 error code.
long ReadOsVersionInfo(OsVersionInfo& info);

// "%d.%d.%d.%d" of major, minor and the service-pack numbers (0 for the basic information).
std::string FormatOsVersion(const OsVersionInfo& info);

struct OsTypeDecision {
    int type;
    // The product line GetOSType logs, e.g. "[OS] ProductType : Microsoft Windows XP family".
    const char* product_line;
};

// The OS type of a version: Windows XP 0, Windows Vista workstation 1, everything else 100.
OsTypeDecision DecideOsType(const OsVersionInfo& info);

// Which program's form of GetOSType: the agent's also logs "[OS] Version :%s".
enum class OsTypeLog { kClient, kAgent };

// Fills `version` (when given) and `type`; 1 for Windows XP or Vista, 0 otherwise.
int GetOSType(std::string* version, int& type, OsTypeLog log = OsTypeLog::kClient);

// The same decision for the client's self-update step, with its own log line; 1 when the type is not 100.
int GetOsTypeCode(int& type, std::string* version);
