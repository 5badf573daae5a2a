/*
 * Checks the rule that maps OS version data to a type code, and then the way from registry values
 * through that rule to the return value, the version text and the log. Type 0 is Windows XP, 1 is
 * a Vista workstation and 100 is everything unsupported or unreadable; the reading functions
 * return 1 for the first two and 0 for 100. Each registry test seeds a TestMachine first and
 * starts the log capture afterwards, right before the call, because the captured text is compared
 * as a whole.
 */
#include "engine/inventory/os_version.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "engine/common/debug_log.h"
#include "engine/common/win32_error.h"
#include "engine/inventory/machine_info.h"
#include "inventory_helpers.h"
#include "platform/log_sink.h"

namespace {

constexpr char kNtKey[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

// `extended` tells whether product_type was available; rows without it leave product_type at 0.
// `type` and `line` are the expected decision.
struct DecisionCase {
    const char* name;
    OsPlatform platform;
    uint32_t major;
    uint32_t minor;
    bool extended;
    uint8_t product_type;
    int type;
    const char* line;
};

class DecideOsTypeTest : public testing::TestWithParam<DecisionCase> {};

TEST_P(DecideOsTypeTest, GivesTheTypeAndTheProductLine) {
    const DecisionCase& c = GetParam();
    OsVersionInfo info;
    info.platform = c.platform;
    info.major = c.major;
    info.minor = c.minor;
    info.extended = c.extended;
    info.product_type = c.product_type;
    const OsTypeDecision decision = DecideOsType(info);
    EXPECT_EQ(decision.type, c.type);
    // Compares the characters; two equal literals need not share an address.
    EXPECT_STREQ(decision.product_line, c.line);
}

constexpr uint8_t kWorkstation = kProductTypeWorkstation;
constexpr uint8_t kServer = kProductTypeServer;

// The minor version has to match exactly: 5.3, 6.1 and 10.0 all fall through to the "NT 4.0 SP6
// and later" line, while 4.0 gets plain "Windows NT". The product type changes the answer only for
// 6.0, where a workstation is Vista with type 1 and anything else, a missing product type
// included, is Server 2008 with type 100. For 5.1 and 5.2 workstation and server rows expect the
// same result.
INSTANTIATE_TEST_SUITE_P(
    EveryRow, DecideOsTypeTest,
    testing::Values(DecisionCase{"Win32s", OsPlatform::kWin32s, 3, 10, false, 0, 100,
                                 "[OS] ProductType : Microsoft Win32s"},
                    DecisionCase{"Windows98", OsPlatform::kWindows9x, 4, 10, false, 0, 100,
                                 "[OS] ProductType : Windows Me/98/95"},
                    DecisionCase{"VistaWorkstation", OsPlatform::kWindowsNt, 6, 0, true, kWorkstation, 1,
                                 "[OS] ProductType : Microsoft Windows Vista"},
                    DecisionCase{"Server2008", OsPlatform::kWindowsNt, 6, 0, true, kServer, 100,
                                 "[OS] ProductType : Microsoft Windows Server 2008"},
                    DecisionCase{"Vista60WithoutProductType", OsPlatform::kWindowsNt, 6, 0, false, 0, 100,
                                 "[OS] ProductType : Microsoft Windows Server 2008"},
                    DecisionCase{"Windows7", OsPlatform::kWindowsNt, 6, 1, true, kWorkstation, 100,
                                 "[OS] ProductType : Windows NT 4.0 SP6 and later"},
                    DecisionCase{"Server2003", OsPlatform::kWindowsNt, 5, 2, true, kServer, 100,
                                 "[OS] ProductType : Microsoft Windows Server 2003 family"},
                    DecisionCase{"XpX64", OsPlatform::kWindowsNt, 5, 2, true, kWorkstation, 100,
                                 "[OS] ProductType : Microsoft Windows Server 2003 family"},
                    DecisionCase{"Xp", OsPlatform::kWindowsNt, 5, 1, true, kWorkstation, 0,
                                 "[OS] ProductType : Microsoft Windows XP family"},
                    DecisionCase{"XpServerType", OsPlatform::kWindowsNt, 5, 1, true, kServer, 0,
                                 "[OS] ProductType : Microsoft Windows XP family"},
                    DecisionCase{"Windows2000", OsPlatform::kWindowsNt, 5, 0, true, kWorkstation, 100,
                                 "[OS] ProductType : Microsoft Windows 2000"},
                    DecisionCase{"Nt53", OsPlatform::kWindowsNt, 5, 3, true, kWorkstation, 100,
                                 "[OS] ProductType : Windows NT 4.0 SP6 and later"},
                    DecisionCase{"Nt10", OsPlatform::kWindowsNt, 10, 0, true, kWorkstation, 100,
                                 "[OS] ProductType : Windows NT 4.0 SP6 and later"},
                    DecisionCase{"Nt4", OsPlatform::kWindowsNt, 4, 0, true, kWorkstation, 100,
                                 "[OS] ProductType : Microsoft Windows NT"}),
    [](const testing::TestParamInfo<DecisionCase>& info) { return std::string(info.param.name); });

// A machine whose registry holds the NT version key with these values (nullopt: value absent).
struct RegistryCase {
    const char* name;
    std::optional<std::string> version;
    std::optional<std::string> service_pack;
    std::optional<std::string> product_type;
    // 1 when the type is 0 or 1, otherwise 0.
    int result;
    int type;
    // Stays "unchanged" when the version cannot be read, because the function then leaves the
    // caller's string alone.
    const char* version_text;
    std::string log;
};

class GetOsTypeTest : public testing::TestWithParam<RegistryCase> {};

TEST_P(GetOsTypeTest, ReadsTheRegistryAndLogsTheDecision) {
    const RegistryCase& c = GetParam();
    TestMachine machine;
    // Written for every row, so the key exists even where CurrentVersion is absent. The build
    // number does not reach the version text, whose last part is 0.
    machine.SetRegistryString(kNtKey, "CurrentBuildNumber", "2600");
    // An absent optional writes no value at all, which is a different case from an empty text.
    if (c.version) {
        machine.SetRegistryString(kNtKey, "CurrentVersion", *c.version);
    }
    if (c.service_pack) {
        machine.SetRegistryString(kNtKey, "CSDVersion", *c.service_pack);
    }
    if (c.product_type) {
        machine.SetRegistryString(kNtKey, "ProductType", *c.product_type);
    }
    auto capture = platform::LogSink::CaptureForTesting();
    // Both start values are ones the function would not produce. "unchanged" shows whether the
    // string was written, and -1 shows that the type is set even on failure, where it becomes 100.
    std::string version = "unchanged";
    int type = -1;
    EXPECT_EQ(GetOSType(&version, type), c.result);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(version, c.version_text);
    EXPECT_EQ(capture.Text(), c.log);
}

// Follows the product line directly in the captured text, with no line break or space between the
// two, so the rows simply join the strings.
const std::string kNotSupported = "[OS] ProductType : GetOSType() failed.. ERROR(Not supported OS)";

INSTANTIATE_TEST_SUITE_P(
    Machines, GetOsTypeTest,
    testing::Values(RegistryCase{"XpSp3", "5.1", "Service Pack 3", "WinNT", 1, 0, "5.1.3.0",
                                 "[OS] ProductType : Microsoft Windows XP family"},
                    RegistryCase{"VistaBusinessSp1", "6.0", "Service Pack 1", "WinNT", 1, 1, "6.0.1.0",
                                 "[OS] ProductType : Microsoft Windows Vista"},
                    RegistryCase{"Server2008", "6.0", "Service Pack 1", "ServerNT", 0, 100, "6.0.1.0",
                                 "[OS] ProductType : Microsoft Windows Server 2008" + kNotSupported},
                    RegistryCase{"XpX64", "5.2", "Service Pack 2", "WinNT", 0, 100, "5.2.2.0",
                                 "[OS] ProductType : Microsoft Windows Server 2003 family" + kNotSupported},
                    RegistryCase{"BasicInformationHasNoServicePack", "6.0", "Service Pack 2", std::nullopt, 0,
                                 100, "6.0.0.0",
                                 "[OS] ProductType : Microsoft Windows Server 2008" + kNotSupported},
                    RegistryCase{"NoServicePackText", "5.1", std::nullopt, "WinNT", 1, 0, "5.1.0.0",
                                 "[OS] ProductType : Microsoft Windows XP family"},
                    RegistryCase{"NoVersionValue", std::nullopt, "Service Pack 3", "WinNT", 0, 100,
                                 "unchanged",
                                 "[GetOSType] GetVersionEx() failed.. Err(" + FormatWin32Error(2) + ")"},
                    RegistryCase{"MalformedVersion", "five", "Service Pack 3", "WinNT", 0, 100, "unchanged",
                                 "[GetOSType] GetVersionEx() failed.. Err(" + FormatWin32Error(13) + ")"}),
    [](const testing::TestParamInfo<RegistryCase>& info) { return std::string(info.param.name); });

// A missing registry gives the same error 2 as a missing CurrentVersion value. The null version
// pointer shows that the text is optional.
TEST(GetOsType, MachineWithoutRegistryFailsWithTheVersionLine) {
    TestMachine machine;
    auto capture = platform::LogSink::CaptureForTesting();
    int type = -1;
    EXPECT_EQ(GetOSType(nullptr, type), 0);
    EXPECT_EQ(type, 100);
    EXPECT_EQ(capture.Text(), "[GetOSType] GetVersionEx() failed.. Err(" + FormatWin32Error(2) + ")");
}

TEST(GetOsType, NumericProductTypeAndAgentVersionLine) {
    TestMachine machine;
    machine.SetRegistryString(kNtKey, "CurrentVersion", "6.0");
    machine.SetRegistryString(kNtKey, "CSDVersion", "Service Pack 2");
    // ProductType is accepted as a number as well as in its text form "WinNT".
    machine.SetRegistryDword(kNtKey, "ProductType", kProductTypeWorkstation);
    auto capture = platform::LogSink::CaptureForTesting();
    int type = -1;
    // kAgent puts the version line in front of the product line. The version is logged although
    // the caller passes no string to receive it.
    EXPECT_EQ(GetOSType(nullptr, type, OsTypeLog::kAgent), 1);
    EXPECT_EQ(type, 1);
    EXPECT_EQ(capture.Text(), "[OS] Version :6.0.2.0[OS] ProductType : Microsoft Windows Vista");
}

TEST(GetOsType, Windows98MachineIsNotSupported) {
    TestMachine machine;
    machine.SetRegistryString("SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "VersionNumber", "4.10.2222");
    auto capture = platform::LogSink::CaptureForTesting();
    std::string version;
    int type = -1;
    // An unsupported system still fills in the version; only an unreadable one leaves it
    // untouched.
    EXPECT_EQ(GetOSType(&version, type), 0);
    EXPECT_EQ(version, "4.10.0.0");
    EXPECT_EQ(capture.Text(), "[OS] ProductType : Windows Me/98/95" + kNotSupported);
}

struct TypeCodeCase {
    const char* version;
    const char* product_type;
    int result;
    int type;
    const char* log;
};

// GetOsTypeCode reaches the same types as GetOSType but logs only the version line, with a time
// stamp and a closing CRLF. Neither the product line nor the "Not supported OS" text appears, even
// for the rows with type 100. "LanmanNT" is not a workstation type, so 6.0 with it gives 100 where
// "WinNT" gives 1.
TEST(GetOsTypeCode, SameRuleWithItsOwnStampedLine) {
    const TypeCodeCase cases[] = {
        {"5.1", "WinNT", 1, 0, "[01:02:03.004] [OS] Version :5.1.3.0\r\n"},
        {"6.0", "WinNT", 1, 1, "[01:02:03.004] [OS] Version :6.0.3.0\r\n"},
        {"6.0", "LanmanNT", 0, 100, "[01:02:03.004] [OS] Version :6.0.3.0\r\n"},
        {"5.2", "WinNT", 0, 100, "[01:02:03.004] [OS] Version :5.2.3.0\r\n"},
    };
    for (const TypeCodeCase& c : cases) {
        SCOPED_TRACE(std::string(c.version) + " " + c.product_type);
        // A new machine for each row keeps the rows independent of each other's registry values.
        TestMachine machine;
        machine.SetRegistryString(kNtKey, "CurrentVersion", c.version);
        machine.SetRegistryString(kNtKey, "CSDVersion", "Service Pack 3");
        machine.SetRegistryString(kNtKey, "ProductType", c.product_type);
        // The fixed time 1, 2, 3, 4 prints as [01:02:03.004]. With the real clock the exact
        // comparison below could not hold, so the clock has to stay in scope during the call.
        ScopedLogClock clock([] { return LogClockTime{1, 2, 3, 4}; });
        auto capture = platform::LogSink::CaptureForTesting();
        int type = -1;
        std::string version;
        EXPECT_EQ(GetOsTypeCode(type, &version), c.result);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(capture.Text(), c.log);
    }
}

// Where GetOSType logs the Win32 error, this function fails silently. The type is still set to
// 100, and a null version pointer is accepted.
TEST(GetOsTypeCode, UnreadableVersionLogsNothing) {
    TestMachine machine;
    auto capture = platform::LogSink::CaptureForTesting();
    int type = -1;
    EXPECT_EQ(GetOsTypeCode(type, nullptr), 0);
    EXPECT_EQ(type, 100);
    EXPECT_EQ(capture.Text(), "");
}

}  // namespace
