/*
 * Gives each test a temporary directory that stands in for a whole machine, with its own registry
 * database and product folder. SetUp makes that directory the current machine root, so code that
 * asks for product paths lands inside it, and TearDown points the root back to the environment and
 * deletes the tree. The registry helpers open the store anew for each call and fail the running
 * test on an error.
 */
#include "tests/engine/install/install_test_helpers.h"

#include <stdlib.h>

#include <fstream>
#include <sstream>

#include "engine/common/product_paths.h"
#include "platform/machine_root.h"
#include "platform/reg_text.h"

void MachineRootTest::SetUp() {
    std::string pattern = (std::filesystem::temp_directory_path() / "patchwell-install-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so pattern holds the real directory name
    // afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    platform::SetCurrentMachineRoot(platform::MachineRoot::Under(root_));
    // Must follow the switch of the root, since ProductFolder() takes no root and would otherwise
    // name a folder elsewhere.
    std::filesystem::create_directories(ProductFolder());
}

void MachineRootTest::TearDown() {
    platform::SetCurrentMachineRoot(platform::MachineRoot::FromEnvironment());
    std::error_code error;
    // The error_code overload keeps a failed deletion from throwing out of the teardown.
    std::filesystem::remove_all(root_, error);
}

// May return null after recording a failure, so callers check the pointer before use.
std::unique_ptr<platform::RegistryStore> MachineRootTest::OpenStore() {
    long status = 0;
    auto store =
        platform::RegistryStore::Open(platform::MachineRoot::Under(root_).RegistryDatabase(), status);
    EXPECT_NE(store, nullptr) << status;
    return store;
}

// Several values can go under one key by repeated calls, which relies on CreateKey returning 0 for
// an existing key.
void MachineRootTest::SetString(std::string_view key, std::string_view name, std::string_view text) {
    auto store = OpenStore();
    ASSERT_NE(store, nullptr);
    platform::RegistryStore::KeyId id = 0;
    ASSERT_EQ(store->CreateKey(platform::RegistryStore::kLocalMachine, key, id), 0);
    std::u16string units;
    ASSERT_TRUE(platform::Utf8ToUtf16(text, units));
    ASSERT_EQ(store->SetValue(id, name, platform::REG_SZ, platform::EncodeRegistryString(units)), 0);
}

void MachineRootTest::ImportReg(const std::filesystem::path& file) {
    const platform::RegTextParse parse = platform::ParseRegText(ReadWholeFile(file));
    ASSERT_EQ(parse.error_line, 0) << parse.error;
    auto store = OpenStore();
    ASSERT_NE(store, nullptr);
    int failed_line = 0;
    ASSERT_EQ(platform::ApplyRegText(*store, parse.changes, failed_line), 0) << failed_line;
}

std::filesystem::path MachineRootTest::ArchiveFolder(std::string_view item_id) const {
    return ProductPath("Archives") / std::string(item_id);
}

std::filesystem::path MachineRootTest::InfFolder() const {
    return root_ / "Windows" / "Inf";
}

std::string ReadWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteWholeFile(const std::filesystem::path& path, std::string_view bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}
