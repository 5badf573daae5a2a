/*
 * Checks update conditions against a fake machine, looking at both the returned 0 or 1 and the
 * code written through the out parameter. A table gives a condition kind, its arguments and the
 * expected pair, and one parameterized test copies each row into an UpdateItem and runs the
 * checker on it. The remaining tests cover reader failures and call the operator, version, path,
 * reason and trimming helpers directly, which helps to trace a failing row to one helper. Tests
 * that need a machine build their own probe, so a change made in one cannot reach another.
 */
#include "engine/catalog/update_conditions.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "catalog_test_helpers.h"

namespace {

using catalog_test::FakeProbe;

// The machine every case runs on.
FakeProbe TestMachine() {
    // BIOS version, part code and folder names are not set here. The rows rely on the probe's own
    // defaults for them, P06A, ABC and folders under /m, so changing those defaults changes the
    // expected results.
    FakeProbe probe;
    probe.drivers[u"PCI\\VEN_1"] = u"6.1.7600.16385";
    // A device that is present but reports no version. It must fail with 2002 just as an unknown
    // device does, rather than compare as version 0.
    probe.drivers[u"PCI\\EMPTY"] = u"";
    // Vendor and model are padded with blanks while the rows pass them unpadded, so the
    // FIRMWARE_ODD rows match only if the padding is trimmed before the comparison.
    probe.drives.push_back({"NORVANE ", "DVD-RW X1       ", "1.05"});
    // These are the texts expected after macro expansion. The missing separator in
    // "Windowsnotepad.exe" is intended: the Windows macro is replaced by the folder alone, so
    // %CSIDL_WINDOWS%notepad.exe must arrive at exactly this path.
    probe.paths = {"/m/Program Files\\norvane\\a.dll", "/m/Windowsnotepad.exe", "/m/Windows\\b.dll"};
    probe.versions["/m/Program Files\\norvane\\a.dll"] = FileVersion{1, 2, 3, 4};
    probe.versions["/m/Windows\\b.dll"] = FileVersion{2, 0, 0, 0};
    probe.keys = {"SOFTWARE\\Test"};
    probe.dwords[{"SOFTWARE\\Test", "Count"}] = 5;
    probe.strings[{"SOFTWARE\\Test", "Ver"}] = u"6.0.1.0";
    return probe;
}

struct ConditionCase {
    // Also becomes the test's name, with punctuation and blanks turned into underscores. Labels
    // must therefore stay different after that replacement, or the suite gets duplicate names.
    const char* label;
    const char* kind;
    // Arguments a row leaves out are null pointers. The test passes them on as empty texts, so
    // nullptr and "" in a row mean the same missing argument.
    std::array<const char*, 5> args;
    int result;
    // 1 when the condition holds and a number from 2000 up, fixed by the kind, when it was
    // evaluated and does not hold. It is 0 when there was nothing to evaluate, such as an unknown
    // kind or a missing operator.
    int code;
};

// No backslash follows this macro because expansion adds one for the program files folder. The
// Windows macro gets none, so kB has to bring its own.
constexpr const char* kA = "%CSIDL_PROGRAM_FILES%norvane\\a.dll";
constexpr const char* kB = "%CSIDL_WINDOWS%\\b.dll";

const ConditionCase kConditionCases[] = {
    // BIOS_DT on P06A: characters 1, 2 and 4 must match, the third is compared.
    {"dt newer", "BIOS_DT", {"P05A", ">"}, 1, 1},
    {"dt first char differs", "BIOS_DT", {"Q05A", ">"}, 0, 2000},
    {"dt two-char bad operator", "BIOS_DT", {"P05A", "=>"}, 0, 2000},
    {"dt equal", "BIOS_DT", {"P06A", "="}, 1, 1},
    {"dt older than arg", "BIOS_DT", {"P07A", "<"}, 1, 1},
    {"dt not older", "BIOS_DT", {"P06A", "<"}, 0, 2000},
    {"dt fourth char differs", "BIOS_DT", {"P06B", ">="}, 0, 2000},
    {"dt second char differs", "BIOS_DT", {"P16A", "<="}, 0, 2000},
    {"dt missing operator", "BIOS_DT", {"P05A", ""}, 0, 0},
    // BIOS_NP on P06A / ABC.
    {"np first equal holds >=", "BIOS_NP", {"P09A", "ABC", ">="}, 1, 1},
    {"np part code differs", "BIOS_NP", {"P09A", "ABD", ">="}, 0, 2001},
    {"np first char greater", "BIOS_NP", {"O09A", "ABC", ">"}, 1, 1},
    {"np equal start not greater", "BIOS_NP", {"P09A", "ABC", ">"}, 0, 2001},
    {"np second char decides", "BIOS_NP", {"P19A", "ABC", "<"}, 1, 1},
    {"np fourth char differs", "BIOS_NP", {"P06B", "ABC", "="}, 0, 2001},
    {"np missing part code arg", "BIOS_NP", {"P09A", nullptr, ">="}, 0, 0},
    // DEVICE_DRIVER with 6.1.7600.16385.
    {"driver newer", "DEVICE_DRIVER", {"6.1.7600.16384", "PCI\\VEN_1", ">"}, 1, 1},
    {"driver short arg, older", "DEVICE_DRIVER", {"6.2", "PCI\\VEN_1", "<"}, 1, 1},
    {"driver short arg, not newer", "DEVICE_DRIVER", {"6.2", "PCI\\VEN_1", ">"}, 0, 2002},
    {"driver unknown device", "DEVICE_DRIVER", {"1.0.0.0", "PCI\\NONE", ">"}, 0, 2002},
    {"driver empty version", "DEVICE_DRIVER", {"1.0.0.0", "PCI\\EMPTY", ">"}, 0, 2002},
    // FILE_PRESENCE.
    {"presence program files adds backslash", "FILE_PRESENCE", {kA, "When is"}, 1, 1},
    {"presence windows appends directly", "FILE_PRESENCE", {"%CSIDL_WINDOWS%notepad.exe", "When is"}, 1, 1},
    {"presence missing is not", "FILE_PRESENCE", {"%CSIDL_WINDOWS%\\none.dll", "When is not"}, 1, 1},
    {"presence existing is not", "FILE_PRESENCE", {kA, "When is not"}, 0, 2003},
    {"presence rule lower case", "FILE_PRESENCE", {kA, "when is"}, 0, 2003},
    {"presence lower-case macro unchanged",
     "FILE_PRESENCE",
     {"%csidl_windows%notepad.exe", "When is"},
     0,
     2003},
    // FILE_VERSION on 1.2.3.4.
    {"version equal >=", "FILE_VERSION", {kA, "1.2.3.4", ">="}, 1, 1},
    {"version three parts", "FILE_VERSION", {kA, "1.2.3", "<="}, 0, 2004},
    {"version five parts", "FILE_VERSION", {kA, "1.2.3.4.5", "="}, 0, 2004},
    {"version decided at second part", "FILE_VERSION", {kA, "1.3", "<"}, 1, 1},
    {"version empty parts skipped", "FILE_VERSION", {kA, "1..2.3.4", "="}, 1, 1},
    {"version missing file", "FILE_VERSION", {"%CSIDL_WINDOWS%\\none.dll", "1.0.0.0", ">"}, 0, 2004},
    {"version bad operator", "FILE_VERSION", {kA, "1.2.3.4", "=>"}, 0, 2004},
    // REG_KEY_PRESENCE.
    {"key is", "REG_KEY_PRESENCE", {"SOFTWARE\\Test", "When is"}, 1, 1},
    {"key missing is", "REG_KEY_PRESENCE", {"SOFTWARE\\None", "When is"}, 0, 2005},
    {"key missing is not", "REG_KEY_PRESENCE", {"SOFTWARE\\None", "When is not"}, 1, 1},
    {"key other rule", "REG_KEY_PRESENCE", {"SOFTWARE\\Test", "Yes"}, 0, 2005},
    // REG_VALUE.
    {"dword equal", "REG_VALUE", {"SOFTWARE\\Test", "Count", "DWORD", "5", "="}, 1, 1},
    {"dword not greater", "REG_VALUE", {"SOFTWARE\\Test", "Count", "DWORD", "5", ">"}, 0, 2006},
    {"dword less", "REG_VALUE", {"SOFTWARE\\Test", "Count", "DWORD", "6", "<"}, 1, 1},
    {"string version greater", "REG_VALUE", {"SOFTWARE\\Test", "Ver", "REG_SZ", "6.0", ">"}, 1, 1},
    {"missing value", "REG_VALUE", {"SOFTWARE\\Test", "None", "DWORD", "5", "="}, 0, 2006},
    {"missing key", "REG_VALUE", {"SOFTWARE\\None", "Count", "DWORD", "5", "="}, 0, 2006},
    {"other type", "REG_VALUE", {"SOFTWARE\\Test", "Count", "QWORD", "5", "="}, 0, 0},
    {"other type on missing key", "REG_VALUE", {"SOFTWARE\\None", "Count", "QWORD", "5", "="}, 0, 2006},
    {"missing operator", "REG_VALUE", {"SOFTWARE\\Test", "Count", "DWORD", "5", nullptr}, 0, 0},
    // FILE_VERSION_BETWEEN on 2.0.0.0: both bounds exclusive.
    {"between upper exclusive", "FILE_VERSION_BETWEEN", {kB, "1.0.0.0", "2.0.0.0"}, 0, 2007},
    {"between lower exclusive", "FILE_VERSION_BETWEEN", {kB, "2.0.0.0", "3.0.0.0"}, 0, 2007},
    {"between inside", "FILE_VERSION_BETWEEN", {kB, "1.9.9.9", "2.0.0.1"}, 1, 1},
    {"between short bounds decided", "FILE_VERSION_BETWEEN", {kB, "1", "3.0"}, 1, 1},
    {"between short bound undecided", "FILE_VERSION_BETWEEN", {kB, "2.0", "3.0.0.0"}, 0, 2007},
    {"between missing file", "FILE_VERSION_BETWEEN", {"%CSIDL_WINDOWS%\\x", "1.0.0.0", "3.0.0.0"}, 0, 2007},
    // FIRMWARE_ODD: the drive's texts are right-trimmed.
    {"odd newer", "FIRMWARE_ODD", {"NORVANE", "DVD-RW X1", "1.04", ">"}, 1, 1},
    {"odd not newer", "FIRMWARE_ODD", {"NORVANE", "DVD-RW X1", "1.05", ">"}, 0, 2008},
    {"odd other vendor", "FIRMWARE_ODD", {"OTHER", "DVD-RW X1", "1.00", ">"}, 0, 2008},
    {"odd revision parts are numbers", "FIRMWARE_ODD", {"NORVANE", "DVD-RW X1", "1.5", "="}, 1, 1},
    // Kinds.
    {"hdd never holds", "FIRMWARE_HDD", {}, 0, 0},
    {"lower-case kind", "bios_dt", {"P05A", ">"}, 0, 0},
    {"empty kind", "", {"P05A", ">"}, 0, 0},
    {"unknown kind", "BIOS_XX", {"P05A", ">"}, 0, 0},
};

class ConditionTableTest : public testing::TestWithParam<ConditionCase> {};

TEST_P(ConditionTableTest, GivesResultAndCode) {
    const ConditionCase& c = GetParam();
    FakeProbe probe = TestMachine();
    UpdateItem item;
    item.chkkind = c.kind;
    for (size_t i = 0; i < 5; ++i) {
        // Null has to be replaced here, since building a string from a null pointer is undefined
        // behaviour.
        item.chkargs[i] = c.args[i] != nullptr ? c.args[i] : "";
    }
    // No row expects -1, so a checker that returns without writing the code fails the row.
    int code = -1;
    EXPECT_EQ(CheckUpdateItemKind(&item, code, probe), c.result);
    EXPECT_EQ(code, c.code);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ConditionTableTest, testing::ValuesIn(kConditionCases),
                         [](const testing::TestParamInfo<ConditionCase>& info) {
                             std::string name;
                             for (const char* p = info.param.label; *p != '\0'; ++p) {
                                 // The test framework accepts only letters, digits and underscores
                                 // in these names. The cast matters because isalnum is undefined
                                 // for negative char values.
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             }
                             return name;
                         });

// The arguments used here would hold on the full test machine, so each 0 can come only from the
// reading that was taken away. The item and the code variable are reused from step to step.
TEST(ConditionReaders, ReaderFailuresGiveTheKindsCode) {
    FakeProbe probe = TestMachine();
    probe.bios_version.reset();
    UpdateItem item;
    item.chkkind = "BIOS_DT";
    item.chkargs = {"P05A", ">", "", "", ""};
    int code = 0;
    EXPECT_EQ(CheckUpdateItemKind(&item, code, probe), 0);
    EXPECT_EQ(code, 2000);

    // The version is put back so that the part code is the only reading missing for BIOS_NP.
    probe.bios_version = "P06A";
    probe.bios_part_code.reset();
    item.chkkind = "BIOS_NP";
    item.chkargs = {"P09A", "ABC", ">=", "", ""};
    EXPECT_EQ(CheckUpdateItemKind(&item, code, probe), 0);
    EXPECT_EQ(code, 2001);

    probe.drives.clear();
    item.chkkind = "FIRMWARE_ODD";
    item.chkargs = {"NORVANE", "DVD-RW X1", "1.00", ">", ""};
    EXPECT_EQ(CheckUpdateItemKind(&item, code, probe), 0);
    EXPECT_EQ(code, 2008);

    // The code still holds 2008 from the step above, so the 0 expected next shows that a null item
    // also overwrites it.
    EXPECT_EQ(CheckUpdateItemKind(nullptr, code, probe), 0);
    EXPECT_EQ(code, 0);
}

TEST(CompareOperators, ParsesWholeTexts) {
    // The parser gives 0 for "<", the same answer as for text it does not know, while
    // ConditionOperator below gives 2 for it. Blanks around an operator are not skipped.
    const std::pair<const char*, int> cases[] = {{">", 1},  {"<", 0},  {">=", 3}, {"<=", 4}, {"=", 5},
                                                 {"=>", 0}, {" >", 0}, {"> ", 0}, {"==", 0}, {"", 0}};
    for (const auto& [text, code] : cases) {
        EXPECT_EQ(ParseCompareOperator(text), code) << text;
    }
    EXPECT_EQ(ConditionOperator("<"), 2);
    EXPECT_EQ(ConditionOperator(">="), 3);
}

TEST(CompareOperators, NumbersAreUnsigned) {
    // As a signed 32-bit value 0x80000000 would be negative and not greater than 1. Operator codes
    // are 1 for >, 3 for >= and 4 for <=; code 0 holds for nothing, not even for equal numbers.
    EXPECT_EQ(CompareNumbersByOperator(0x80000000u, 1, 1), 1);
    EXPECT_EQ(CompareNumbersByOperator(5, 0, 5), 0);
    EXPECT_EQ(CompareNumbersByOperator(5, 3, 5), 1);
    EXPECT_EQ(CompareNumbersByOperator(4, 4, 5), 1);
    EXPECT_EQ(CompareNumbersByOperator(6, 4, 5), 0);
}

TEST(CompareVersions, FileVersionToText) {
    const FileVersion v{1, 2, 3, 4};
    // The result reuses the operator codes, seen from the file: 1 newer, 2 older, 5 equal, and 0
    // when the text cannot decide. Parts are compared from the left and the first difference ends
    // the comparison, so "1.2.4.0.9" gives 2 at 3 < 4 despite its fifth part. "1.2.3.4.0" matches
    // in all four parts and then has one too many, which gives 0.
    const std::pair<const char*, int> cases[] = {
        {"1.2.3.4", 5}, {"1.2.3.3", 1}, {"1.2.3.5", 2},   {"0.9", 1},       {"2", 2},
        {"1.2.3", 0},   {"", 0},        {"1.2.3.4.0", 0}, {"1.2.4.0.9", 2}, {"x.2.3.4", 1},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(CompareFileVersionToText(text, v), expected) << text;
    }
}

TEST(CompareVersions, TextsOfFourPartsOrFewer) {
    struct Case {
        const char* machine;
        const char* argument;
        int op;
        int expected;
    };
    const Case cases[] = {
        {"6.0.1.0", "6.0.1.0", 5, 1},
        {"6.0.1.0", "6.0", 1, 1},
        {"6", "6.0.0.0", 5, 1},
        {"1.05", "1.5", 5, 1},
        {"10.0", "9.9.9.9", 1, 1},
        {"1.2.3.4.9", "1.2.3.4.1", 5, 1},
        {"4294967296", "4294967295", 5, 1},
        {"1.0", "2.0", 2, 1},
        {"1.0", "2.0", 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CompareVersionByOperator(c.machine, c.argument, c.op), c.expected)
            << c.machine << " " << c.op << " " << c.argument;
    }
}

TEST(PathMacros, ExpandOntoTheProbesFolders) {
    FakeProbe probe = TestMachine();
    // A macro is replaced only at the start of the text and only in this exact case; other text
    // passes through unchanged and still counts as success. The program files folder ends up with
    // exactly one backslash, whether or not the text supplies it.
    const std::pair<const char*, const char*> cases[] = {
        {"%CSIDL_WINDOWS%x.dll", "/m/Windowsx.dll"},
        {"%CSIDL_SYSTEM%\\drivers\\x.sys", "/m/Windows/system32\\drivers\\x.sys"},
        {"%CSIDL_PROGRAM_FILES%norvane", "/m/Program Files\\norvane"},
        {"%CSIDL_PROGRAM_FILES%\\norvane", "/m/Program Files\\norvane"},
        {"%CSIDL_PROGRAM_FILES%", "/m/Program Files\\"},
        {"a%CSIDL_WINDOWS%", "a%CSIDL_WINDOWS%"},
        {"%Csidl_Windows%x", "%Csidl_Windows%x"},
    };
    for (const auto& [text, expected] : cases) {
        std::string path;
        EXPECT_EQ(ExpandPathMacros(text, path, probe), 1) << text;
        EXPECT_EQ(path, expected);
    }
}

TEST(PathMacros, FallbacksAndRefusals) {
    FakeProbe probe;
    // With empty folder names the expansion has to fall back to fixed paths on drive C.
    probe.windows.clear();
    probe.program_files.clear();
    std::string path = "unchanged";
    EXPECT_EQ(ExpandPathMacros("%CSIDL_WINDOWS%\\x", path, probe), 1);
    EXPECT_EQ(path, "C:\\Windows\\x");
    EXPECT_EQ(ExpandPathMacros("%CSIDL_PROGRAM_FILES%x", path, probe), 1);
    EXPECT_EQ(path, "C:\\Program Files\\x");

    // A refusal must leave the output alone, so the marker has to survive both calls. A text of
    // exactly the maximum length is still accepted, and one byte more is not.
    path = "unchanged";
    EXPECT_EQ(ExpandPathMacros("", path, probe), 0);
    EXPECT_EQ(ExpandPathMacros(std::string(kMaxExpandedPathBytes + 1, 'a'), path, probe), 0);
    EXPECT_EQ(path, "unchanged");
    EXPECT_EQ(ExpandPathMacros(std::string(kMaxExpandedPathBytes, 'a'), path, probe), 1);
}

TEST(PathMacros, OverlongPathFailsThePresenceTest) {
    FakeProbe probe = TestMachine();
    UpdateItem item;
    item.chkkind = "FILE_PRESENCE";
    // "When is not" would hold for a file that is merely absent. Expecting 0 shows that a path
    // that cannot be expanded fails the condition before the rule is applied.
    item.chkargs = {"%CSIDL_WINDOWS%\\" + std::string(300, 'a'), "When is not", "", "", ""};
    int code = 0;
    EXPECT_EQ(CheckUpdateItemKind(&item, code, probe), 0);
    EXPECT_EQ(code, 2003);
}

TEST(ReasonTexts, TableAndUnknown) {
    EXPECT_STREQ(GetReasonText(1000), "OS(운영체제) 유형이 맞지 않습니다.");
    EXPECT_STREQ(GetReasonText(1003), "제외 대상 아이템입니다.");
    EXPECT_STREQ(GetReasonText(2007), "(FILE_VERSION_BETWEEN)는 업데이트 조건에 해당되지 않습니다.");
    EXPECT_STREQ(GetReasonText(2009), "(FIRMWARE_HDD)는 업데이트 조건에 해당되지 않습니다.");
    // 999 and 2010 lie just outside the lowest and highest codes tested above, so they catch a
    // lookup that is off by one at either end.
    for (const int code : {0, 1, 100, 999, 2010, -1}) {
        EXPECT_STREQ(GetReasonText(code), "UNKNOWN") << code;
    }
}

TEST(RightTrimText, DropsTrailingBlanksTabsLineFeedsAndNuls) {
    // The explicit length of 7 keeps the NUL and the blank after it; without it the string would
    // end at the NUL. Carriage returns and leading blanks are not trimmed.
    EXPECT_EQ(RightTrim(std::string("ab \t\n\0 ", 7)), "ab");
    EXPECT_EQ(RightTrim(" a b"), " a b");
    EXPECT_EQ(RightTrim("a\r"), "a\r");
    EXPECT_EQ(RightTrim("   "), "");
}

}  // namespace
