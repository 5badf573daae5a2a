#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/launch_marker.h"
#include "platform/process_spawn.h"
#include "platform/registry_store.h"

// The queue's programs start held: the child is made before its command is taken from the queue, the
// taking records the command as being launched, and the child runs the program only after that. A run
// killed in between leaves the record, and the next run puts the command back unless the marker shows
// that the program started.
inline constexpr char kLaunchingKeyPath[] = "SOFTWARE\\NORVANE\\Norvane Patchwell\\Launching";

class HeldProgram {
public:
    // Starts `spawn` held; false (logged) when it cannot: the caller then starts it the ordinary way.
    bool Hold(const platform::SpawnOptions& spawn);
    bool IsHeld() const { return child_.IsStarted(); }
    // Lets the program run and waits for its end: 1 when it was started.
    int RunToEnd();

private:
    platform::LaunchMarker marker_;
    platform::ChildProcess child_;
    std::filesystem::path program_;
};

// A queue program checked before its command is taken out: no spawn when it may not start; held when it
// could be.
struct PreparedProgram {
    std::optional<platform::SpawnOptions> spawn;
    HeldProgram held;
};

// Records the command `taken` from the queue value `value_name` as being launched; meant to run inside
// the transaction that takes it (CRegistry::PopMultiSzEntry's journal). Refuses (kBusy, so the taking is
// undone) while an earlier record is there.
long RecordLaunch(platform::RegistryStore& store, std::string_view value_name, std::u16string_view taken);
// Drops the record once the launch has been decided.
void ClearLaunchRecord();
// Clears the launch record of one queue step at Settle(), else when the step ends.
class LaunchRecordScope {
public:
    explicit LaunchRecordScope(bool recorded) : recorded_(recorded) {}
    ~LaunchRecordScope() { Settle(); }
    LaunchRecordScope(const LaunchRecordScope&) = delete;
    LaunchRecordScope& operator=(const LaunchRecordScope&) = delete;

    void Settle() {
        if (recorded_) {
            ClearLaunchRecord();
            recorded_ = false;
        }
    }

private:
    bool recorded_;
};

// After a run was cut short between taking a program's command and starting it: puts the command back
// in front of its value. Waits for a held child the killed run left until it has decided. False while a
// record is left that could not be settled: nothing may be taken from the queue then.
bool RecoverInterruptedLaunch();
