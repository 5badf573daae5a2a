#include "platform/registry_store.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using platform::RegistryStore;
using platform::RegistryValue;
namespace win32_error = platform::win32_error;

class RegistryStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "pw store-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        base_ = pattern;
        // The folder "var lib" does not exist yet, so Open has to create it, and its space tests
        // the handling of such paths.
        path_ = base_ / "var lib" / "registry.db";
        store_ = Reopen();
        ASSERT_NE(store_, nullptr);
    }
    void TearDown() override {
        // The store is closed before its file is removed.
        store_.reset();
        std::error_code error;
        std::filesystem::remove_all(base_, error);
    }

    // Opens the same file again. To prove that data was saved, store_ must be reset first, as
    // otherwise the first store is still open beside the new one.
    std::unique_ptr<RegistryStore> Reopen() {
        long status = -1;
        auto store = RegistryStore::Open(path_, status);
        EXPECT_EQ(status, win32_error::kSuccess);
        return store;
    }

    // Creates missing parents on the way and gives the existing id if the key is there already. If
    // the call fails, the failure is noted and the id may still be 0.
    RegistryStore::KeyId Create(std::string_view path) {
        RegistryStore::KeyId key = 0;
        EXPECT_EQ(store_->CreateKey(RegistryStore::kLocalMachine, path, key), win32_error::kSuccess) << path;
        return key;
    }

    void Set(RegistryStore::KeyId key, std::string_view name, uint32_t type, std::vector<uint8_t> data) {
        EXPECT_EQ(store_->SetValue(key, name, type, data), win32_error::kSuccess) << name;
    }

    // The names by index; the one-pass walk must give the same values.
    std::vector<std::string> ValueNames(RegistryStore& store, RegistryStore::KeyId key) {
        std::vector<std::string> names;
        std::vector<RegistryValue> by_index;
        RegistryValue value;
        for (uint32_t i = 0; store.EnumValue(key, i, value) == win32_error::kSuccess; ++i) {
            names.push_back(value.name);
            by_index.push_back(value);
        }
        std::vector<RegistryValue> walked;
        EXPECT_EQ(store.ForEachValue(key,
                                     [&walked](const RegistryValue& each) {
                                         walked.push_back(each);
                                         return win32_error::kSuccess;
                                     }),
                  win32_error::kSuccess);
        EXPECT_EQ(walked, by_index);
        return names;
    }

    // The names by index; the one-pass list must give the same names and the keys they open.
    std::vector<std::string> SubKeyNames(RegistryStore::KeyId key) {
        std::vector<std::string> names;
        std::string name;
        for (uint32_t i = 0; store_->EnumSubKey(key, i, name) == win32_error::kSuccess; ++i) {
            names.push_back(name);
        }
        std::vector<RegistryStore::SubKey> listed;
        EXPECT_EQ(store_->ListSubKeys(key, listed), win32_error::kSuccess);
        EXPECT_EQ(listed.size(), names.size());
        for (size_t i = 0; i < listed.size() && i < names.size(); ++i) {
            EXPECT_EQ(listed[i].name, names[i]);
            RegistryStore::KeyId opened = 0;
            EXPECT_EQ(store_->OpenKey(key, names[i], opened), win32_error::kSuccess);
            EXPECT_EQ(listed[i].id, opened) << names[i];
        }
        return names;
    }

    std::filesystem::path base_;
    std::filesystem::path path_;
    std::unique_ptr<RegistryStore> store_;
};

TEST_F(RegistryStoreTest, NamesAreCaseInsensitiveAndKeepTheirFirstCase) {
    const auto key = Create("SOFTWARE\\Vendor\\Product");
    RegistryStore::KeyId again = 0;
    // One trailing backslash is allowed and does not change which key is meant.
    ASSERT_EQ(store_->OpenKey(RegistryStore::kLocalMachine, "software\\VENDOR\\product\\", again),
              win32_error::kSuccess);
    EXPECT_EQ(again, key);
    // Creating a key that exists in another case opens it and makes no second one.
    ASSERT_EQ(store_->CreateKey(RegistryStore::kLocalMachine, "Software\\vendor\\PRODUCT", again),
              win32_error::kSuccess);
    EXPECT_EQ(again, key);
    std::string path;
    ASSERT_EQ(store_->QueryKeyPath(key, path), win32_error::kSuccess);
    EXPECT_EQ(path, "SOFTWARE\\Vendor\\Product");

    Set(key, "Live Option", platform::REG_DWORD, {1, 0, 0, 0});
    // The second write meets the first value under another case: it replaces the data but leaves
    // the name as first written.
    Set(key, "LIVE OPTION", platform::REG_DWORD, {2, 0, 0, 0});
    RegistryValue value;
    ASSERT_EQ(store_->QueryValue(key, "live option", value), win32_error::kSuccess);
    EXPECT_EQ(value.name, "Live Option");
    EXPECT_EQ(value.data, (std::vector<uint8_t>{2, 0, 0, 0}));
    EXPECT_EQ(ValueNames(*store_, key), std::vector<std::string>{"Live Option"});
}

TEST_F(RegistryStoreTest, ValuesEnumerateInCreationOrder) {
    const auto key = Create("Order");
    for (const char* name : {"b", "A", "c", "a1"}) {
        Set(key, name, platform::REG_SZ, {0, 0});
    }
    Set(key, "A", platform::REG_DWORD, {7, 0, 0, 0});  // an overwrite keeps its place
    EXPECT_EQ(ValueNames(*store_, key), (std::vector<std::string>{"b", "A", "c", "a1"}));

    // Deletes by folded name, so "B" removes "b".
    ASSERT_EQ(store_->DeleteValue(key, "B"), win32_error::kSuccess);
    Set(key, "b", platform::REG_SZ, {0, 0});  // a new value goes last
    EXPECT_EQ(ValueNames(*store_, key), (std::vector<std::string>{"A", "c", "a1", "b"}));
    EXPECT_EQ(store_->DeleteValue(key, "missing"), win32_error::kFileNotFound);
    RegistryValue value;
    // Four values have the indexes 0 to 3, so 4 is the first one past the end.
    EXPECT_EQ(store_->EnumValue(key, 4, value), win32_error::kNoMoreItems);
}

TEST_F(RegistryStoreTest, SubKeysEnumerateSortedByFoldedName) {
    const auto parent = Create("Sorted");
    // Compared as A, A1, B, C, Z and _X. The underscore is 0x5F, above 'Z' at 0x5A but below 'a'
    // at 0x61, so folding to lower case would put it first.
    for (const char* name : {"b", "_x", "C", "A", "a1", "Z"}) {
        Create(std::string("Sorted\\") + name);
    }
    // Folded to upper case, so '_' sorts after the letters.
    EXPECT_EQ(SubKeyNames(parent), (std::vector<std::string>{"A", "a1", "b", "C", "Z", "_x"}));
    std::string name;
    EXPECT_EQ(store_->EnumSubKey(parent, 6, name), win32_error::kNoMoreItems);
}

TEST_F(RegistryStoreTest, OnePassWalksStopAtAVisitorErrorAndReportADeletedKey) {
    const auto key = Create("Walk");
    for (const char* name : {"one", "two", "three"}) {
        Set(key, name, platform::REG_SZ, {0, 0});
    }
    // A visitor may call the store, even the same walk.
    std::vector<std::string> seen;
    const long status = store_->ForEachValue(key, [&](const RegistryValue& value) -> long {
        seen.push_back(value.name);
        EXPECT_EQ(ValueNames(*store_, key).size(), 3u);
        return value.name == "two" ? win32_error::kMoreData : win32_error::kSuccess;
    });
    EXPECT_EQ(status, win32_error::kMoreData);
    EXPECT_EQ(seen, (std::vector<std::string>{"one", "two"}));

    ASSERT_EQ(store_->DeleteTree(RegistryStore::kLocalMachine, "Walk"), win32_error::kSuccess);
    EXPECT_EQ(store_->ForEachValue(key, [](const RegistryValue&) { return win32_error::kSuccess; }),
              win32_error::kKeyDeleted);
    std::vector<RegistryStore::SubKey> sub_keys;
    EXPECT_EQ(store_->ListSubKeys(key, sub_keys), win32_error::kKeyDeleted);
}

// A store that is closed leaves its connection for the next Open; that connection must never serve a
// database file made anew at the same path.
TEST_F(RegistryStoreTest, AReopenedPathSeesTheFileThatIsThereNow) {
    Create("Before");
    store_.reset();
    for (const char* suffix : {"", "-wal", "-shm"}) {
        std::filesystem::remove(path_.string() + suffix);
    }
    std::fclose(std::fopen(path_.c_str(), "w"));  // an empty file is a new database
    store_ = Reopen();
    ASSERT_NE(store_, nullptr);
    RegistryStore::KeyId key = 0;
    EXPECT_EQ(store_->OpenKey(RegistryStore::kLocalMachine, "Before", key), win32_error::kFileNotFound);
    Create("After");
    store_.reset();

    RegistryStore::CloseIdleConnections();
    store_ = Reopen();
    ASSERT_NE(store_, nullptr);
    EXPECT_EQ(store_->OpenKey(RegistryStore::kLocalMachine, "After", key), win32_error::kSuccess);
}

TEST_F(RegistryStoreTest, PathsAndMissingKeys) {
    Create("A\\B");
    struct Case {
        const char* path;
        long status;
    };
    // A missing key and a malformed path have different errors. One trailing backslash is dropped,
    // but a second one leaves an empty part, just as a leading or doubled one does.
    const Case cases[] = {
        {"A\\B", win32_error::kSuccess},
        {"A\\B\\", win32_error::kSuccess},
        {"", win32_error::kSuccess},
        {"A\\C", win32_error::kFileNotFound},
        {"\\A", win32_error::kBadPathname},
        {"A\\\\B", win32_error::kBadPathname},
        {"A\\B\\\\", win32_error::kBadPathname},
    };
    for (const Case& c : cases) {
        RegistryStore::KeyId key = 0;
        EXPECT_EQ(store_->OpenKey(RegistryStore::kLocalMachine, c.path, key), c.status) << c.path;
    }
    // Opening never creates.
    RegistryStore::KeyId key = 0;
    // The table has already tried this path once, so a second miss shows that the first try left
    // no key behind.
    EXPECT_EQ(store_->OpenKey(RegistryStore::kLocalMachine, "A\\C", key), win32_error::kFileNotFound);
}

TEST_F(RegistryStoreTest, DeleteTreeRemovesEverythingBelowAndInvalidatesHandles) {
    const auto top = Create("Tree");
    const auto leaf = Create("Tree\\Mid\\Leaf");
    Set(leaf, "v", platform::REG_BINARY, {1});
    // The name begins like the deleted key's name, which would catch a delete that goes by text
    // prefix and not by whole path parts.
    const auto sibling = Create("TreeSibling");
    Set(sibling, "keep", platform::REG_BINARY, {2});

    ASSERT_EQ(store_->DeleteTree(RegistryStore::kLocalMachine, "tree"), win32_error::kSuccess);
    RegistryStore::KeyId key = 0;
    EXPECT_EQ(store_->OpenKey(RegistryStore::kLocalMachine, "Tree\\Mid\\Leaf", key),
              win32_error::kFileNotFound);
    RegistryValue value;
    // An id from before the delete gives kKeyDeleted, while a path that leads nowhere gives
    // kFileNotFound, so a caller can tell the two apart.
    EXPECT_EQ(store_->QueryValue(leaf, "v", value), win32_error::kKeyDeleted);
    EXPECT_EQ(store_->SetValue(top, "v", platform::REG_BINARY, {}), win32_error::kKeyDeleted);
    EXPECT_EQ(store_->QueryValue(sibling, "keep", value), win32_error::kSuccess);

    // A key made again under the same name is a new key; old handles stay dead.
    Create("Tree");
    // The new key must not answer to the old id, so ids cannot be handed out again after a delete.
    EXPECT_EQ(store_->QueryValue(top, "v", value), win32_error::kKeyDeleted);
    EXPECT_EQ(store_->DeleteTree(RegistryStore::kLocalMachine, ""), win32_error::kAccessDenied);
    EXPECT_EQ(store_->DeleteTree(RegistryStore::kLocalMachine, "Nothing"), win32_error::kFileNotFound);
}

TEST_F(RegistryStoreTest, DataIsByteExactAndSurvivesReopening) {
    const auto key = Create("SOFTWARE\\Data");
    // The name under test is the first member of the pair. The name inside the RegistryValue stays
    // empty and is not compared.
    const std::vector<std::pair<std::string, RegistryValue>> values = {
        {"empty multi", {"", platform::REG_MULTI_SZ, {}}},
        {"two strings", {"", platform::REG_MULTI_SZ, {'A', 0, 0, 0, 'B', 0, 0, 0}}},
        {"odd size", {"", platform::REG_BINARY, {1, 2, 3}}},
        {"no terminator", {"", platform::REG_SZ, {'x', 0}}},
        {"dword", {"", platform::REG_DWORD, {0x64, 0, 0, 0}}},
        {"expand", {"", platform::REG_EXPAND_SZ, platform::EncodeRegistryString(u"%SystemRoot%")}},
        {"unknown type", {"", 11, {0, 1, 2, 3, 4, 5, 6, 7}}},
    };
    for (const auto& [name, value] : values) {
        Set(key, name, value.type, value.data);
    }
    // Closes the store, so that what is read below comes from the file and not from anything kept
    // in memory.
    store_.reset();
    auto reopened = Reopen();
    ASSERT_NE(reopened, nullptr);
    RegistryStore::KeyId again = 0;
    ASSERT_EQ(reopened->OpenKey(RegistryStore::kLocalMachine, "SOFTWARE\\Data", again),
              win32_error::kSuccess);
    for (const auto& [name, expected] : values) {
        RegistryValue value;
        ASSERT_EQ(reopened->QueryValue(again, name, value), win32_error::kSuccess) << name;
        EXPECT_EQ(value.type, expected.type) << name;
        EXPECT_EQ(value.data, expected.data) << name;
    }
    std::vector<std::string> names;
    for (const auto& entry : values) {
        names.push_back(entry.first);
    }
    // Creation order must survive closing and opening as well, not just the data.
    EXPECT_EQ(ValueNames(*reopened, again), names);
    platform::RegistryKeyInfo info;
    ASSERT_EQ(reopened->QueryKeyInfo(again, info), win32_error::kSuccess);
    EXPECT_EQ(info.values, values.size());
    EXPECT_EQ(info.sub_keys, 0u);
    // The longest data is the 12 characters plus one terminator, 13 units of two bytes, which
    // makes 26.
    EXPECT_EQ(info.max_value_data, 26u);  // "%SystemRoot%" and its terminator
}

TEST_F(RegistryStoreTest, TransactionRollsBackOnError) {
    const auto key = Create("Tx");
    Set(key, "kept", platform::REG_DWORD, {1, 0, 0, 0});
    // The status that the callback returns decides: anything but success undoes its writes, and
    // Transact passes that status on. Here both the overwrite and the new key work at first and
    // are then taken back.
    const long status = store_->Transact(RegistryStore::TransactionKind::kWrite, [&]() -> long {
        Set(key, "kept", platform::REG_DWORD, {9, 0, 0, 0});
        RegistryStore::KeyId child = 0;
        // An ASSERT would not compile here, since it returns without a value and this callback
        // returns a long.
        EXPECT_EQ(store_->CreateKey(key, "Child", child), win32_error::kSuccess);
        return win32_error::kMoreData;
    });
    EXPECT_EQ(status, win32_error::kMoreData);
    RegistryValue value;
    ASSERT_EQ(store_->QueryValue(key, "kept", value), win32_error::kSuccess);
    EXPECT_EQ(value.data, (std::vector<uint8_t>{1, 0, 0, 0}));
    EXPECT_TRUE(SubKeyNames(key).empty());
}

TEST_F(RegistryStoreTest, DatabaseFileIsPrivateAndAForeignFileIsRefused) {
    struct stat info {};
    ASSERT_EQ(::stat(path_.c_str(), &info), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    const auto junk = base_ / "junk.db";
    {
        FILE* file = std::fopen(junk.c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fputs("this is not a database, just some text that is long enough to have a header", file);
        std::fclose(file);
    }
    // Starts as success, so that Open has to report the failure itself.
    long status = win32_error::kSuccess;
    EXPECT_EQ(RegistryStore::Open(junk, status), nullptr);
    EXPECT_EQ(status, win32_error::kRegistryCorrupt);

    const auto link = base_ / "link.db";
    // The link leads to a store file with valid content, so this is not the refusal of the junk
    // file again. Only failure is asked for, and the exact error is left open.
    std::filesystem::create_symlink(path_, link);
    EXPECT_EQ(RegistryStore::Open(link, status), nullptr);
    EXPECT_NE(status, win32_error::kSuccess);
}

TEST(RegistryNames, FoldingIsAsciiUpperCase) {
    EXPECT_EQ(platform::FoldRegistryName("Live Option_x"), "LIVE OPTION_X");
    // Bytes beyond ASCII are compared as they are.
    EXPECT_EQ(platform::FoldRegistryName("\xC3\xA4"), "\xC3\xA4");
    // Units are stored low byte first with a terminator added: U+00E4 becomes E4 00.
    EXPECT_EQ(platform::EncodeRegistryString(u"A\u00e4"), (std::vector<uint8_t>{'A', 0, 0xE4, 0, 0, 0}));
    // Three bytes hold one whole unit, and the odd byte at the end is dropped.
    EXPECT_EQ(platform::DecodeRegistryUnits(std::vector<uint8_t>{'A', 0, 'B'}), u"A");
}

}  // namespace
