/*
 * Collects vendor, product and revision texts from the INQUIRY reply of each optical drive. The
 * one-argument form creates the SG_IO access and hands it to the other, which enumerates, opens
 * and queries the drives. Records are appended, so entries already in the list stay.
 */
#include "engine/inventory/optical_drives.h"

namespace {

// A fixed-width INQUIRY field as a text: its bytes up to the first NUL.
std::string FieldText(const std::vector<uint8_t>& data, size_t offset, size_t length) {
    std::string text(reinterpret_cast<const char*>(data.data() + offset), length);
    // Without a NUL, find returns npos and min keeps the full length; trailing spaces are kept
    // too.
    text.resize(std::min(text.size(), text.find('\0')));
    return text;
}

}  // namespace

std::optional<OpticalDriveRecord> RecordFromInquiry(const std::vector<uint8_t>& data) {
    // The last field starts at 32 and has 4 bytes, so 36 bytes cover every FieldText read below.
    constexpr size_t kRevisionEnd = 36;
    if (data.size() < kRevisionEnd) {
        return std::nullopt;
    }
    return OpticalDriveRecord{FieldText(data, 8, 8), FieldText(data, 16, 16), FieldText(data, 32, 4)};
}

int ListOpticalDrives(std::vector<OpticalDriveRecord>& list, platform::OpticalDriveAccess& access) {
    const auto drives = access.EnumerateDrives();
    if (!drives) {
        return 0;
    }
    for (const auto& path : *drives) {
        auto device = access.Open(path);
        if (!device) {
            continue;
        }
        const platform::ScsiInquiryReply reply = device->Inquiry();
        if (!platform::InquirySucceeded(reply)) {
            continue;
        }
        if (auto record = RecordFromInquiry(reply.data)) {
            list.push_back(std::move(*record));
        }
    }
    return 1;
}

int ListOpticalDrives(std::vector<OpticalDriveRecord>& list) {
    auto access = platform::MakeSgIoDriveAccess();
    return ListOpticalDrives(list, *access);
}
