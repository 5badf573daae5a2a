#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>

#include "agent/schedule.h"

// Creates the product key in the current machine's registry.
void CreateProductKey();

// A clock standing at `now`, whose local time is UTC shifted by `offset_seconds`.
class FixedClock final : public AgentClock {
public:
    FixedClock(std::int64_t now, std::int64_t offset_seconds) : now_(now), offset_(offset_seconds) {}
    std::int64_t Now() const override { return now_; }
    std::tm LocalTime(std::int64_t seconds) const override;

private:
    std::int64_t now_;
    std::int64_t offset_;
};

// Seconds since 1970 of a UTC calendar time.
std::int64_t UtcSeconds(int year, int month, int day, int hour, int minute);

// The whole text of a file; empty when it cannot be read.
std::string ReadWholeFile(const std::filesystem::path& path);
