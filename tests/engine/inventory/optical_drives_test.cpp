/*
 * Checks how ListOpticalDrives turns SCSI inquiry replies into vendor, product and revision
 * records. Its cases run over a fake drive access that hands out prepared replies by device path,
 * so each failure flag and reply length can be set on its own. The SgIoDriveAccess cases use the
 * real access over a temporary machine root. In both groups the return value says only whether
 * drives could be enumerated, 1 or 0; how many were kept shows in the list.
 */
#include "engine/inventory/optical_drives.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "inventory_helpers.h"

namespace {

// Puts the texts at bytes 8, 16 and 32 of a full-length buffer and cuts it to `length` last, so a
// short reply can be made without the copies running past the end. A text must fit its field: a
// vendor longer than 8 bytes would be overwritten by the product. A shorter text is followed by
// zero bytes, so "ALPHA" ends at a NUL in byte 13.
std::vector<uint8_t> InquiryData(const std::string& vendor, const std::string& product,
                                 const std::string& revision, size_t length = platform::kInquiryLength) {
    std::vector<uint8_t> data(platform::kInquiryLength, 0);
    data[0] = 0x05;  // CD/DVD device
    std::copy(vendor.begin(), vendor.end(), data.begin() + 8);
    std::copy(product.begin(), product.end(), data.begin() + 16);
    std::copy(revision.begin(), revision.end(), data.begin() + 32);
    data.resize(length);
    return data;
}

platform::ScsiInquiryReply GoodReply(std::vector<uint8_t> data) {
    platform::ScsiInquiryReply reply;
    // The status fields keep their defaults, which the "Good" row needs to count as success.
    reply.ioctl_succeeded = true;
    reply.data = std::move(data);
    return reply;
}

// Drives by path: a missing entry cannot be opened.
class FakeDriveAccess : public platform::OpticalDriveAccess {
public:
    // Holds its own copy of the reply, so repeated inquiries give the same answer whatever happens
    // to the map afterwards.
    class Device : public platform::ScsiDevice {
    public:
        explicit Device(platform::ScsiInquiryReply reply) : reply_(std::move(reply)) {}
        platform::ScsiInquiryReply Inquiry() override { return reply_; }

    private:
        platform::ScsiInquiryReply reply_;
    };

    std::optional<std::vector<std::filesystem::path>> EnumerateDrives() override { return drives; }
    std::unique_ptr<platform::ScsiDevice> Open(const std::filesystem::path& device) override {
        auto found = replies.find(device.string());
        return found == replies.end() ? nullptr : std::make_unique<Device>(found->second);
    }

    // nullopt stands for a drive class that cannot be enumerated, an empty vector for a machine
    // without drives. ListOpticalDrives answers 0 to the first and 1 to the second.
    std::optional<std::vector<std::filesystem::path>> drives;
    std::map<std::string, platform::ScsiInquiryReply> replies;
};

struct ReplyCase {
    const char* name;
    platform::ScsiInquiryReply reply;
    bool listed;
};

// The reply is taken by value, so the change hits a copy and `good` stays intact for the next row.
platform::ScsiInquiryReply With(platform::ScsiInquiryReply reply,
                                void (*change)(platform::ScsiInquiryReply&)) {
    change(reply);
    return reply;
}

TEST(ListOpticalDrives, KeepsOnlyDrivesWhoseInquirySucceeded) {
    const auto good = GoodReply(InquiryData("NVDRIVE ", "DVD-RW 8X       ", "1.02"));
    // Each failing row differs from the good reply in a single point. The revision takes bytes 32
    // to 35, so 36 bytes are the shortest reply that holds it and 35 are one too few.
    const ReplyCase cases[] = {
        {"Good", good, true},
        {"IoctlFailed", With(good, [](auto& r) { r.ioctl_succeeded = false; }), false},
        {"CheckCondition", With(good, [](auto& r) { r.scsi_status = 0x02; }), false},
        {"HostError", With(good, [](auto& r) { r.host_status = 0x01; }), false},
        {"DriverError", With(good, [](auto& r) { r.driver_status = 0x08; }), false},
        {"ShortResponse", GoodReply(InquiryData("NVDRIVE ", "DVD-RW 8X       ", "1.02", 35)), false},
        {"ExactlyThroughTheRevision", GoodReply(InquiryData("NVDRIVE ", "DVD-RW 8X       ", "1.02", 36)),
         true},
    };
    for (const ReplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDriveAccess access;
        access.drives = std::vector<std::filesystem::path>{"/dev/sr0"};
        access.replies["/dev/sr0"] = c.reply;
        std::vector<OpticalDriveRecord> list;
        // The result is 1 even for a rejected reply, because the enumeration itself worked.
        EXPECT_EQ(ListOpticalDrives(list, access), 1);
        ASSERT_EQ(list.size(), c.listed ? 1u : 0u);
        if (c.listed) {
            EXPECT_EQ(list[0].vendor, "NVDRIVE ");
            EXPECT_EQ(list[0].product, "DVD-RW 8X       ");
            EXPECT_EQ(list[0].revision, "1.02");
        }
    }
}

TEST(ListOpticalDrives, SkipsDrivesThatDoNotOpenAndAppendsTheRest) {
    FakeDriveAccess access;
    // sr0 gets no entry in `replies`, so its Open returns null and the loop over the drives has to
    // go on to sr1.
    access.drives = std::vector<std::filesystem::path>{"/dev/sr0", "/dev/sr1", "/dev/sr2"};
    access.replies["/dev/sr1"] = GoodReply(InquiryData("ALPHA", "ONE", "A1"));
    access.replies["/dev/sr2"] = GoodReply(InquiryData("BETA    ", "TWO", "B2"));
    // A record already in the list must survive in front, since drives are appended.
    std::vector<OpticalDriveRecord> list = {{"kept", "kept", "kept"}};
    EXPECT_EQ(ListOpticalDrives(list, access), 1);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].vendor, "kept");
    EXPECT_EQ(list[1].vendor, "ALPHA") << "a field ends at its first NUL";
    EXPECT_EQ(list[1].product, "ONE");
    EXPECT_EQ(list[2].vendor, "BETA    ");
    EXPECT_EQ(list[2].revision, "B2");
}

TEST(ListOpticalDrives, NoDrivesAndNoDriveClass) {
    FakeDriveAccess access;
    std::vector<OpticalDriveRecord> list;
    EXPECT_EQ(ListOpticalDrives(list, access), 0) << "the class cannot be enumerated";
    access.drives = std::vector<std::filesystem::path>{};
    EXPECT_EQ(ListOpticalDrives(list, access), 1);
    EXPECT_TRUE(list.empty());
}

TEST(SgIoDriveAccess, EnumeratesSrDevicesOfTheMachineRootInOrder) {
    TestMachine machine;
    // Created out of order, with sr10 beside sr2, because a plain text sort would put sr10 first.
    // "srx" has no number and must be left out along with the other device names.
    for (const char* name : {"sr10", "sda", "sr2", "sr0", "srx", "loop0"}) {
        std::filesystem::create_directories(machine.Root() / "sys/class/block" / name);
    }
    // Plain files in place of the device nodes: they open, and SG_IO on them fails.
    machine.WriteFile("dev/sr0", "");
    auto access = platform::MakeSgIoDriveAccess();
    const auto drives = access->EnumerateDrives();
    ASSERT_TRUE(drives.has_value());
    const std::vector<std::filesystem::path> expected = {
        machine.Root() / "dev/sr0", machine.Root() / "dev/sr2", machine.Root() / "dev/sr10"};
    EXPECT_EQ(*drives, expected);

    auto device = access->Open(machine.Root() / "dev/sr0");
    ASSERT_NE(device, nullptr);
    EXPECT_FALSE(platform::InquirySucceeded(device->Inquiry()));
    // sr2 is in the block class but has no file under dev, so it is enumerated and still cannot be
    // opened.
    EXPECT_EQ(access->Open(machine.Root() / "dev/sr2"), nullptr);

    std::vector<OpticalDriveRecord> list;
    // Called without an access, the function reaches the machine root by itself. sr0 fails its
    // inquiry and the other two do not open, so the list stays empty with a result of 1.
    EXPECT_EQ(ListOpticalDrives(list), 1);
    EXPECT_TRUE(list.empty());
}

TEST(SgIoDriveAccess, MachineWithoutBlockClassCannotBeEnumerated) {
    TestMachine machine;
    std::vector<OpticalDriveRecord> list;
    EXPECT_EQ(ListOpticalDrives(list), 0);
}

}  // namespace
