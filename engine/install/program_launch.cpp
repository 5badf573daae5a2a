#include "engine/install/program_launch.h"

#include <memory>
#include <vector>

#include "engine/common/debug_log.h"
#include "engine/common/product_paths.h"
#include "engine/common/text_conversion.h"
#include "engine/settings/registry.h"
#include "platform/machine_root.h"

namespace {

namespace win32_error = platform::win32_error;
using platform::RegistryStore;

constexpr char kLaunchMarkerFile[] = "Launch.state";

std::unique_ptr<RegistryStore> OpenStore() {
    long status = win32_error::kSuccess;
    return RegistryStore::Open(platform::CurrentMachineRoot().RegistryDatabase(), status);
}

// Deletes every value of the record key; the key holds one record at most.
long DeleteRecords(RegistryStore& store, RegistryStore::KeyId key) {
    platform::RegistryValue value;
    while (store.EnumValue(key, 0, value) == win32_error::kSuccess) {
        if (const long status = store.DeleteValue(key, value.name); status != win32_error::kSuccess) {
            return status;
        }
    }
    return win32_error::kSuccess;
}

// `command` and its terminator in front of the queue value `name`, created when it went.
long PutBack(RegistryStore& store, std::string_view name, const std::vector<uint8_t>& command) {
    RegistryStore::KeyId queue = 0;
    if (const long status = store.CreateKey(RegistryStore::kLocalMachine, kSerializedKeyPath, queue);
        status != win32_error::kSuccess) {
        return status;
    }
    std::vector<uint8_t> data = command;
    platform::RegistryValue existing;
    const long read = store.QueryValue(queue, name, existing);
    if (read == win32_error::kSuccess) {
        data.insert(data.end(), existing.data.begin(), existing.data.end());
    } else if (read != win32_error::kFileNotFound) {
        return read;
    }
    if (data.size() > kMultiSzLimitBytes) {
        return win32_error::kMoreData;
    }
    return store.SetValue(queue, name, platform::REG_MULTI_SZ, data);
}

}  // namespace

bool HeldProgram::Hold(const platform::SpawnOptions& spawn) {
    program_ = spawn.program;
    if (const int error = marker_.Acquire(ProductPath(kLaunchMarkerFile)); error != 0) {
        DebugLog("[RunProcess] no launch marker (errno %d): %s starts unheld", error, program_.c_str());
        return false;
    }
    if (const int error = child_.StartHeld(spawn, marker_.Fd()); error != 0) {
        DebugLog("[RunProcess] cannot hold %s (errno %d): it starts unheld", program_.c_str(), error);
        marker_.Close();
        return false;
    }
    return true;
}

int HeldProgram::RunToEnd() {
    const int error = child_.Release();
    marker_.Close();
    if (error != 0) {
        DebugLog("[RunProcess] cannot start %s (errno %d)", program_.c_str(), error);
        return 0;
    }
    child_.Wait();
    return 1;
}

long RecordLaunch(RegistryStore& store, std::string_view value_name, std::u16string_view taken) {
    RegistryStore::KeyId key = 0;
    if (const long status = store.CreateKey(RegistryStore::kLocalMachine, kLaunchingKeyPath, key);
        status != win32_error::kSuccess) {
        return status;
    }
    if (const long status = DeleteRecords(store, key); status != win32_error::kSuccess) {
        return status;
    }
    return store.SetValue(key, value_name, platform::REG_MULTI_SZ, platform::EncodeRegistryString(taken));
}

void ClearLaunchRecord() {
    const std::unique_ptr<RegistryStore> store = OpenStore();
    RegistryStore::KeyId key = 0;
    if (!store ||
        store->OpenKey(RegistryStore::kLocalMachine, kLaunchingKeyPath, key) != win32_error::kSuccess) {
        return;
    }
    store->Transact(RegistryStore::TransactionKind::kWrite, [&] { return DeleteRecords(*store, key); });
}

void RecoverInterruptedLaunch() {
    const std::unique_ptr<RegistryStore> store = OpenStore();
    RegistryStore::KeyId key = 0;
    platform::RegistryValue record;
    if (!store ||
        store->OpenKey(RegistryStore::kLocalMachine, kLaunchingKeyPath, key) != win32_error::kSuccess ||
        store->EnumValue(key, 0, record) != win32_error::kSuccess) {
        return;
    }
    const platform::LaunchOutcome outcome = platform::ReadLaunchOutcome(ProductPath(kLaunchMarkerFile));
    const bool started = outcome == platform::LaunchOutcome::kStarted;
    const long status = store->Transact(RegistryStore::TransactionKind::kWrite, [&]() -> long {
        if (!started && record.type == platform::REG_MULTI_SZ) {
            if (const long put = PutBack(*store, record.name, record.data); put != win32_error::kSuccess) {
                return put;
            }
        }
        return DeleteRecords(*store, key);
    });
    DebugLog("[RunInstallQueue] Value(%s): the run before was cut short %s its program started%s",
             record.name.c_str(), started ? "after" : "before",
             started ? "" : "; its command is queued again");
    if (status != win32_error::kSuccess) {
        DebugLog("[RunInstallQueue] Value(%s): the launch record cannot be settled (%ld)",
                 record.name.c_str(), status);
    }
}
