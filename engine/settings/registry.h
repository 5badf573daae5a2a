#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry_store.h"

// The product key and its install queue, below HKEY_LOCAL_MACHINE.
inline constexpr char kProductKeyPath[] = "SOFTWARE\\NORVANE\\Norvane Patchwell\\";
inline constexpr char kSerializedKeyPath[] = "SOFTWARE\\NORVANE\\Norvane Patchwell\\Serialized";
// Queue values the runner could not read back, moved out of the queue with their data.
inline constexpr char kSetAsideKeyPath[] = "SOFTWARE\\NORVANE\\Norvane Patchwell\\SetAside";

// Read limits of the operations.
inline constexpr size_t kMultiSzLimitBytes = 1024;
inline constexpr size_t kStringReadLimitBytes = 16383;
inline constexpr size_t kEnumNameLimitUnits = 1023;
inline constexpr size_t kPopFieldCount = 6;

// The fields a popped queue command is split into.
using SerializedFields = std::array<std::u16string, kPopFieldCount>;

// Splits a queue command at runs of '|' into up to six tokens, assigned in order to `fields` (the others
// are left as they are).
void SplitSerializedCommand(std::u16string_view command, SerializedFields& fields);

// The current machine's store (platform::CurrentMachineRoot()); null with `status` when it cannot be
// opened.
std::unique_ptr<platform::RegistryStore> OpenMachineStore(long& status);

// The wrapper every registry access goes through: one key of HKEY_LOCAL_MACHINE with full access in the
// machine's store (platform::CurrentMachineRoot()). Made on the stack for one operation. Key paths and
// value names are UTF-8; string data is UTF-16 and its sizes are bytes of UTF-16 data.
//
// Each operation returns 1 on success and 0 on failure and leaves its Win32 result in LastStatus().
class CRegistry {
public:
    enum class CountLog { kQuiet, kLog };

    CRegistry() = default;
    virtual ~CRegistry();
    CRegistry(const CRegistry&) = delete;
    CRegistry& operator=(const CRegistry&) = delete;

    // Opens `path` below HKEY_LOCAL_MACHINE; a missing key fails with ERROR_FILE_NOT_FOUND.
    int Open(std::string_view path);
    // Creates or opens kSerializedKeyPath. The product key itself is never created: without it this fails.
    int CreateSerializedKey();
    // Closes the key; status, type, size and value count go back to 0.
    void Close();

    // A value of at most 4 bytes into the low bytes of `out`; `out` is unchanged on failure.
    int ReadDword(std::string_view name, uint32_t& out);
    int WriteDword(std::string_view name, uint32_t value);
    // A string value of at most 16383 bytes: its units up to the first NUL or the end of the data. The
    // text and its terminator must fit `capacity` UTF-16 units, else ERROR_MORE_DATA and `buffer` is
    // unchanged.
    int ReadString(std::string_view name, std::u16string& buffer, size_t capacity);
    // Adds `text` and its NUL as the last string of the REG_MULTI_SZ value `name` in one transaction. Only
    // an absent value is started afresh; any other read failure, existing data over 1024 bytes or new data
    // over 1024 bytes fails and leaves the value as it was. `text` may not hold a NUL.
    int AppendMultiSzValue(std::u16string_view text, std::string_view name);
    // Takes the first string out of the value `name` in one transaction, writes the rest back and splits
    // the string at runs of '|' into up to six tokens, assigned in order to `fields` (the others are left
    // as they are). Fails, writing nothing, for data over 1024 bytes, zero bytes or no terminator.
    // `journal`, when set, runs inside that transaction with the string taken; an error it returns undoes
    // the pop.
    using PopJournal = std::function<long(platform::RegistryStore& store, std::u16string_view taken)>;
    int PopMultiSzEntry(std::string_view name, SerializedFields& fields, const PopJournal& journal = {});
    // Splits the first string of the value `name` as PopMultiSzEntry does, without taking it out.
    int PeekMultiSzEntry(std::string_view name, SerializedFields& fields);
    // The name of the value at `index` in creation order (at most 1023 UTF-16 units).
    int EnumValueName(uint32_t index, std::string& out);
    // The name of the sub-key at the enumeration index (at most 1023 UTF-16 units); the index advances
    // at every call, also a failing one.
    int EnumSubKeyName(std::string& out);
    // Stores the key's number of values in ValueCount(); kLog also writes the agent's count line.
    void QueryValueCount(CountLog log = CountLog::kQuiet);
    int DeleteValue(std::string_view name);

    long LastStatus() const { return last_status_; }
    uint32_t LastType() const { return last_type_; }
    uint32_t LastSize() const { return last_size_; }
    bool IsOpen() const { return store_ != nullptr; }
    const std::string& KeyPath() const { return key_path_; }
    uint32_t SubKeyIndex() const { return sub_key_index_; }
    uint32_t ValueCount() const { return value_count_; }

private:
    int OpenStore();
    int Finish(long status);
    bool CheckOpen();
    // Reads `value` and records its type and size: 1; else 0 with the status recorded.
    int QueryForRead(std::string_view name, platform::RegistryValue& value);
    // The value's first string and the data after it, checked as PopMultiSzEntry checks them.
    long ReadFirstEntry(std::string_view name, std::u16string& first, std::vector<uint8_t>& rest);

    long last_status_ = 0;
    uint32_t last_type_ = 0;
    uint32_t last_size_ = 0;
    std::unique_ptr<platform::RegistryStore> store_;
    platform::RegistryStore::KeyId key_ = 0;
    std::string key_path_;
    uint32_t sub_key_index_ = 0;
    uint32_t value_count_ = 0;
};
