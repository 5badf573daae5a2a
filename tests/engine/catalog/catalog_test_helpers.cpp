#include "catalog_test_helpers.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engine/catalog/catalog_fields.h"
#include "engine/catalog/catalog_members.h"
#include "platform/machine_root.h"
#include "platform/reg_text.h"
#include "platform/registry_store.h"

namespace catalog_test {

// The counter goes up before the lookup and is shared with ReadBiosPartCode, so it counts
// attempts, including those that find nothing. On a miss the caller's string is left as it was.
int FakeProbe::ReadBiosVersion(std::string& out) {
    ++bios_reads;
    if (!bios_version) {
        return 0;
    }
    out = *bios_version;
    return 1;
}

int FakeProbe::ReadBiosPartCode(std::string& out) {
    ++bios_reads;
    if (!bios_part_code) {
        return 0;
    }
    out = *bios_part_code;
    return 1;
}

int FakeProbe::GetDriverVersion(std::u16string_view hardware_id, std::u16string& version) {
    // The match is exact and case-sensitive, so a test must store the id in the same spelling the
    // code under test will ask for.
    const auto found = drivers.find(std::u16string(hardware_id));
    if (found == drivers.end()) {
        return 0;
    }
    version = found->second;
    return 1;
}

int FakeProbe::ListOpticalDrives(std::vector<OpticalDriveRecord>& list) {
    // Appends to what the caller already holds and reports success even when there are no drives.
    list.insert(list.end(), drives.begin(), drives.end());
    return 1;
}

int FakeProbe::GetFileVersion(const std::string& path, FileVersion& version) {
    const auto found = versions.find(path);
    if (found == versions.end()) {
        return 0;
    }
    version = found->second;
    return 1;
}

int FakeProbe::ReadRegistryString(std::string_view key, std::string_view name, std::u16string& value) {
    // Strings and dwords live in separate maps, and RegistryKeyExists looks only at `keys`. A
    // value stored here is therefore not seen as a dword, nor does it make its key exist.
    const auto found = strings.find({std::string(key), std::string(name)});
    if (found == strings.end()) {
        return 0;
    }
    value = found->second;
    return 1;
}

int FakeProbe::ReadRegistryDword(std::string_view key, std::string_view name, uint32_t& value) {
    const auto found = dwords.find({std::string(key), std::string(name)});
    if (found == dwords.end()) {
        return 0;
    }
    value = found->second;
    return 1;
}

CatalogFixture::CatalogFixture() : soap_(soap_new()) {}

CatalogFixture::~CatalogFixture() {
    // The order matters: soap_destroy deletes the C++ objects, soap_end frees the soap_malloc and
    // soap_strdup data, and both need the context that soap_free then releases.
    soap_destroy(soap_);
    soap_end(soap_);
    soap_free(soap_);
}

char* CatalogFixture::Copy(const std::optional<std::string>& text) {
    // Keeps null and empty apart: nullopt becomes a null pointer, while an empty string becomes a
    // real, empty C string.
    return text ? soap_strdup(soap_, text->c_str()) : nullptr;
}

ns1__Content* CatalogFixture::Entry(const EntrySpec& spec) {
    ns1__Content* content = soap_new_ns1__Content(soap_);
    for (const auto& [name, text] : spec.texts) {
        bool known = false;
        for (size_t i = 0; i < kItemTextCount; ++i) {
            if (name == kItemTextNames[i]) {
                // The two tables run in parallel: index i names a leaf in one and points to its
                // member in the other. If a name occurs twice in the spec, the later text wins.
                content->*kContentTexts[i] = Copy(text);
                known = true;
            }
        }
        // A misspelt leaf name fails the test here instead of quietly leaving the member null.
        EXPECT_TRUE(known) << name;
    }
    // Three cases stay distinct: no value leaves the group pointer null, an empty vector gives a
    // group of size 0, and a filled one gives its slots. The other two groups follow the same
    // pattern.
    if (spec.excluded) {
        content->GROUPITEM = soap_new_ns1__ArrayOfEXCLUEITEM(soap_);
        content->GROUPITEM->__sizeEXCLUEITEM = static_cast<int>(spec.excluded->size());
        // One pointer more than needed is allocated, so an empty list still asks for a non-zero
        // block. Two entries give room for three pointers but a size of 2; the spare one is not
        // set.
        content->GROUPITEM->EXCLUEITEM = static_cast<ns1__EXCLUEITEM**>(
            soap_malloc(soap_, sizeof(ns1__EXCLUEITEM*) * (spec.excluded->size() + 1)));
        for (size_t i = 0; i < spec.excluded->size(); ++i) {
            ns1__EXCLUEITEM* entry = nullptr;
            if ((*spec.excluded)[i]) {
                entry = soap_new_ns1__EXCLUEITEM(soap_);
                entry->EXITEMID = Copy((*spec.excluded)[i]);
            }
            // soap_malloc does not clear its memory, so null slots have to be written too.
            content->GROUPITEM->EXCLUEITEM[i] = entry;
        }
    }
    if (spec.os_versions) {
        content->GROUPOS = soap_new_ns1__ArrayOfITEMOS(soap_);
        content->GROUPOS->__sizeITEMOS = static_cast<int>(spec.os_versions->size());
        content->GROUPOS->ITEMOS = static_cast<ns1__ITEMOS**>(
            soap_malloc(soap_, sizeof(ns1__ITEMOS*) * (spec.os_versions->size() + 1)));
        for (size_t i = 0; i < spec.os_versions->size(); ++i) {
            ns1__ITEMOS* entry = nullptr;
            if ((*spec.os_versions)[i]) {
                entry = soap_new_ns1__ITEMOS(soap_);
                entry->ITEMOSVERSION = Copy((*spec.os_versions)[i]);
            }
            content->GROUPOS->ITEMOS[i] = entry;
        }
    }
    if (spec.commands) {
        content->GROUPCMD = soap_new_ns1__ArrayOfITEMCMDLINE(soap_);
        content->GROUPCMD->__sizeITEMCMDLINE = static_cast<int>(spec.commands->size());
        content->GROUPCMD->ITEMCMDLINE = static_cast<ns1__ITEMCMDLINE**>(
            soap_malloc(soap_, sizeof(ns1__ITEMCMDLINE*) * (spec.commands->size() + 1)));
        for (size_t i = 0; i < spec.commands->size(); ++i) {
            ns1__ITEMCMDLINE* line = nullptr;
            if ((*spec.commands)[i]) {
                line = soap_new_ns1__ITEMCMDLINE(soap_);
                const auto& texts = *(*spec.commands)[i];
                char** slots[] = {&line->ITEMCMD,     &line->ITEMCMDARG1, &line->ITEMCMDARG2,
                                  &line->ITEMCMDARG3, &line->ITEMCMDARG4, &line->ITEMCMDARG5};
                // Texts fill the slots by position: {"EXECUTE", "setup.exe"} sets ITEMCMD and
                // ITEMCMDARG1 and leaves the other four null. Texts past the sixth are dropped.
                for (size_t t = 0; t < texts.size() && t < 6; ++t) {
                    *slots[t] = Copy(texts[t]);
                }
            }
            content->GROUPCMD->ITEMCMDLINE[i] = line;
        }
    }
    return content;
}

ns1__ContentCatalog* CatalogFixture::Catalog(const std::vector<ns1__Content*>& entries) {
    ns1__ContentCatalog* catalog = soap_new_ns1__ContentCatalog(soap_);
    catalog->ContentList = soap_new_ns1__ArrayOfContent(soap_);
    catalog->ContentList->__sizeContent = static_cast<int>(entries.size());
    catalog->ContentList->Content =
        static_cast<ns1__Content**>(soap_malloc(soap_, sizeof(ns1__Content*) * (entries.size() + 1)));
    for (size_t i = 0; i < entries.size(); ++i) {
        // Only the pointer is stored, so the entries should come from this same fixture and share
        // its lifetime.
        catalog->ContentList->Content[i] = entries[i];
    }
    return catalog;
}

ns1__ContentCatalog* CatalogFixture::CatalogWithoutList() {
    return soap_new_ns1__ContentCatalog(soap_);
}

EntrySpec ApplicableEntry(const std::string& id, const std::string& kind, const std::string& autoinstall,
                          const std::string& independent) {
    EntrySpec spec;
    // The check holds because the file is absent: "When is not" is met as long as nobody creates
    // missing.dll. A FakeProbe with empty `paths` satisfies it.
    spec.texts = {{"ID", id},
                  {"NAME", "Item " + id},
                  {"KIND", kind},
                  {"ALLOS", "2"},
                  {"AUTOINSTALL", autoinstall},
                  {"INDEPENDENTINSTALL", independent},
                  {"CHKKIND", "FILE_PRESENCE"},
                  {"CHKARG1", "%CSIDL_WINDOWS%\\missing.dll"},
                  {"CHKARG2", "When is not"}};
    spec.commands = std::vector<std::optional<std::vector<std::optional<std::string>>>>{
        std::vector<std::optional<std::string>>{"EXECUTE", "setup.exe"}};
    return spec;
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    // ASSERT leaves only this function, not the calling test, which goes on with the failure
    // recorded.
    ASSERT_TRUE(out.good()) << path;
}

// A file that cannot be opened also reads as an empty string, so a test that must tell missing
// from empty has to ask the filesystem.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void SeedRegistry(const std::string& text) {
    const platform::RegTextParse parse = platform::ParseRegText(text);
    // Text that does not parse stops here, before the store is opened, so nothing of it is
    // applied.
    ASSERT_EQ(parse.error_line, 0) << parse.error;
    long status = 0;
    auto store = platform::RegistryStore::Open(platform::CurrentMachineRoot().RegistryDatabase(), status);
    ASSERT_NE(store, nullptr) << status;
    int failed_line = 0;
    ASSERT_EQ(platform::ApplyRegText(*store, parse.changes, failed_line), 0) << failed_line;
}

}  // namespace catalog_test
