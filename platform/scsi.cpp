/*
 * Finds the sr drives listed in sysfs and sends them INQUIRY through the Linux SG_IO ioctl.
 * MakeSgIoDriveAccess hands out the access object, whose EnumerateDrives turns class/block names
 * into device paths and whose Open turns one path into a device that owns the descriptor. Inquiry
 * returns a reply on failure too, so a caller tests it with InquirySucceeded before relying on the
 * data.
 */
#include "platform/scsi.h"

#include <fcntl.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <string>
#include <system_error>

#include "platform/machine_root.h"

namespace platform {

bool InquirySucceeded(const ScsiInquiryReply& reply) {
    return reply.ioctl_succeeded && reply.scsi_status == 0 && reply.host_status == 0 &&
           reply.driver_status == 0;
}

namespace {

constexpr unsigned kInquiryTimeoutMs = 2000;
// The driver may write this many sense bytes, so it must not exceed the 32-byte sense array in
// Inquiry.
constexpr unsigned char kSenseLength = 24;

class SgIoDevice : public ScsiDevice {
public:
    explicit SgIoDevice(int fd) : fd_(fd) {}
    ~SgIoDevice() override { ::close(fd_); }
    SgIoDevice(const SgIoDevice&) = delete;
    SgIoDevice& operator=(const SgIoDevice&) = delete;

    ScsiInquiryReply Inquiry() override {
        unsigned char command[6] = {0x12, 0, 0, 0, static_cast<unsigned char>(kInquiryLength), 0};
        unsigned char sense[32] = {};
        std::vector<uint8_t> data(kInquiryLength, 0);
        sg_io_hdr_t header{};
        header.interface_id = 'S';
        header.dxfer_direction = SG_DXFER_FROM_DEV;
        header.cmd_len = sizeof command;
        header.cmdp = command;
        header.mx_sb_len = kSenseLength;
        header.sbp = sense;
        header.dxfer_len = static_cast<unsigned>(data.size());
        header.dxferp = data.data();
        header.timeout = kInquiryTimeoutMs;

        ScsiInquiryReply reply;
        // A return of 0 only means the request went through; an error from the device, host or
        // driver shows up in the status fields copied below.
        reply.ioctl_succeeded = ::ioctl(fd_, SG_IO, &header) == 0;
        if (!reply.ioctl_succeeded) {
            return reply;
        }
        reply.scsi_status = header.status;
        reply.host_status = header.host_status;
        reply.driver_status = header.driver_status;
        // resid is the part of the buffer left unfilled: a device that sends 36 bytes leaves 156,
        // and 192 - 156 = 36. A negative resid counts as 0.
        const int received = static_cast<int>(data.size()) - std::max(header.resid, 0);
        data.resize(static_cast<size_t>(std::clamp(received, 0, static_cast<int>(data.size()))));
        reply.data = std::move(data);
        return reply;
    }

private:
    int fd_;
};

// "sr<number>" gives the number.
std::optional<unsigned> DriveNumber(const std::string& name) {
    if (name.size() < 3 || name.compare(0, 2, "sr") != 0) {
        return std::nullopt;
    }
    unsigned number = 0;
    const char* end = name.data() + name.size();
    auto [stop, error] = std::from_chars(name.data() + 2, end, number);
    // The digits must run to the end of the name: "sr10" gives 10, while "sr1x" and a number too
    // large for unsigned give nothing.
    if (error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return number;
}

class SgIoDriveAccess : public OpticalDriveAccess {
public:
    std::optional<std::vector<std::filesystem::path>> EnumerateDrives() override {
        const MachineRoot& root = CurrentMachineRoot();
        std::error_code error;
        std::filesystem::directory_iterator entries(root.Sys() / "class" / "block", error);
        if (error) {
            return std::nullopt;
        }
        std::vector<std::pair<unsigned, std::string>> drives;
        for (const auto& entry : entries) {
            const std::string name = entry.path().filename().string();
            if (auto number = DriveNumber(name)) {
                drives.emplace_back(*number, name);
            }
        }
        // Sorting by number first puts sr2 ahead of sr10, which a sort by name would reverse.
        std::sort(drives.begin(), drives.end());
        std::vector<std::filesystem::path> paths;
        for (const auto& drive : drives) {
            paths.push_back(root.Dev() / drive.second);
        }
        return paths;
    }

    std::unique_ptr<ScsiDevice> Open(const std::filesystem::path& device) override {
        // O_NONBLOCK lets the open succeed with no disc in the drive.
        const int fd = ::open(device.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            return nullptr;
        }
        return std::make_unique<SgIoDevice>(fd);
    }
};

}  // namespace

std::unique_ptr<OpticalDriveAccess> MakeSgIoDriveAccess() {
    return std::make_unique<SgIoDriveAccess>();
}

}  // namespace platform
