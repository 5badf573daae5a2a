#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/catalog/machine_probe.h"
#include "engine/service/tav_web_service_soap.h"

namespace catalog_test {

// A machine made of plain values.
class FakeProbe : public MachineProbe {
public:
    std::optional<std::string> bios_version = "P06A";
    std::optional<std::string> bios_part_code = "ABC";
    std::map<std::u16string, std::u16string> drivers;
    std::vector<OpticalDriveRecord> drives;
    std::string windows = "/m/Windows";
    std::string system = "/m/Windows/system32";
    std::string program_files = "/m/Program Files";
    std::set<std::string> paths;
    std::map<std::string, FileVersion> versions;
    std::set<std::string> keys;
    std::map<std::pair<std::string, std::string>, std::u16string> strings;
    std::map<std::pair<std::string, std::string>, uint32_t> dwords;
    int bios_reads = 0;

    int ReadBiosVersion(std::string& out) override;
    int ReadBiosPartCode(std::string& out) override;
    int GetDriverVersion(std::u16string_view hardware_id, std::u16string& version) override;
    int ListOpticalDrives(std::vector<OpticalDriveRecord>& list) override;
    std::string WindowsFolder() override { return windows; }
    std::string SystemFolder() override { return system; }
    std::string ProgramFilesFolder() override { return program_files; }
    bool PathExists(const std::string& path) override { return paths.count(path) != 0; }
    int GetFileVersion(const std::string& path, FileVersion& version) override;
    bool RegistryKeyExists(std::string_view key) override { return keys.count(std::string(key)) != 0; }
    int ReadRegistryString(std::string_view key, std::string_view name, std::u16string& value) override;
    int ReadRegistryDword(std::string_view key, std::string_view name, uint32_t& value) override;
};

// One catalog entry as a test writes it: leaf name to text; absent names stay null.
struct EntrySpec {
    std::vector<std::pair<std::string, std::string>> texts;
    std::optional<std::vector<std::optional<std::string>>> excluded;  // GROUPITEM; nullopt entry: null slot
    std::optional<std::vector<std::optional<std::string>>> os_versions;  // GROUPOS
    // GROUPCMD: each line's ITEMCMD and arguments (missing ones null); nullopt line: null slot.
    std::optional<std::vector<std::optional<std::vector<std::optional<std::string>>>>> commands;
};

// Catalog answers built in a SOAP context of their own.
class CatalogFixture {
public:
    CatalogFixture();
    ~CatalogFixture();
    CatalogFixture(const CatalogFixture&) = delete;
    CatalogFixture& operator=(const CatalogFixture&) = delete;

    ns1__Content* Entry(const EntrySpec& spec);
    // A catalog of these entries; a null entry stands for a null slot.
    ns1__ContentCatalog* Catalog(const std::vector<ns1__Content*>& entries);
    // A catalog without a content list.
    ns1__ContentCatalog* CatalogWithoutList();

private:
    char* Copy(const std::optional<std::string>& text);
    struct soap* soap_;
};

// An entry that every machine takes: ALLOS 2, FILE_PRESENCE of a missing file, one command.
EntrySpec ApplicableEntry(const std::string& id, const std::string& kind = "1",
                          const std::string& autoinstall = "0", const std::string& independent = "0");

void WriteFile(const std::filesystem::path& path, const std::string& bytes);
std::string ReadFile(const std::filesystem::path& path);
// Applies a registry text (.reg form) to the current machine root's registry.
void SeedRegistry(const std::string& text);

}  // namespace catalog_test
