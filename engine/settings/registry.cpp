/*
 * Gives access to one open registry key at a time, on top of the platform's registry store. Open
 * or CreateSerializedKey must succeed first; store_ being non-null is what marks the key as open,
 * and CheckOpen turns other calls away. Results pass through Finish, which keeps the detailed
 * status and returns 1 or 0. Beyond plain values, a REG_MULTI_SZ value serves as a queue:
 * AppendMultiSzValue adds at the end, PopMultiSzEntry takes from the front, and
 * SplitSerializedCommand cuts an entry into fields at '|'.
 */
#include "engine/settings/registry.h"

#include <vector>

#include "engine/common/debug_log.h"
#include "platform/machine_root.h"

namespace {

namespace win32_error = platform::win32_error;
using platform::RegistryStore;
using platform::RegistryValue;

// UTF-16 units of a UTF-8 name: one per character, two for characters beyond the BMP.
size_t Utf16Length(std::string_view text) {
    size_t units = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Continuation bytes (10xxxxxx) add nothing, and a lead byte from 0xF0 starts a character
        // that needs a surrogate pair. So C3 A9 counts 1 and F0 9F 98 80 counts 2.
        if ((byte & 0xC0) != 0x80) {
            units += byte >= 0xF0 ? 2 : 1;
        }
    }
    return units;
}

}  // namespace

CRegistry::~CRegistry() {
    Close();
}

int CRegistry::Finish(long status) {
    last_status_ = status;
    return status == win32_error::kSuccess ? 1 : 0;
}

bool CRegistry::CheckOpen() {
    if (store_ != nullptr) {
        return true;
    }
    last_status_ = win32_error::kInvalidHandle;
    return false;
}

std::unique_ptr<RegistryStore> OpenMachineStore(long& status) {
    return RegistryStore::Open(platform::CurrentMachineRoot().RegistryDatabase(), status);
}

int CRegistry::OpenStore() {
    // Opening again drops the previous store and key first, so a failed open does not leave the
    // old key in use.
    store_.reset();
    key_ = 0;
    last_type_ = 0;
    last_size_ = 0;
    long status = win32_error::kSuccess;
    store_ = OpenMachineStore(status);
    return Finish(status);
}

int CRegistry::Open(std::string_view path) {
    key_path_.assign(path);
    if (OpenStore() == 0) {
        return 0;
    }
    const long status = store_->OpenKey(RegistryStore::kLocalMachine, path, key_);
    if (status != win32_error::kSuccess) {
        // Dropping the store marks the object as closed; otherwise CheckOpen would let calls
        // through without a valid key.
        store_.reset();
    }
    return Finish(status);
}

int CRegistry::CreateSerializedKey() {
    key_path_ = kSerializedKeyPath;
    if (OpenStore() == 0) {
        return 0;
    }
    // Looking up the product key and creating the subkey share one write transaction. The product
    // key itself is only opened, so without it the call fails and creates nothing.
    const long status = store_->Transact(RegistryStore::TransactionKind::kWrite, [this]() -> long {
        RegistryStore::KeyId product = 0;
        if (const long open = store_->OpenKey(RegistryStore::kLocalMachine, kProductKeyPath, product);
            open != win32_error::kSuccess) {
            return open;
        }
        return store_->CreateKey(product, "Serialized", key_);
    });
    if (status != win32_error::kSuccess) {
        store_.reset();
    }
    return Finish(status);
}

void CRegistry::Close() {
    store_.reset();
    key_ = 0;
    // The status is cleared too, so it has to be read before Close.
    last_status_ = 0;
    last_type_ = 0;
    last_size_ = 0;
    value_count_ = 0;
}

// On success this leaves last_status_ alone: the caller still has to check the size and calls
// Finish itself. Type and size are recorded already, even if the caller then refuses the value as
// too large.
int CRegistry::QueryForRead(std::string_view name, RegistryValue& value) {
    if (!CheckOpen()) {
        return 0;
    }
    if (const long status = store_->QueryValue(key_, name, value); status != win32_error::kSuccess) {
        return Finish(status);
    }
    last_type_ = value.type;
    last_size_ = static_cast<uint32_t>(value.data.size());
    return 1;
}

int CRegistry::ReadDword(std::string_view name, uint32_t& out) {
    RegistryValue value;
    if (QueryForRead(name, value) == 0) {
        return 0;
    }
    if (value.data.size() > sizeof(out)) {
        return Finish(win32_error::kMoreData);
    }
    // Bytes are taken lowest first, and a value shorter than four bytes replaces just the low
    // bytes of `out`. With `out` = 0, the data 10 27 gives 0x2710 = 10000; callers therefore set
    // `out` beforehand.
    for (size_t i = 0; i < value.data.size(); ++i) {
        const uint32_t shift = static_cast<uint32_t>(i) * 8;
        out = (out & ~(0xFFu << shift)) | (static_cast<uint32_t>(value.data[i]) << shift);
    }
    return Finish(win32_error::kSuccess);
}

int CRegistry::WriteDword(std::string_view name, uint32_t value) {
    if (!CheckOpen()) {
        return 0;
    }
    // Stored lowest byte first whatever the machine's byte order, matching ReadDword: 10000
    // becomes 10 27 00 00.
    const std::vector<uint8_t> data = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                                       static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    const long status = store_->SetValue(key_, name, platform::REG_DWORD, data);
    if (status == win32_error::kSuccess) {
        last_type_ = platform::REG_DWORD;
        last_size_ = sizeof(value);
    }
    return Finish(status);
}

int CRegistry::ReadString(std::string_view name, std::u16string& buffer, size_t capacity) {
    RegistryValue value;
    if (QueryForRead(name, value) == 0) {
        return 0;
    }
    if (value.data.size() > kStringReadLimitBytes) {
        return Finish(win32_error::kMoreData);
    }
    std::u16string text = platform::DecodeRegistryUnits(value.data);
    if (const size_t end = text.find(u'\0'); end != std::u16string::npos) {
        text.resize(end);
    }
    // The capacity counts a terminator, so 256 allows 255 units of text. A longer text is refused
    // rather than cut, and `buffer` keeps its old content.
    if (text.size() + 1 > capacity) {
        return Finish(win32_error::kMoreData);
    }
    buffer = std::move(text);
    return Finish(win32_error::kSuccess);
}

int CRegistry::AppendMultiSzValue(std::u16string_view text, std::string_view name) {
    if (!CheckOpen()) {
        return 0;
    }
    // A NUL inside the text would split it into two entries when read back.
    if (text.find(u'\0') != std::u16string_view::npos) {
        return Finish(win32_error::kInvalidParameter);
    }
    std::vector<uint8_t> data;
    // Reading the old list and writing the longer one in one transaction keeps another writer's
    // entry from being lost in between.
    const long status = store_->Transact(RegistryStore::TransactionKind::kWrite, [&]() -> long {
        RegistryValue value;
        const long read = store_->QueryValue(key_, name, value);
        if (read == win32_error::kSuccess) {
            if (value.data.size() > kMultiSzLimitBytes) {
                return win32_error::kMoreData;
            }
            data = std::move(value.data);
        } else if (read != win32_error::kFileNotFound) {
            // A missing value counts as an empty list; other read errors stop here, before the
            // list could be overwritten.
            return read;
        }
        const std::vector<uint8_t> added = platform::EncodeRegistryString(text);
        data.insert(data.end(), added.begin(), added.end());
        if (data.size() > kMultiSzLimitBytes) {
            return win32_error::kMoreData;
        }
        return store_->SetValue(key_, name, platform::REG_MULTI_SZ, data);
    });
    if (status == win32_error::kSuccess) {
        last_type_ = platform::REG_MULTI_SZ;
        last_size_ = static_cast<uint32_t>(data.size());
    }
    return Finish(status);
}

void SplitSerializedCommand(std::u16string_view command, SerializedFields& fields) {
    size_t field = 0;
    size_t pos = 0;
    while (field < fields.size()) {
        // Runs of '|' count as one separator, so "A||B" fills two fields, not three. Fields the
        // text does not reach keep their old content, and text beyond the last field is ignored.
        pos = command.find_first_not_of(u'|', pos);
        if (pos == std::u16string_view::npos) {
            break;
        }
        const size_t end = command.find(u'|', pos);
        fields[field++] = command.substr(pos, end == std::u16string_view::npos ? end : end - pos);
        // When no separator was left, pos is now npos and the next search ends the loop.
        pos = end;
    }
}

long CRegistry::ReadFirstEntry(std::string_view name, std::u16string& first, std::vector<uint8_t>& rest) {
    RegistryValue value;
    if (const long read = store_->QueryValue(key_, name, value); read != win32_error::kSuccess) {
        return read;
    }
    if (value.data.size() > kMultiSzLimitBytes) {
        return win32_error::kMoreData;
    }
    if (value.data.empty()) {
        // An empty value is an emptied queue, reported differently from a missing one.
        return win32_error::kNoMoreItems;
    }
    const std::u16string units = platform::DecodeRegistryUnits(value.data);
    const size_t end = units.find(u'\0');
    if (end == std::u16string::npos) {
        return win32_error::kInvalidData;
    }
    first = units.substr(0, end);
    // `end` counts 16-bit units, hence the factor 2. For the units "A|B", NUL, "C", NUL, `end` is
    // 3 and the rest starts at byte 8, leaving the 4 bytes of the second entry.
    rest.assign(value.data.begin() + static_cast<std::ptrdiff_t>((end + 1) * 2), value.data.end());
    return win32_error::kSuccess;
}

int CRegistry::PopMultiSzEntry(std::string_view name, SerializedFields& fields, const PopJournal& journal) {
    if (!CheckOpen()) {
        return 0;
    }
    std::u16string first;
    size_t rest_size = 0;
    const long status = store_->Transact(RegistryStore::TransactionKind::kWrite, [&]() -> long {
        std::vector<uint8_t> rest;
        if (const long read = ReadFirstEntry(name, first, rest); read != win32_error::kSuccess) {
            return read;
        }
        rest_size = rest.size();
        // Taking the last entry writes an empty value instead of deleting it, and the next pop
        // then gives kNoMoreItems.
        if (const long written = store_->SetValue(key_, name, platform::REG_MULTI_SZ, rest);
            written != win32_error::kSuccess || !journal) {
            return written;
        }
        // The journal runs inside the transaction, after the shortened list is set, and its status
        // becomes the result of the transaction's body.
        return journal(*store_, first);
    });
    if (status != win32_error::kSuccess) {
        return Finish(status);
    }
    last_type_ = platform::REG_MULTI_SZ;
    last_size_ = static_cast<uint32_t>(rest_size);
    // Split only after success, so a failed pop leaves the caller's fields untouched.
    SplitSerializedCommand(first, fields);
    return Finish(win32_error::kSuccess);
}

// Shows the entry the next pop would take, without a write transaction and without changing
// last_type_ or last_size_.
int CRegistry::PeekMultiSzEntry(std::string_view name, SerializedFields& fields) {
    if (!CheckOpen()) {
        return 0;
    }
    std::u16string first;
    std::vector<uint8_t> rest;
    const long status = ReadFirstEntry(name, first, rest);
    if (status == win32_error::kSuccess) {
        SplitSerializedCommand(first, fields);
    }
    return Finish(status);
}

int CRegistry::EnumValueName(uint32_t index, std::string& out) {
    if (!CheckOpen()) {
        return 0;
    }
    RegistryValue value;
    long status = store_->EnumValue(key_, index, value);
    // A name over the limit is reported as kMoreData and `out` stays unchanged; it is not cut.
    if (status == win32_error::kSuccess && Utf16Length(value.name) > kEnumNameLimitUnits) {
        status = win32_error::kMoreData;
    }
    if (status == win32_error::kSuccess) {
        out = std::move(value.name);
    }
    return Finish(status);
}

int CRegistry::EnumSubKeyName(std::string& out) {
    // The index moves on before the checks, so a name refused as too long is passed over by the
    // next call instead of stopping the enumeration.
    const uint32_t index = sub_key_index_++;
    if (!CheckOpen()) {
        return 0;
    }
    std::string name;
    long status = store_->EnumSubKey(key_, index, name);
    if (status == win32_error::kSuccess && Utf16Length(name) > kEnumNameLimitUnits) {
        status = win32_error::kMoreData;
    }
    if (status == win32_error::kSuccess) {
        out = std::move(name);
    }
    return Finish(status);
}

void CRegistry::QueryValueCount(CountLog log) {
    platform::RegistryKeyInfo info;
    if (CheckOpen()) {
        const long status = store_->QueryKeyInfo(key_, info);
        if (status == win32_error::kSuccess) {
            // A failed query keeps the previous count.
            value_count_ = info.values;
        }
        Finish(status);
    }
    if (log == CountLog::kLog) {
        DebugLog("QueryKey : Values(%d) MaxValueData(%d)", static_cast<int>(info.values),
                 static_cast<int>(info.max_value_data));
    }
}

int CRegistry::DeleteValue(std::string_view name) {
    if (!CheckOpen()) {
        return 0;
    }
    return Finish(store_->DeleteValue(key_, name));
}
