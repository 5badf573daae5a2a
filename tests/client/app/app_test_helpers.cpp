#include "tests/client/app/app_test_helpers.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "engine/common/product_paths.h"
#include "engine/common/text_conversion.h"
#include "engine/settings/product_settings.h"
#include "engine/settings/registry.h"
#include "platform/reg_text.h"
#include "platform/registry_store.h"

namespace app_test {

namespace {

void SetValue(const char* key_path, const char* name, uint32_t type, const std::vector<uint8_t>& bytes) {
    long status = -1;
    auto store = platform::RegistryStore::Open(platform::CurrentMachineRoot().RegistryDatabase(), status);
    ASSERT_NE(store, nullptr);
    platform::RegistryStore::KeyId key = 0;
    ASSERT_EQ(store->CreateKey(platform::RegistryStore::kLocalMachine, key_path, key), 0);
    ASSERT_EQ(store->SetValue(key, name, type, bytes), 0);
}

std::vector<uint8_t> StringBytes(const std::string& value) {
    std::vector<uint8_t> bytes;
    for (const char16_t unit : Utf8ToWide(value) + u'\0') {
        bytes.push_back(static_cast<uint8_t>(unit & 0xff));
        bytes.push_back(static_cast<uint8_t>(unit >> 8));
    }
    return bytes;
}

}  // namespace

AppMachine::AppMachine() {
    long status = -1;
    auto store = platform::RegistryStore::Open(platform::CurrentMachineRoot().RegistryDatabase(), status);
    EXPECT_NE(store, nullptr);
    platform::RegistryStore::KeyId key = 0;
    EXPECT_EQ(store->CreateKey(platform::RegistryStore::kLocalMachine, kProductKeyPath, key), 0);
    std::filesystem::create_directories(ProductPath(""));
}

void AppMachine::ImportProfile() const {
    std::ifstream file(std::filesystem::path(PATCHWELL_SOURCE_DIR) / "resources" / "machine-profile.reg");
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const platform::RegTextParse parsed = platform::ParseRegText(text);
    ASSERT_EQ(parsed.error_line, 0) << parsed.error;
    long status = -1;
    auto store = platform::RegistryStore::Open(platform::CurrentMachineRoot().RegistryDatabase(), status);
    ASSERT_NE(store, nullptr);
    int failed_line = 0;
    ASSERT_EQ(platform::ApplyRegText(*store, parsed.changes, failed_line), 0) << failed_line;
}

void AppMachine::WriteString(const char* name, const std::string& value) const {
    WriteProductString(name, value);
}

void WriteProductString(const char* name, const std::string& value) {
    SetValue(kProductKeyPath, name, platform::REG_SZ, StringBytes(value));
}

void WriteMachineString(const char* key, const char* name, const std::string& value) {
    SetValue(key, name, platform::REG_SZ, StringBytes(value));
}

void AppMachine::WriteDword(const char* name, uint32_t value) const {
    EXPECT_EQ(WriteProductDword(name, value), 1);
}

void AppMachine::WriteDocument(const char* name, const std::string& text) const {
    std::ofstream(ProductPath(name), std::ios::binary) << text;
}

}  // namespace app_test
