#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/scsi.h"

// The identity of one optical drive, from its standard INQUIRY data.
struct OpticalDriveRecord {
    std::string vendor;    // bytes 8 to 15
    std::string product;   // bytes 16 to 31
    std::string revision;  // bytes 32 to 35
};

// Appends a record for every optical drive that answers the INQUIRY; a drive that cannot be opened, whose
// INQUIRY fails or whose data stops before the revision is left out. 1, or 0 when the drives cannot be
// enumerated.
int ListOpticalDrives(std::vector<OpticalDriveRecord>& list);
int ListOpticalDrives(std::vector<OpticalDriveRecord>& list, platform::OpticalDriveAccess& access);

// The record of INQUIRY data, or nothing when the data is shorter than 36 bytes.
std::optional<OpticalDriveRecord> RecordFromInquiry(const std::vector<uint8_t>& data);
