/*
 * Checks how the OS language id is found and how it maps to a name in the client and agent tables.
 * The install language in the registry store is consulted first, and the locale variables stand in
 * when it is absent or unusable. Each case therefore sets up both sources, a fresh machine root
 * and a scoped locale, before it asks for the id. The environment belongs to the whole process, so
 * the locale has to be restored after each test.
 */
#include "engine/common/os_language.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/registry_store.h"
#include "tests/engine/common/test_machine_root.h"

namespace {

// Sets the locale variables for one test and puts the old values back.
class ScopedLocale {
public:
    // All three variables are cleared first, so that a LANG from the machine running the tests
    // cannot leak in. A null argument leaves them all unset.
    explicit ScopedLocale(const char* lc_all) {
        for (const char* name : kNames) {
            const char* value = getenv(name);
            // The optional keeps a variable that was unset apart from one set to an empty string,
            // so the destructor can restore either state exactly.
            saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
            unsetenv(name);
        }
        if (lc_all != nullptr) {
            setenv("LC_ALL", lc_all, 1);
        }
    }
    ~ScopedLocale() {
        for (std::size_t i = 0; i < std::size(kNames); ++i) {
            if (saved_[i]) {
                setenv(kNames[i], saved_[i]->c_str(), 1);
            } else {
                unsetenv(kNames[i]);
            }
        }
    }

private:
    static constexpr const char* kNames[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    std::vector<std::optional<std::string>> saved_;
};

// Writes the install language the way the lookup reads it, as an encoded REG_SZ value. A failed
// ASSERT here only leaves this helper; the calling test runs on.
void SeedInstallLanguage(const platform::MachineRoot& root, const std::u16string& text) {
    long status = 0;
    auto store = platform::RegistryStore::Open(root.RegistryDatabase(), status);
    ASSERT_TRUE(store);
    platform::RegistryStore::KeyId key = 0;
    ASSERT_EQ(store->CreateKey(platform::RegistryStore::kLocalMachine,
                               "SYSTEM\\CurrentControlSet\\Control\\Nls\\Language", key),
              0);
    ASSERT_EQ(store->SetValue(key, "InstallLanguage", platform::REG_SZ, platform::EncodeRegistryString(text)),
              0);
}

struct LanguageCase {
    const char16_t* install_language;
    int client_id;
    const char* client_name;
    int agent_id;
    const char* agent_name;
};

TEST(OsLanguageTest, InstallLanguageGivesIdAndNameInBothForms) {
    // The client form splits Chinese by region while the agent form does not: 0404 gives 0x99 for
    // the client but 0x04 for the agent, and 0804 gives 0x04 for both. Otherwise the low byte is
    // the id, as 0c0a gives 0x0A. 0417 has an id but no name.
    const LanguageCase cases[] = {
        {u"0404", 0x99, "T-CHINESE", 0x04, "CHINESE"}, {u"0804", 0x04, "S-CHINESE", 0x04, "CHINESE"},
        {u"0412", 0x12, "KOREAN", 0x12, "KOREAN"},     {u"0409", 0x09, "ENGLISH", 0x09, "ENGLISH"},
        {u"0c0a", 0x0A, "SPANISH", 0x0A, "SPANISH"},   {u"0417", 0x17, nullptr, 0x17, nullptr},
    };
    // Korean on purpose: the cases other than 0412 would fail if the locale won over the registry
    // value.
    ScopedLocale locale("ko_KR.UTF-8");
    for (const auto& c : cases) {
        TestMachineRoot root;
        SeedInstallLanguage(root.Root(), c.install_language);
        int id = -1;
        EXPECT_EQ(GetOSLanguage(id), 1);
        EXPECT_EQ(id, c.client_id);
        EXPECT_STREQ(GetLanguageName(id), c.client_name);
        EXPECT_EQ(GetOSLanguage(id, LanguageTable::kAgent), 1);
        EXPECT_EQ(id, c.agent_id);
        EXPECT_STREQ(GetLanguageName(id, LanguageTable::kAgent), c.agent_name);
    }
}

TEST(OsLanguageTest, LocaleStandsInWithoutInstallLanguage) {
    const struct {
        const char* locale;
        int id;
    } cases[] = {
        {"zh_TW.UTF-8", 0x99}, {"zh_CN.UTF-8", 0x04}, {"de_DE.UTF-8@euro", 0x07}, {"C", 0}, {nullptr, 0},
    };
    for (const auto& c : cases) {
        TestMachineRoot root;
        ScopedLocale locale(c.locale);
        // Starts at -1 so that an id of 0, expected for C and for no locale, proves that the call
        // wrote it.
        int id = -1;
        EXPECT_EQ(GetOSLanguage(id), 1);
        EXPECT_EQ(id, c.id) << (c.locale ? c.locale : "(unset)");
        // Asking for the language must not leave a registry database behind where there was none.
        EXPECT_FALSE(std::filesystem::exists(root.Root().RegistryDatabase())) << "a store was created";
    }
}

TEST(OsLanguageTest, BadInstallLanguageFallsBackToTheLocale) {
    ScopedLocale locale("ja_JP.UTF-8");
    // Empty, not hexadecimal, too long and zero: each is refused, and the id comes from the
    // Japanese locale, 0x11.
    for (const char16_t* text : {u"", u"zz", u"12345", u"0"}) {
        TestMachineRoot root;
        SeedInstallLanguage(root.Root(), text);
        int id = -1;
        GetOSLanguage(id);
        EXPECT_EQ(id, 0x11);
    }
}

TEST(OsLanguageTest, NameTables) {
    // Covers both ends and the gaps of the tables, and ids outside them, which give null rather
    // than a bad read. 0x99 exists only in the client table.
    const struct {
        int id;
        const char* client;
        const char* agent;
    } cases[] = {
        {0x00, nullptr, nullptr},     {0x01, "ARABIC", "ARABIC"},         {0x04, "S-CHINESE", "CHINESE"},
        {0x09, "ENGLISH", "ENGLISH"}, {0x12, "KOREAN", "KOREAN"},         {0x17, nullptr, nullptr},
        {0x28, nullptr, nullptr},     {0x2F, "MACEDONIAN", "MACEDONIAN"}, {0x42, nullptr, nullptr},
        {0x65, "DIVEHI", "DIVEHI"},   {0x66, nullptr, nullptr},           {0x98, nullptr, nullptr},
        {0x99, "T-CHINESE", nullptr}, {0x100, nullptr, nullptr},          {-1, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(GetLanguageName(c.id), c.client) << c.id;
        EXPECT_STREQ(GetLanguageName(c.id, LanguageTable::kAgent), c.agent) << c.id;
    }
}

}  // namespace
