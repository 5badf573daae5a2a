/*
 * Starts queued programs in such a way that the next run can sort out one that was killed midway.
 * HeldProgram makes a waiting child tied to a marker file, RecordLaunch keeps the command taken
 * from the queue in a registry key, and RunToEnd then lets the child go. RecoverInterruptedLaunch
 * weighs the two traces: a record whose marker shows no start goes back into the queue, one whose
 * program started is just dropped. It has to come before a new command is taken, since
 * RecordLaunch refuses while an old record exists.
 */
#include "engine/install/program_launch.h"

#include <cerrno>
#include <memory>
#include <vector>

#include "engine/common/debug_log.h"
#include "engine/common/product_paths.h"
#include "engine/common/text_conversion.h"
#include "engine/settings/registry.h"

namespace {

namespace win32_error = platform::win32_error;
using platform::RegistryStore;

constexpr char kLaunchMarkerFile[] = "Launch.state";

// Deletes every value of the record key; the key holds one record at most.
long DeleteRecords(RegistryStore& store, RegistryStore::KeyId key) {
    platform::RegistryValue value;
    // Reads index 0 each round because the value found there is deleted before the next one; a
    // rising index would skip values.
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
    // The taken command leads, so it runs before what was left: with A recorded and B still
    // queued, the value becomes A, B. Joining the bytes is enough because the record carries its
    // own NUL.
    std::vector<uint8_t> data = command;
    platform::RegistryValue existing;
    const long read = store.QueryValue(queue, name, existing);
    if (read == win32_error::kSuccess) {
        data.insert(data.end(), existing.data.begin(), existing.data.end());
    } else if (read != win32_error::kFileNotFound) {
        return read;
    }
    // Checked before the write, so an oversized result leaves the queue value as it was, and the
    // error keeps the record in place.
    if (data.size() > kMultiSzLimitBytes) {
        return win32_error::kMoreData;
    }
    return store.SetValue(queue, name, platform::REG_MULTI_SZ, data);
}

}  // namespace

bool HeldProgram::Hold(const platform::SpawnOptions& spawn) {
    program_ = spawn.program;
    // The marker comes first because the held child is started with its descriptor.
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
    int error = child_.Release();
    // The marker, not only the exec, tells whether it started: a later run goes by it.
    if (error == 0 && marker_.Outcome() != platform::LaunchOutcome::kStarted) {
        error = ECHILD;
    }
    // Closed only after the outcome above was read from it.
    marker_.Close();
    if (error != 0) {
        DebugLog("[RunProcess] cannot start %s (errno %d)", program_.c_str(), error);
        return 0;
    }
    // Reached only when the program started. Its exit status is not looked at, so the 1 says that
    // it ran, not that it succeeded.
    child_.Wait();
    return 1;
}

long RecordLaunch(RegistryStore& store, std::string_view value_name, std::u16string_view taken) {
    RegistryStore::KeyId key = 0;
    if (const long status = store.CreateKey(RegistryStore::kLocalMachine, kLaunchingKeyPath, key);
        status != win32_error::kSuccess) {
        return status;
    }
    // A record still there belongs to a launch not settled yet: taking this command would lose it.
    platform::RegistryValue existing;
    if (store.EnumValue(key, 0, existing) == win32_error::kSuccess) {
        return win32_error::kBusy;
    }
    // The record takes the name of the queue value, which tells recovery where the command
    // belongs.
    return store.SetValue(key, value_name, platform::REG_MULTI_SZ, platform::EncodeRegistryString(taken));
}

void ClearLaunchRecord() {
    long open_status = win32_error::kSuccess;
    const std::unique_ptr<RegistryStore> store = OpenMachineStore(open_status);
    RegistryStore::KeyId key = 0;
    if (!store ||
        store->OpenKey(RegistryStore::kLocalMachine, kLaunchingKeyPath, key) != win32_error::kSuccess) {
        return;
    }
    store->Transact(RegistryStore::TransactionKind::kWrite, [&] { return DeleteRecords(*store, key); });
}

bool RecoverInterruptedLaunch() {
    long open_status = win32_error::kSuccess;
    const std::unique_ptr<RegistryStore> store = OpenMachineStore(open_status);
    if (!store) {
        return false;
    }
    RegistryStore::KeyId key = 0;
    platform::RegistryValue record;
    const long opened = store->OpenKey(RegistryStore::kLocalMachine, kLaunchingKeyPath, key);
    if (opened == win32_error::kFileNotFound) {
        return true;
    }
    // A failed open is carried on as the result, so only a key that opens and holds no values
    // counts as nothing to recover.
    const long found = opened == win32_error::kSuccess ? store->EnumValue(key, 0, record) : opened;
    if (found == win32_error::kNoMoreItems) {
        return true;
    }
    if (found != win32_error::kSuccess) {
        return false;
    }
    // Waits, outside any transaction, for a child the killed run left until it has decided.
    const platform::LaunchOutcome outcome = platform::ReadLaunchOutcome(ProductPath(kLaunchMarkerFile));
    // Any other outcome counts as not started and sends the command back to the queue.
    const bool started = outcome == platform::LaunchOutcome::kStarted;
    bool settled_here = false;
    const long status = store->Transact(RegistryStore::TransactionKind::kWrite, [&]() -> long {
        // Another runner may have settled it meanwhile.
        platform::RegistryValue still;
        const long read = store->QueryValue(key, record.name, still);
        if (read == win32_error::kFileNotFound || (read == win32_error::kSuccess && !(still == record))) {
            return win32_error::kSuccess;
        }
        if (read != win32_error::kSuccess) {
            return read;
        }
        // The command of a started program stays out of the queue, or it would run twice.
        // Otherwise putting back and deleting share this transaction, so a kill between them
        // cannot leave the command both queued and recorded.
        if (!started && record.type == platform::REG_MULTI_SZ) {
            if (const long put = PutBack(*store, record.name, record.data); put != win32_error::kSuccess) {
                return put;
            }
        }
        // Set before the deletion, but read only once the transaction has succeeded.
        settled_here = true;
        return DeleteRecords(*store, key);
    });
    if (status != win32_error::kSuccess) {
        DebugLog("[RunInstallQueue] Value(%s): the launch record cannot be settled (%ld)",
                 record.name.c_str(), status);
        return false;
    }
    if (settled_here) {
        DebugLog("[RunInstallQueue] Value(%s): the run before was cut short %s its program started%s",
                 record.name.c_str(), started ? "after" : "before",
                 started ? "" : "; its command is queued again");
    }
    return true;
}
