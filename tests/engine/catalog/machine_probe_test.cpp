/*
 * Tests how file versions are found in raw bytes and how the real machine probe answers the update
 * conditions. The first group builds version records with RecordBytes and searches them in
 * strings, in the running test program and in things that are not regular files. The second group
 * seeds files and registry text under a temporary machine root and evaluates whole conditions
 * through CheckUpdateItemKind. A condition that holds gives code 1; one that fails gives a code
 * that depends on its kind.
 */
#include "engine/catalog/machine_probe.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "catalog_test_helpers.h"
#include "engine/catalog/embedded_version.h"
#include "engine/catalog/update_conditions.h"
#include "tests/engine/common/test_machine_root.h"

// Puts a version record into this test program itself, which EmbeddedInThisProgram later reads
// back from the executable file.
PATCHWELL_EMBED_FILE_VERSION(7, 8, 9, 10);

namespace {

using catalog_test::ReadFile;
using catalog_test::SeedRegistry;
using catalog_test::WriteFile;

std::string RecordBytes(uint16_t major, uint16_t minor, uint16_t build, uint16_t revision) {
    const EmbeddedVersionRecord record = MakeEmbeddedVersionRecord(major, minor, build, revision);
    return std::string(reinterpret_cast<const char*>(&record), sizeof record);
}

// A REG_MULTI_SZ of one string in the registry's hex(7) form.
std::string MultiSzHex(const std::string& text) {
    std::string hex = "hex(7):";
    auto add = [&hex](unsigned byte) {
        // Room for two hex digits, the comma and the terminating zero.
        char part[4];
        std::snprintf(part, sizeof part, "%02x,", byte);
        hex += part;
    };
    // Writes each character as UTF-16 with the low byte first, which this does correctly for ASCII
    // text. "A" gives hex(7):41,00,00,00,00,00.
    for (const char c : text) {
        add(static_cast<unsigned char>(c));
        add(0);
    }
    // Four zero bytes are two UTF-16 terminators: one ends the string, the other ends the list of
    // strings.
    for (int i = 0; i < 4; ++i) {
        add(0);
    }
    // Drops the comma after the last byte.
    hex.pop_back();
    return hex;
}

// A record counts only when it is complete, but it may start at any offset. The header case passes
// its length of 5 explicitly because the literal contains a zero byte, which puts the record at
// offset 5, so the search cannot rely on alignment.
TEST(FileVersionRecord, FoundInBytesWhereverItLies) {
    const std::string record = RecordBytes(1, 2, 3, 4);
    const struct {
        const char* label;
        std::string bytes;
        int result;
    } cases[] = {
        {"record alone", record, 1},
        {"after a PE-like header at an odd offset", std::string("MZ\x90\0\3", 5) + record + "tail", 1},
        {"cut short", record.substr(0, record.size() - 20), 0},
        {"key without signature", record.substr(0, 40) + std::string(52, '\0'), 0},
        {"no record", std::string(4096, 'x'), 0},
        {"empty", "", 0},
    };
    for (const auto& c : cases) {
        FileVersion version;
        EXPECT_EQ(FindFileVersion(c.bytes, version), c.result) << c.label;
        // The fields are compared only after a hit; a miss promises nothing about them here.
        if (c.result == 1) {
            EXPECT_EQ(version.major, 1u);
            EXPECT_EQ(version.minor, 2u);
            EXPECT_EQ(version.build, 3u);
            EXPECT_EQ(version.revision, 4u);
        }
    }
}

TEST(FileVersionRecord, FirstValidRecordWins) {
    std::string bytes =
        RecordBytes(1, 2, 3, 4).substr(0, 40) + "junk" + RecordBytes(5, 6, 7, 8) + RecordBytes(9, 9, 9, 9);
    FileVersion version;
    ASSERT_EQ(FindFileVersion(bytes, version), 1);
    EXPECT_EQ(version.major, 5u);
    EXPECT_EQ(version.revision, 8u);
}

TEST(FileVersionRecord, EmbeddedInThisProgram) {
    FileVersion version;
    // On Linux this path leads to the file of the running program.
    ASSERT_EQ(GetFileVersion("/proc/self/exe", version), 1);
    EXPECT_EQ(version.major, 7u);
    EXPECT_EQ(version.minor, 8u);
    EXPECT_EQ(version.build, 9u);
    EXPECT_EQ(version.revision, 10u);
}

TEST(FileVersionRecord, OnlyRegularFilesAreRead) {
    TestMachineRoot root;
    const std::filesystem::path fifo = root.Base() / "pipe";
    // Opening a FIFO for reading normally waits for a writer, and none ever comes here, so the
    // file type has to be ruled out without such an open.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    FileVersion version;
    EXPECT_EQ(GetFileVersion(fifo.string(), version), 0);  // must not block
    EXPECT_EQ(GetFileVersion(root.Base().string(), version), 0);
    EXPECT_EQ(GetFileVersion((root.Base() / "missing").string(), version), 0);
}

class RealProbeTest : public testing::Test {
protected:
    // Declared before the probe, so the root is set up first and torn down last.
    TestMachineRoot root_;
    RealMachineProbe probe_;

    // Evaluates one condition as the engine would, through an item that carries only its kind and
    // arguments. Arguments a case leaves out are empty strings.
    int Check(const std::string& kind, std::array<std::string, 5> args, int& code) {
        UpdateItem item;
        item.chkkind = kind;
        item.chkargs = std::move(args);
        return CheckUpdateItemKind(&item, code, probe_);
    }
};

TEST_F(RealProbeTest, FilesUnderTheMachineRoot) {
    const auto& machine = root_.Root();
    WriteFile(machine.ProgramFiles() / "norvane" / "Norvane Patchwell" / "client.bin",
              "prefix" + RecordBytes(1, 2, 3, 4));
    WriteFile(machine.Windows() / "notepad.exe", "x");
    WriteFile(machine.System32() / "drivers" / "x.sys", RecordBytes(2, 0, 0, 0));

    struct Case {
        std::string kind;
        std::array<std::string, 5> args;
        int result;
        int code;
    };
    const Case cases[] = {
        {"FILE_PRESENCE", {"%CSIDL_WINDOWS%\\notepad.exe", "When is"}, 1, 1},
        {"FILE_PRESENCE", {"%CSIDL_WINDOWS%notepad.exe", "When is"}, 0, 2003},
        {"FILE_PRESENCE", {"%CSIDL_PROGRAM_FILES%norvane\\Norvane Patchwell", "When is"}, 1, 1},
        {"FILE_VERSION",
         {"%CSIDL_PROGRAM_FILES%\\norvane\\Norvane Patchwell\\client.bin", "1.2.3.3", ">"},
         1,
         1},
        {"FILE_VERSION",
         {"%CSIDL_PROGRAM_FILES%\\norvane\\Norvane Patchwell\\client.bin", "1.2.3.4", "<"},
         0,
         2004},
        {"FILE_VERSION", {"%CSIDL_WINDOWS%\\notepad.exe", "1.0.0.0", ">"}, 0, 2004},
        {"FILE_VERSION_BETWEEN", {"%CSIDL_SYSTEM%\\drivers\\x.sys", "1.0.0.0", "2.0.0.1"}, 1, 1},
    };
    for (const Case& c : cases) {
        // Starts from a value no case expects, so a call that leaves the code unset is noticed.
        int code = -1;
        EXPECT_EQ(Check(c.kind, c.args, code), c.result) << c.kind << " " << c.args[0];
        EXPECT_EQ(code, c.code) << c.kind << " " << c.args[0];
    }
}

TEST_F(RealProbeTest, RegistryAndDrivers) {
    // The driver's version is reached in two steps: the device under Enum matches by its
    // HardwareID, and its Driver value names the subkey of Class that holds DriverVersion.
    SeedRegistry(
        "Windows Registry Editor Version 5.00\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor\\Tool]\n"
        "\"Count\"=dword:00000005\n"
        "\"Version\"=\"6.0.1.0\"\n"
        "\"Long\"=\"" +
        std::string(300, '9') +
        "\"\n"
        "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\PCI\\VEN_AAAA&DEV_0001\\1]\n"
        "\"HardwareID\"=" +
        MultiSzHex("PCI\\VEN_AAAA&DEV_0001") +
        "\n"
        "\"Driver\"=\"{4d36e972-e325-11ce-bfc1-08002be10318}\\\\0001\"\n"
        "\"ClassGUID\"=\"{4d36e972-e325-11ce-bfc1-08002be10318}\"\n"
        "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Class\\"
        "{4d36e972-e325-11ce-bfc1-08002be10318}\\0001]\n"
        "\"DriverVersion\"=\"8.4.13.0\"\n");
    struct Case {
        std::string kind;
        std::array<std::string, 5> args;
        int result;
        int code;
    };
    const Case cases[] = {
        {"REG_KEY_PRESENCE", {"SOFTWARE\\Vendor\\Tool", "When is"}, 1, 1},
        {"REG_KEY_PRESENCE", {"software\\vendor\\tool", "When is"}, 1, 1},
        {"REG_KEY_PRESENCE", {"SOFTWARE\\Vendor\\None", "When is not"}, 1, 1},
        {"REG_VALUE", {"SOFTWARE\\Vendor\\Tool", "Count", "DWORD", "5", "="}, 1, 1},
        {"REG_VALUE", {"SOFTWARE\\Vendor\\Tool", "Count", "DWORD", "5", ">"}, 0, 2006},
        {"REG_VALUE", {"SOFTWARE\\Vendor\\Tool", "Version", "REG_SZ", "6.0.0.9", ">"}, 1, 1},
        {"REG_VALUE", {"SOFTWARE\\Vendor\\Tool", "Long", "REG_SZ", "1", ">"}, 0, 2006},
        {"REG_VALUE", {"SOFTWARE\\Vendor\\Tool", "Version", "DWORD", "1", ">"}, 0, 2006},
        {"DEVICE_DRIVER", {"8.4.12.0", "pci\\ven_aaaa&dev_0001", ">"}, 1, 1},
        {"DEVICE_DRIVER", {"8.4.13.0", "PCI\\VEN_AAAA&DEV_0001", ">"}, 0, 2002},
        {"DEVICE_DRIVER", {"1.0.0.0", "PCI\\VEN_BBBB", ">"}, 0, 2002},
    };
    for (const Case& c : cases) {
        int code = -1;
        EXPECT_EQ(Check(c.kind, c.args, code), c.result) << c.kind << " " << c.args[1] << " " << c.args[4];
        EXPECT_EQ(code, c.code) << c.kind << " " << c.args[1];
    }
}

// Nothing is seeded under the root, so there is no BIOS data to read. Both kinds must then fail,
// each with its own code, rather than count as met.
TEST_F(RealProbeTest, MissingDebuggerFailsTheBiosKinds) {
    int code = -1;
    EXPECT_EQ(Check("BIOS_DT", {"P05A", ">"}, code), 0);
    EXPECT_EQ(code, 2000);
    EXPECT_EQ(Check("BIOS_NP", {"P05A", "ABC", ">"}, code), 0);
    EXPECT_EQ(code, 2001);
}

}  // namespace
