/*
 * Runs the product's setting readers and writers against a registry store under a temporary
 * machine root that each test gets anew. The product key is absent until a test calls
 * CreateProductKey, because the writers fail without it and do not create it. Most values go in
 * and out through the functions under test, while values of a wrong type are put straight into the
 * store.
 */
#include "engine/settings/product_settings.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/settings/registry.h"
#include "platform/registry_store.h"
#include "tests/engine/common/test_machine_root.h"

namespace {

using platform::RegistryStore;
namespace win32_error = platform::win32_error;

class ProductSettingsTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running without a temporary root.
    void SetUp() override { ASSERT_FALSE(root_.Base().empty()); }

    void CreateProductKey() {
        long status = -1;
        auto store = RegistryStore::Open(root_.Root().RegistryDatabase(), status);
        ASSERT_NE(store, nullptr);
        RegistryStore::KeyId key = 0;
        ASSERT_EQ(store->CreateKey(RegistryStore::kLocalMachine, kProductKeyPath, key),
                  win32_error::kSuccess);
    }

    // Looks through CRegistry, whose Open returns 1 when the key is there.
    bool ProductKeyExists() {
        CRegistry registry;
        return registry.Open(kProductKeyPath) == 1;
    }

    TestMachineRoot root_;
};

TEST_F(ProductSettingsTest, WithoutTheProductKeyReadsGiveDefaultsAndWritesFail) {
    EXPECT_EQ(ReadLiveOption(), 0u);
    EXPECT_EQ(ReadUpdateProgress(), 0u);
    EXPECT_EQ(ReadEulaAccepted(), 0);
    const std::pair<const char*, std::function<int()>> writers[] = {
        {"WriteLiveOption", [] { return WriteLiveOption(kLiveOptionNotifyOnly); }},
        {"WriteUpdateProgress", [] { return WriteUpdateProgress(); }},
        {"WriteUpdateProgress(1)", [] { return WriteUpdateProgress(kUpdateProgressDownloading); }},
        {"WriteLastCheckTime", [] { return WriteLastCheckTime(); }},
        {"WriteSelfUpdateFlag", [] { return WriteSelfUpdateFlag(); }},
        {"WriteEulaAccepted", [] { return WriteEulaAccepted(); }},
        {"WriteProductDword", [] { return WriteProductDword(kUserRegistrationValue, 1); }},
    };
    for (const auto& [name, write] : writers) {
        EXPECT_EQ(write(), 0) << name;
        // Checked after each writer, so the message names the one that made the key.
        EXPECT_FALSE(ProductKeyExists()) << name << " created the product key";
    }
}

// A stored 0 and a missing value both read as not accepted. The values 7 and 0xFFFFFFFF come back
// as 1, not as stored, so callers may compare with 1.
TEST_F(ProductSettingsTest, EulaIsAcceptedByAnyValueButZero) {
    CreateProductKey();
    EXPECT_EQ(ReadEulaAccepted(), 0);
    struct Case {
        uint32_t stored;
        int accepted;
    };
    for (const Case c : {Case{0, 0}, Case{1, 1}, Case{7, 1}, Case{0xFFFFFFFF, 1}}) {
        ASSERT_EQ(WriteProductDword(kUserRegistrationValue, c.stored), 1);
        EXPECT_EQ(ReadEulaAccepted(), c.accepted) << c.stored;
    }
    // Back to 0 first, so the 1 read below can come from WriteEulaAccepted alone.
    ASSERT_EQ(WriteProductDword(kUserRegistrationValue, 0), 1);
    ASSERT_EQ(WriteEulaAccepted(), 1);
    uint32_t stored = 0;
    ASSERT_EQ(ReadProductDword(kUserRegistrationValue, stored), 1);
    EXPECT_EQ(stored, 1u);
    EXPECT_EQ(ReadEulaAccepted(), 1);
}

TEST_F(ProductSettingsTest, ValuesReadBackAsWritten) {
    CreateProductKey();
    EXPECT_EQ(ReadLiveOption(), 0u);
    ASSERT_EQ(WriteLiveOption(kLiveOptionThursday), 1);
    EXPECT_EQ(ReadLiveOption(), 104u);

    // Without an argument the function writes the installing state.
    ASSERT_EQ(WriteUpdateProgress(), 1);
    EXPECT_EQ(ReadUpdateProgress(), static_cast<uint32_t>(kUpdateProgressInstalling));
    ASSERT_EQ(WriteUpdateProgress(kUpdateProgressIdle), 1);
    EXPECT_EQ(ReadUpdateProgress(), 0u);

    ASSERT_EQ(WriteSelfUpdateFlag(), 1);
    uint32_t flag = 0;
    ASSERT_EQ(ReadProductDword(kSelfUpdateValue, flag), 1);
    EXPECT_EQ(flag, 1u);

    // The stamp is taken from the running clock, so it is held between two readings around the
    // write instead of being compared with one value.
    const uint32_t before = CurrentTimeStamp();
    ASSERT_EQ(WriteLastCheckTime(), 1);
    const uint32_t after = CurrentTimeStamp();
    uint32_t stamp = 0;
    ASSERT_EQ(ReadProductDword(kLastInquiryValue, stamp), 1);
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, after);
}

TEST_F(ProductSettingsTest, AValueThatIsNotADwordReadsAsAbsent) {
    CreateProductKey();
    long status = -1;
    auto store = RegistryStore::Open(root_.Root().RegistryDatabase(), status);
    ASSERT_NE(store, nullptr);
    RegistryStore::KeyId key = 0;
    ASSERT_EQ(store->OpenKey(RegistryStore::kLocalMachine, kProductKeyPath, key), win32_error::kSuccess);
    // Eight bytes of 1 are neither the type nor the size of a DWORD. A reader that ignored the
    // type would find something other than zero and report the licence as accepted.
    const std::vector<uint8_t> eight_bytes(8, 1);
    ASSERT_EQ(store->SetValue(key, kLiveOptionValue, platform::REG_BINARY, eight_bytes),
              win32_error::kSuccess);
    ASSERT_EQ(store->SetValue(key, kUserRegistrationValue, platform::REG_BINARY, eight_bytes),
              win32_error::kSuccess);
    EXPECT_EQ(ReadLiveOption(), 0u);
    EXPECT_EQ(ReadEulaAccepted(), 0);
}

}  // namespace
