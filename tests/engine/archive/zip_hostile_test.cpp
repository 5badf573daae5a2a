/*
 * Feeds damaged, mislabelled, unsupported and link-related archives to UnzipAll and checks how it
 * stops: the return value, the exact ZipLastResult and what is left on disk. Most archives start
 * out valid and are then edited at fixed offsets in the local header, the central directory record
 * or the end record, so a case differs from a good archive in one chosen respect. ZipLastResult
 * describes the latest operation, so it is read before another archive is touched.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>

#include "archive_test_helpers.h"
#include "engine/archive/unzip_all.h"
#include "engine/archive/zip_reader.h"
#include "platform/disk_space.h"

namespace fs = std::filesystem;
using archive_test::Entry;
using archive_test::PlannedEntry;

namespace {

// Holds an optional so that a test can also play a system that cannot tell its free space.
class FixedDiskSpace final : public platform::DiskSpace {
public:
    explicit FixedDiskSpace(std::optional<std::uint64_t> bytes) : bytes_(bytes) {}
    std::optional<std::uint64_t> AvailableBytes(const fs::path&) const override { return bytes_; }

private:
    std::optional<std::uint64_t> bytes_;
};

// Finds the first byte of an entry's data: the 30-byte fixed header, the name, then the extra
// field, whose little-endian length sits at offset 28. With a ten-byte name and no extra field,
// the data starts 40 bytes after the header. The length must come from the local header, since the
// directory's copy of the extra field can differ. The unsigned casts keep bytes above 0x7F from
// turning negative.
std::size_t DataOffsetOf(const std::string& zip, std::string_view name) {
    const std::size_t local = archive_test::LocalHeaderOf(zip, name);
    const auto extra = static_cast<std::size_t>(static_cast<unsigned char>(zip.at(local + 28)) |
                                                (static_cast<unsigned char>(zip.at(local + 29)) << 8));
    return local + 30 + name.size() + extra;
}

class ZipHostileTest : public ::testing::Test {
protected:
    fs::path Zip(const std::string& name) const { return temp_ / name; }
    fs::path Out() const { return temp_ / "Program Files" / "out"; }

    // Writes the three-entry archive, changes it with `patch` and unpacks it.
    int UnpackPatched(const std::function<void(std::string&)>& patch, const std::string& label) {
        const fs::path zip = Zip(label + ".zip");
        if (!archive_test::WritePythonZip(
                zip, {Entry("first.txt", "first"), Entry("second.bin", archive_test::SampleData(50'000, 1)),
                      Entry("third.txt", "third")})) {
            // Differs from UnzipAll's 0 and 1, so a failed setup cannot pass for the expected
            // refusal.
            return -1;
        }
        std::string bytes = archive_test::ReadFile(zip);
        patch(bytes);
        archive_test::WriteFile(zip, bytes);
        return UnzipAll(zip.string(), (Out() / label).string());
    }

    archive_test::TempDir temp_;
};

// The damage always hits the second of three entries. The first must therefore be complete on
// disk, the third must never appear, and the number of open descriptors must return to its
// starting value even though unpacking stopped halfway.
TEST_F(ZipHostileTest, FailureMidwayKeepsEarlierEntriesAndClosesEverything) {
    const struct {
        const char* label;
        std::function<void(std::string&)> patch;
        ZipResult result;
    } cases[] = {
        {"header contradicts directory",
         [](std::string& zip) { zip[archive_test::LocalHeaderOf(zip, "second.bin") + 8] = 0; }, kZipCorrupt},
        {"corrupt deflate data", [](std::string& zip) { zip[DataOffsetOf(zip, "second.bin")] = 0x07; },
         kZipFlationError},
        {"flipped crc",
         [](std::string& zip) {
             // Both copies of the checksum change alike, so the headers still agree and the
             // mismatch shows up only once the data has been inflated.
             for (const std::size_t crc : {archive_test::LocalHeaderOf(zip, "second.bin") + 14,
                                           archive_test::CentralRecordOf(zip, "second.bin") + 16}) {
                 zip[crc] = static_cast<char>(zip[crc] ^ 0x01);
             }
         },
         kZipCorrupt},
        {"data ends early",
         [](std::string& zip) {
             // These are the compressed sizes in both headers. Cutting them to 100 makes the input
             // run out before the deflate stream ends.
             for (const std::size_t size : {archive_test::LocalHeaderOf(zip, "second.bin") + 18,
                                            archive_test::CentralRecordOf(zip, "second.bin") + 20}) {
                 archive_test::PatchLe32(zip, size, 100);
             }
         },
         kZipFlationError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Counted before the archive is built, so a descriptor left open by the failing call shows
        // up as a difference.
        const int descriptors = archive_test::CountOpenDescriptors();
        ASSERT_EQ(UnpackPatched(c.patch, c.label), 0);
        EXPECT_EQ(ZipLastResult(), c.result);
        EXPECT_EQ(archive_test::CountOpenDescriptors(), descriptors);
        EXPECT_EQ(archive_test::ReadFile(Out() / c.label / "first.txt"), "first");
        EXPECT_FALSE(fs::exists(Out() / c.label / "third.txt"));
        EXPECT_TRUE(fs::remove(Zip(std::string(c.label) + ".zip")));
    }
}

TEST_F(ZipHostileTest, EntryThatInflatesPastItsSizeFails) {
    ASSERT_TRUE(archive_test::WritePythonZip(
        Zip("bomb.zip"), {Entry("first.txt", "first"), Entry("bomb.bin", std::string(4 << 20, '\0'))}));
    std::string bytes = archive_test::ReadFile(Zip("bomb.zip"));
    // Both uncompressed sizes claim 1000 bytes while the stream holds 4 MiB of zeros. As the two
    // headers agree, the excess can be noticed only while inflating.
    for (const std::size_t size : {archive_test::LocalHeaderOf(bytes, "bomb.bin") + 22,
                                   archive_test::CentralRecordOf(bytes, "bomb.bin") + 24}) {
        archive_test::PatchLe32(bytes, size, 1000);
    }
    archive_test::WriteFile(Zip("bomb.zip"), bytes);
    ASSERT_EQ(UnzipAll(Zip("bomb.zip").string(), Out().string()), 0);
    EXPECT_EQ(ZipLastResult(), kZipFlationError);
    // Output must stop at the declared size, not merely be reported afterwards.
    EXPECT_LE(fs::file_size(Out() / "bomb.bin"), 1000u);
}

// The sum of the declared sizes counts, not the largest entry: 3000 + 2000 = 5000, so 4999 free
// bytes are too few and 5000 are just enough. Unknown free space does not block unpacking. The cap
// applies separately, even with plenty of room.
TEST_F(ZipHostileTest, DeclaredSizesMustFitBeforeAnythingIsWritten) {
    ASSERT_TRUE(archive_test::WritePythonZip(
        Zip("sized.zip"), {Entry("a.bin", std::string(3000, 'a')), Entry("b.bin", std::string(2000, 'b'))}));
    const struct {
        const char* label;
        std::optional<std::uint64_t> free;
        std::uint64_t cap;
        int unpacked;
    } cases[] = {
        {"too little space", 4999, UINT64_MAX, 0},
        {"exactly enough", 5000, UINT64_MAX, 1},
        {"space unknown", std::nullopt, UINT64_MAX, 1},
        {"over the cap", 1'000'000, 4999, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const FixedDiskSpace space(c.free);
        const platform::ScopedDiskSpace replaced(space);
        UnpackOptions options;
        options.maxUnpackedBytes = c.cap;
        const fs::path out = Out() / c.label;
        ASSERT_EQ(UnzipAll(Zip("sized.zip").string(), out.string(), options), c.unpacked);
        if (c.unpacked == 0) {
            EXPECT_EQ(ZipLastResult(), kZipWriteFailed);
            // The check comes before the output folder is created, so a refusal leaves no trace.
            EXPECT_FALSE(fs::exists(out));
        } else {
            EXPECT_EQ(fs::file_size(out / "b.bin"), 2000u);
        }
    }
}

TEST_F(ZipHostileTest, UnsupportedFormsAreRefused) {
    archive_test::WriteFile(temp_ / "data.txt", archive_test::SampleData(5000, 2));
    ASSERT_EQ(
        archive_test::Run({"zip", "-q", "-Z", "bzip2", Zip("bzip2.zip").string(), "data.txt"}, temp_.Path()),
        0);
    ASSERT_TRUE(archive_test::WritePythonZip(Zip("plain.zip"), {Entry("a.txt", "aaaa")}));
    const std::string plain = archive_test::ReadFile(Zip("plain.zip"));
    // Patches a copy, so each case starts from the intact archive.
    const auto patched = [&plain](const std::function<void(std::string&)>& patch) {
        std::string bytes = plain;
        patch(bytes);
        return bytes;
    };
    // An end record without a comment is 22 bytes long, so this is where it starts.
    const std::size_t end = plain.size() - 22;
    const struct {
        const char* label;
        std::string bytes;
        // Faults in the end record stop the archive from opening, giving kZipCannotOpen. Faults in
        // an entry's own record surface when that entry is read, giving kZipCorrupt.
        ZipResult result;
    } cases[] = {
        {"bzip2", archive_test::ReadFile(Zip("bzip2.zip")), kZipCorrupt},
        {"method 12", patched([](std::string& z) {
             // Changed in both headers, so the unsupported method is the reason for the refusal
             // and not a disagreement between them.
             z[archive_test::LocalHeaderOf(z, "a.txt") + 8] = 12;
             z[archive_test::CentralRecordOf(z, "a.txt") + 10] = 12;
         }),
         kZipCorrupt},
        // Whether a writer marks a small entry as ZIP64 differs between versions, so the markers are
        // patched in: sizes and the local header offset.
        {"zip64 offset in the directory", patched([](std::string& z) {
             // All ones in a 32-bit field means that the real value is in a ZIP64 extra field.
             archive_test::PatchLe32(z, archive_test::CentralRecordOf(z, "a.txt") + 42, 0xFFFFFFFF);
         }),
         kZipCorrupt},
        {"zip64 marker in the directory", patched([](std::string& z) {
             archive_test::PatchLe32(z, archive_test::CentralRecordOf(z, "a.txt") + 24, 0xFFFFFFFF);
         }),
         kZipCorrupt},
        {"zip64 locator",
         plain.substr(0, end) + std::string("PK\6\7", 4) + std::string(16, '\0') + plain.substr(end),
         kZipCannotOpen},
        {"second disk", patched([end](std::string& z) { archive_test::PatchLe16(z, end + 4, 1); }),
         kZipCannotOpen},
        {"counts differ", patched([end](std::string& z) { archive_test::PatchLe16(z, end + 8, 2); }),
         kZipCannotOpen},
        {"directory past the record", patched([end](std::string& z) {
             // Moving the directory's start by one byte makes start plus size reach past the
             // beginning of the end record.
             archive_test::PatchLe32(z, end + 16, archive_test::ReadLe32(z, end + 16) + 1);
         }),
         kZipCannotOpen},
        {"directory signature",
         patched([](std::string& z) { z[archive_test::CentralRecordOf(z, "a.txt") + 3] = 9; }), kZipCorrupt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        archive_test::WriteFile(Zip("case.zip"), c.bytes);
        EXPECT_EQ(UnzipAll(Zip("case.zip").string(), (Out() / c.label).string()), 0);
        EXPECT_EQ(ZipLastResult(), c.result);
    }
}

// Links already present in the output folder must not carry a write outside it, whether the link
// is a parent folder or the target file itself. The name x/.. involves no link: cleaning leaves
// its trailing parent step in place, and splitting then refuses it.
TEST_F(ZipHostileTest, LinksNeverRedirectEntries) {
    const fs::path outside = temp_ / "outside";
    fs::create_directories(outside);
    archive_test::WriteFile(outside / "target.txt", "untouched");
    fs::create_directories(Out());
    fs::create_directory_symlink(outside, Out() / "link");
    fs::create_symlink(outside / "target.txt", Out() / "f.txt");
    for (const char* name : {"link/x.txt", "f.txt", "link\\deeper\\y.txt", "x/.."}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(archive_test::WritePythonZip(Zip("links.zip"), {Entry(name, "payload")}));
        EXPECT_EQ(UnzipAll(Zip("links.zip").string(), Out().string()), 0);
        EXPECT_EQ(ZipLastResult(), kZipCannotOpen);
    }
    // Listing the whole folder also catches a stray new file, while the content check below
    // catches a write through the file link.
    EXPECT_EQ(archive_test::ListTree(outside), std::vector<std::string>{"target.txt"});
    EXPECT_EQ(archive_test::ReadFile(outside / "target.txt"), "untouched");

    // A link stored in the archive comes out as a plain file holding the link's text.
    const fs::path source = temp_ / "src";
    fs::create_directories(source);
    fs::create_symlink("/etc/passwd", source / "ln");
    // The -y option stores the link itself instead of the file it points to.
    ASSERT_EQ(archive_test::Run({"zip", "-q", "-y", Zip("stored-link.zip").string(), "ln"}, source), 0);
    ASSERT_EQ(UnzipAll(Zip("stored-link.zip").string(), (Out() / "stored").string()), 1);
    // is_symlink looks at the entry without following it, which matters because the link's target
    // exists on most systems.
    EXPECT_FALSE(fs::is_symlink(Out() / "stored" / "ln"));
    EXPECT_EQ(archive_test::ReadFile(Out() / "stored" / "ln"), "/etc/passwd");
}

}  // namespace
