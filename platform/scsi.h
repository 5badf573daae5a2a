#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace platform {

// Standard INQUIRY data asked for (allocation length of the command).
inline constexpr size_t kInquiryLength = 192;

// What one pass-through INQUIRY came back with.
struct ScsiInquiryReply {
    bool ioctl_succeeded = false;
    uint8_t scsi_status = 0;
    uint16_t host_status = 0;
    uint16_t driver_status = 0;
    // The bytes the device actually sent.
    std::vector<uint8_t> data;
};

// True when the call succeeded and the host, the driver and the device all report success.
bool InquirySucceeded(const ScsiInquiryReply& reply);

// An opened optical drive.
class ScsiDevice {
public:
    virtual ~ScsiDevice() = default;
    virtual ScsiInquiryReply Inquiry() = 0;
};

// The optical drives of a machine and the way to talk to them.
class OpticalDriveAccess {
public:
    virtual ~OpticalDriveAccess() = default;
    // The drives' device paths in order; nullopt when the drive class cannot be enumerated.
    virtual std::optional<std::vector<std::filesystem::path>> EnumerateDrives() = 0;
    // Opens a drive for reading and writing; nullptr when it cannot be opened.
    virtual std::unique_ptr<ScsiDevice> Open(const std::filesystem::path& device) = 0;
};

// The real machine: /sys/class/block/sr* under the machine root's sys folder, the device nodes in its dev
// folder, INQUIRY through SG_IO.
std::unique_ptr<OpticalDriveAccess> MakeSgIoDriveAccess();

}  // namespace platform
