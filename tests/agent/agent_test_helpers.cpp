/*
 * Test support that makes the product's registry key, gives a fixed clock its calendar time and
 * reads files whole. CreateProductKey works on the machine root that is current at the call, so a
 * test sets up its root before calling it.
 */
#include "tests/agent/agent_test_helpers.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engine/settings/registry.h"
#include "platform/machine_root.h"
#include "platform/registry_store.h"

// A failed assertion returns from this function only; the calling test goes on.
void CreateProductKey() {
    long status = -1;
    auto store = platform::RegistryStore::Open(platform::CurrentMachineRoot().RegistryDatabase(), status);
    ASSERT_NE(store, nullptr);
    platform::RegistryStore::KeyId key = 0;
    ASSERT_EQ(store->CreateKey(platform::RegistryStore::kLocalMachine, kProductKeyPath, key),
              platform::win32_error::kSuccess);
}

std::tm FixedClock::LocalTime(std::int64_t seconds) const {
    // The shift comes before gmtime_r, so the host's own time zone plays no part: 23:01 UTC with
    // an offset of 3600 gives 00:01 of the next day.
    const std::time_t shifted = static_cast<std::time_t>(seconds + offset_);
    std::tm local{};
    gmtime_r(&shifted, &local);
    return local;
}

std::int64_t UtcSeconds(int year, int month, int day, int hour, int minute) {
    std::tm utc{};
    utc.tm_year = year - 1900;
    utc.tm_mon = month - 1;
    utc.tm_mday = day;
    utc.tm_hour = hour;
    utc.tm_min = minute;
    // timegm reads the fields as UTC, where mktime would apply the host's zone.
    return static_cast<std::int64_t>(timegm(&utc));
}

std::string ReadWholeFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}
