#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace platform {

// Value types, with the numbers Windows gives them.
inline constexpr uint32_t REG_NONE = 0;
inline constexpr uint32_t REG_SZ = 1;
inline constexpr uint32_t REG_EXPAND_SZ = 2;
inline constexpr uint32_t REG_BINARY = 3;
inline constexpr uint32_t REG_DWORD = 4;
inline constexpr uint32_t REG_MULTI_SZ = 7;

// Win32 result codes the store reports.
namespace win32_error {
inline constexpr long kSuccess = 0;
inline constexpr long kFileNotFound = 2;
inline constexpr long kAccessDenied = 5;
inline constexpr long kInvalidHandle = 6;
inline constexpr long kInvalidData = 13;
inline constexpr long kDiskFull = 112;
inline constexpr long kBusy = 170;
inline constexpr long kInvalidParameter = 87;
inline constexpr long kBadPathname = 161;
inline constexpr long kMoreData = 234;
inline constexpr long kNoMoreItems = 259;
inline constexpr long kRegistryCorrupt = 1015;
inline constexpr long kRegistryIoFailed = 1016;
inline constexpr long kKeyDeleted = 1018;
}  // namespace win32_error

// A short English description of a result code, for tools and logs.
std::string RegistryStatusText(long status);

struct RegistryValue {
    std::string name;  // as it was created
    uint32_t type = REG_NONE;
    std::vector<uint8_t> data;

    bool operator==(const RegistryValue&) const = default;
};

struct RegistryKeyInfo {
    uint32_t sub_keys = 0;
    uint32_t values = 0;
    uint32_t max_value_data = 0;  // bytes of the largest value
};

// Folds a key or value name for comparison: ASCII letters to upper case, every other byte of the UTF-8
// text as it is. Names that differ only in ASCII letter case are the same name.
std::string FoldRegistryName(std::string_view name);

// Registry strings: UTF-16LE code units with a NUL terminator.
std::vector<uint8_t> EncodeRegistryString(std::u16string_view text);
// Data as UTF-16LE code units (a trailing odd byte is dropped); terminators are kept.
std::u16string DecodeRegistryUnits(std::span<const uint8_t> data);

// The emulated HKEY_LOCAL_MACHINE: keys and values in an SQLite database. One object is one connection;
// use it from one thread at a time and never across fork(). Every call is one transaction (unless it
// runs inside Transact), so a crash leaves either the old or the new state.
//
// A connection outlives its object: when the object goes, the connection (with its prepared statements)
// waits for the next Open of the same database file in this process. Waiting connections are closed
// before the process forks, when the file at the path is another one, and by CloseIdleConnections.
//
// Paths are "\"-separated names below a key; one trailing "\" is allowed, an empty name elsewhere is
// ERROR_BAD_PATHNAME. Names are case-insensitive (FoldRegistryName) and keep the case they were created
// with. Values enumerate in creation order (an overwrite keeps its place), sub-keys sorted by folded name.
class RegistryStore {
public:
    using KeyId = int64_t;
    static constexpr KeyId kLocalMachine = 1;

    enum class TransactionKind { kRead, kWrite };

    struct SubKey {
        KeyId id = 0;
        std::string name;  // as it was created
    };
    using ValueVisitor = std::function<long(const RegistryValue& value)>;

    // Opens the database at `path`, creating the folder (0755) and the file (0600) when missing.
    static std::unique_ptr<RegistryStore> Open(const std::filesystem::path& path, long& status);

    ~RegistryStore();
    RegistryStore(const RegistryStore&) = delete;
    RegistryStore& operator=(const RegistryStore&) = delete;

    // The key at `path` below `parent`; ERROR_FILE_NOT_FOUND when any part of it is missing.
    long OpenKey(KeyId parent, std::string_view path, KeyId& key);
    // The key at `path` below `parent`, creating every missing part of it.
    long CreateKey(KeyId parent, std::string_view path, KeyId& key);
    // Deletes the key at `path` below `parent` with everything under it. The root cannot be deleted.
    long DeleteTree(KeyId parent, std::string_view path);

    long QueryValue(KeyId key, std::string_view name, RegistryValue& value);
    long SetValue(KeyId key, std::string_view name, uint32_t type, std::span<const uint8_t> data);
    long DeleteValue(KeyId key, std::string_view name);
    // The value at `index` in creation order; ERROR_NO_MORE_ITEMS past the last one.
    long EnumValue(KeyId key, uint32_t index, RegistryValue& value);
    // The name of the sub-key at `index` in folded-name order; ERROR_NO_MORE_ITEMS past the last one.
    long EnumSubKey(KeyId key, uint32_t index, std::string& name);
    // Every value of the key in creation order, read in one pass; stops at the first status `visit`
    // returns other than 0 and returns it.
    long ForEachValue(KeyId key, const ValueVisitor& visit);
    // Every sub-key of the key in folded-name order, read in one pass.
    long ListSubKeys(KeyId key, std::vector<SubKey>& sub_keys);
    long QueryKeyInfo(KeyId key, RegistryKeyInfo& info);
    // The key's path below HKEY_LOCAL_MACHINE with its names as they were created ("" for the root).
    long QueryKeyPath(KeyId key, std::string& path);

    // Runs `body` in one transaction (kWrite: BEGIN IMMEDIATE, so a read-modify-write is atomic against
    // other processes). Calls made by `body` join it. Commits when `body` returns 0, else rolls back and
    // returns its result. Transactions do not nest.
    long Transact(TransactionKind kind, const std::function<long()>& body);

    // Closes the connections that wait for a next Open.
    static void CloseIdleConnections();

    // An open database with its prepared statements.
    struct Connection;

private:
    explicit RegistryStore(std::unique_ptr<Connection> connection);

    long Initialise();
    long Run(TransactionKind kind, const std::function<long()>& body);
    long CheckKey(KeyId key);
    long FindChild(KeyId parent, const std::string& folded, KeyId& child);
    long Walk(KeyId parent, std::string_view path, bool create, KeyId& key);
    long Execute(const char* sql);
    // Runs one statement of the connection's cache.
    long StepOnce(const char* sql);
    long Status(int sqlite_result) const;

    std::unique_ptr<Connection> connection_;
    sqlite3* db_;
    bool in_transaction_ = false;
};

}  // namespace platform
