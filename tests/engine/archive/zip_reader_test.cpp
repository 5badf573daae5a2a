/*
 * Covers the zip reader both through UnzipAll and through the handle calls beneath it: OpenZip,
 * then GetZipItem to describe an entry, SetUnzipBaseDir and UnzipItem to write it, then closing
 * and freeing. Archives come from the zip command and from Python, some patched by hand, and are
 * unpacked below a temporary folder. The tests compare trees, contents, times, modes and logged
 * lines with what went in. Failures are identified by ZipLastResult, or by the code that the
 * handle calls return directly.
 */
#include "engine/archive/zip_reader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <vector>

#include "archive_test_helpers.h"
#include "engine/archive/file_time.h"
#include "engine/archive/unzip_all.h"
#include "engine/archive/zip_format.h"
#include "engine/common/debug_log.h"
#include "platform/log_sink.h"

namespace fs = std::filesystem;
using archive_test::Entry;
using archive_test::Folder;
using archive_test::PlannedEntry;

namespace {

// Local times read as UTC while it lives.
class ScopedUtc {
public:
    // The old value is copied into a string because the pointer from getenv may stop being valid
    // once setenv runs. tzset makes the C library take up the new zone.
    ScopedUtc() {
        if (const char* tz = std::getenv("TZ")) {
            previous_ = tz;
        }
        ::setenv("TZ", "UTC0", 1);
        ::tzset();
    }
    ~ScopedUtc() {
        if (previous_) {
            ::setenv("TZ", previous_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }

private:
    // Empty when TZ was not set at all, which the destructor restores by unsetting it; a TZ set to
    // empty text is kept as such.
    std::optional<std::string> previous_;
};

// POSIX offers no call that just reads the mask: umask returns the old value while setting a new
// one. So it is set to 0 for a moment and put straight back.
mode_t CurrentUmask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

class ZipReaderTest : public ::testing::Test {
protected:
    fs::path Zip(const std::string& name) const { return temp_ / name; }
    // Neither level exists at first, so unpacking has to create the parents as well.
    fs::path Out() const { return temp_ / "Program Files" / "out"; }

    archive_test::TempDir temp_;
};

// Five ways of writing the same tree must unpack to the same result. The Python entries below
// mirror the files on disk, so one expected listing serves every writer.
TEST_F(ZipReaderTest, UnpacksWhatCommonWritersProduce) {
    // Large enough to need many blocks: at 16 KB each, 200,000 bytes take 13.
    const std::string big = archive_test::SampleData(200'000, 7);
    const fs::path source = temp_ / "src";
    // The folder named empty holds no file, so it can appear in the output only through its own
    // folder entry.
    fs::create_directories(source / "sub" / "empty");
    archive_test::WriteFile(source / "a.txt", "alpha\n");
    archive_test::WriteFile(source / "sub" / "big.bin", big);
    const std::vector<PlannedEntry> entries = {
        Entry("a.txt", "alpha\n"),
        Folder("sub/"),
        Folder("sub/empty/"),
        Entry("sub/big.bin", big),
    };
    const struct {
        const char* label;
        std::function<bool(const fs::path&)> write;
    } writers[] = {
        {"zip",
         [&](const fs::path& zip) {
             // Running in the source folder with "." keeps the temporary folder's path out of the
             // stored names.
             return archive_test::Run({"zip", "-q", "-r", zip.string(), "."}, source) == 0;
         }},
        {"zip stored",
         [&](const fs::path& zip) {
             return archive_test::Run({"zip", "-q", "-0", "-r", zip.string(), "."}, source) == 0;
         }},
        {"python deflated", [&](const fs::path& zip) { return archive_test::WritePythonZip(zip, entries); }},
        {"python stored",
         [&](const fs::path& zip) {
             // Works on a copy, since the later streamed writer still needs the deflated entries.
             std::vector<PlannedEntry> stored = entries;
             for (PlannedEntry& entry : stored) {
                 entry.deflate = false;
             }
             return archive_test::WritePythonZip(zip, stored);
         }},
        {"python streamed",
         [&](const fs::path& zip) { return archive_test::WritePythonZip(zip, entries, true); }},
    };
    for (const auto& writer : writers) {
        SCOPED_TRACE(writer.label);
        const fs::path zip = Zip(std::string(writer.label) + ".zip");
        const fs::path out = Out() / writer.label;
        ASSERT_TRUE(writer.write(zip));
        ASSERT_EQ(UnzipAll(zip.string(), out.string()), 1);
        EXPECT_EQ(ZipLastResult(), kZipOk);
        EXPECT_EQ(archive_test::ListTree(out),
                  (std::vector<std::string>{"a.txt", "sub/", "sub/big.bin", "sub/empty/"}));
        EXPECT_EQ(archive_test::ReadFile(out / "a.txt"), "alpha\n");
        EXPECT_EQ(archive_test::ReadFile(out / "sub" / "big.bin"), big);
    }
}

TEST_F(ZipReaderTest, DescribesEntriesAndCountsThem) {
    // DOS times carry no zone and are read as local time, so the zone is fixed to make the
    // expected values hold on any machine.
    const ScopedUtc utc;
    const std::uint32_t write_time = 1'600'000'000;
    // An extended timestamp field: the id UT, a little-endian length of 5 and a flag byte of 1,
    // meaning that only the modification time follows. The explicit length of 5 is needed because
    // the text contains a zero byte.
    std::string timestamp = std::string("UT\x05\x00\x01", 5);
    timestamp += std::string(reinterpret_cast<const char*>(&write_time), 4);
    // The year is counted from 1980, so 41 stands for 2021; the month starts at bit 5 and the day
    // takes the low five bits.
    const std::uint16_t date = (41 << 9) | (7 << 5) | 14;    // 2021-07-14
    // Seconds are stored halved, so 15 stands for 30.
    const std::uint16_t time = (10 << 11) | (20 << 5) | 15;  // 10:20:30
    ASSERT_TRUE(archive_test::WritePythonZip(
        Zip("d.zip"), {Entry("one.txt", "1"), Entry("stamped.txt", "22").Dos(date, time).Extra(timestamp),
                       Entry("..\\three.txt", "333").Stored()}));
    std::unique_ptr<ZipHandle> handle = OpenZip(Zip("d.zip").string());
    ASSERT_NE(handle, nullptr);

    ZipEntryDescription description;
    // Stale content that the next call has to clear.
    description.name = "left over";
    // Index -1 describes the archive as a whole: the index field receives the number of entries,
    // and the name and size are reset.
    ASSERT_EQ(GetZipItem(handle.get(), -1, description), kZipOk);
    EXPECT_EQ(description.index, 3);
    EXPECT_EQ(description.name, "");
    EXPECT_EQ(description.uncompressedSize, 0u);

    ASSERT_EQ(GetZipItem(handle.get(), 1, description), kZipOk);
    EXPECT_EQ(description.name, "stamped.txt");
    // The extra field's modification time takes precedence over the DOS time. It carries no access
    // or creation time, so those two fall back to the DOS value.
    EXPECT_EQ(description.writeTime, UnixTimeToFileTime(write_time));
    const FileTime dos = UnixTimeToFileTime(1'626'258'030);  // 2021-07-14 10:20:30 UTC
    EXPECT_EQ(description.accessTime, dos);
    EXPECT_EQ(description.creationTime, dos);
    EXPECT_EQ(description.uncompressedSize, 2u);

    ASSERT_EQ(GetZipItem(handle.get(), 2, description), kZipOk);
    // The description already holds the cleaned name, without the parent step that was stored.
    EXPECT_EQ(description.name, "three.txt");
    EXPECT_EQ(description.compressedSize, 3u);
    ASSERT_EQ(GetZipItem(handle.get(), 0, description), kZipOk);  // back to the front
    EXPECT_EQ(description.name, "one.txt");

    // An empty base folder is refused, so a real one must be set before unpacking.
    EXPECT_EQ(SetUnzipBaseDir(handle.get(), ""), kZipBadArguments);
    ASSERT_EQ(SetUnzipBaseDir(handle.get(), Out().string()), kZipOk);
    ASSERT_EQ(UnzipItem(handle.get(), 1, "stamped.txt"), kZipOk);
    struct stat info {};
    // The times are taken before anything reads the file, because reading could move the access
    // time.
    ASSERT_EQ(::stat((Out() / "stamped.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mtim.tv_sec, static_cast<time_t>(write_time));
    EXPECT_EQ(info.st_atim.tv_sec, 1'626'258'030);

    // With three entries, -1 to 2 are valid here; these are the nearest values outside that range.
    for (const int index : {-2, 3}) {
        EXPECT_EQ(GetZipItem(handle.get(), index, description), kZipBadArguments) << index;
    }
    EXPECT_EQ(UnzipItem(handle.get(), 3, "x"), kZipBadArguments);
    // Describing accepts -1, but unpacking does not, as there is no entry to write.
    EXPECT_EQ(UnzipItem(handle.get(), -1, "x"), kZipBadArguments);
    EXPECT_EQ(GetZipItem(nullptr, 0, description), kZipBadArguments);
    ZipHandle other;
    // A handle of another kind gets its own code, distinct from the one for a null or closed
    // handle.
    other.kind = 2;
    EXPECT_EQ(GetZipItem(&other, 0, description), kZipWrongHandleKind);
    EXPECT_EQ(UnzipItem(&other, 0, "x"), kZipWrongHandleKind);
    EXPECT_EQ(CloseZipArchive(handle.get()), kZipOk);
    // Closing leaves the handle object allocated, so a later call can still be answered with an
    // error. Its memory is given up by the move into FreeZipHandle below.
    EXPECT_EQ(GetZipItem(handle.get(), 0, description), kZipBadArguments);
    FreeZipHandle(std::move(handle));
}

// Texts are compared character for character, spelling included. A code without a text of its own,
// such as 0x123, gets the general one.
TEST_F(ZipReaderTest, ResultTexts) {
    const struct {
        ZipResult code;
        const char* text;
    } cases[] = {
        {kZipOk, "Success"},
        {kZipCorrupt, "Zipfile is corrupt or not a zipfile"},
        {kZipCannotOpen, "Couldn't create/open file"},
        {kZipFlationError, "Zip-bug: an internal error during flation"},
        {kZipWrongHandleKind, "Caller: mixing creation and opening of zip"},
        {0x100, "Culdn't duplicate handle"},
        {0x123, "unknown zip result code"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetZipResultText(c.code), c.text) << std::hex << c.code;
    }
    // The length excludes any terminating zero: the text has exactly 35 characters.
    EXPECT_EQ(GetZipResultText(kZipCorrupt).size(), 35u);
    EXPECT_EQ(OpenZip((temp_ / "missing.zip").string()), nullptr);
    // kZipLastResult is no outcome itself but asks for the text of the most recent one, here the
    // failed OpenZip just above. Another zip call in between would change the answer.
    EXPECT_EQ(GetZipResultText(kZipLastResult), "Couldn't create/open file");
}

TEST_F(ZipReaderTest, FindsTheArchiveBehindAPrefixAndBeforeAComment) {
    ASSERT_TRUE(archive_test::WritePythonZip(Zip("plain.zip"),
                                             {Entry("a.txt", "A"), Entry("b/c.txt", "C").Stored()}));
    const std::string plain = archive_test::ReadFile(Zip("plain.zip"));
    // Put in front of the archive, this makes every stored offset 5000 too small, so the reader
    // has to work out the shift itself.
    const std::string program(5000, '\x90');
    const auto with_comment = [&](std::string zip, std::size_t length) {
        // An end record without a comment finishes with its two-byte comment length, so the last
        // two bytes must announce the comment appended next. The archive is taken by value,
        // leaving the caller's copy unchanged.
        archive_test::PatchLe16(zip, zip.size() - 2, static_cast<std::uint16_t>(length));
        return zip + std::string(length, 'c');
    };
    const struct {
        const char* label;
        std::string bytes;
        // A comment can hold at most 65,535 bytes, so an end record with 70,000 bytes after it
        // lies outside the range worth searching.
        bool opens;
    } cases[] = {
        {"comment of 20", with_comment(plain, 20), true},
        {"program in front", program + plain, true},
        {"both", with_comment(program + plain, 20), true},
        {"record beyond the last 64 KB", plain + std::string(70'000, 'x'), false},
        {"not a zip", std::string(3000, 'z'), false},
        {"empty file", std::string(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const fs::path zip = Zip("case.zip");
        // The archive file is reused, but the output folder is new for each case, so files from an
        // earlier case cannot satisfy the checks.
        const fs::path out = Out() / c.label;
        archive_test::WriteFile(zip, c.bytes);
        ASSERT_EQ(UnzipAll(zip.string(), out.string()), c.opens ? 1 : 0);
        if (c.opens) {
            EXPECT_EQ(archive_test::ReadFile(out / "a.txt"), "A");
            EXPECT_EQ(archive_test::ReadFile(out / "b" / "c.txt"), "C");
        } else {
            EXPECT_EQ(ZipLastResult(), kZipCannotOpen);
        }
    }
}

// Names with parent steps, a drive or a leading slash are not refused here but cut down to their
// harmless remainder: a/../../z.txt becomes z.txt, and ../../up/deep.txt keeps its folder as
// up/deep.txt.
TEST_F(ZipReaderTest, EntryNamesStayBelowTheBaseFolder) {
    ASSERT_TRUE(archive_test::WritePythonZip(Zip("names.zip"), {
                                                                   Entry("..\\evil.txt", "1"),
                                                                   Entry("C:\\x\\y.txt", "2"),
                                                                   Entry("a/../../z.txt", "3"),
                                                                   Entry("/abs.txt", "4"),
                                                                   Entry("../../up/deep.txt", "5"),
                                                               }));
    ASSERT_EQ(UnzipAll(Zip("names.zip").string(), Out().string()), 1);
    EXPECT_EQ(
        archive_test::ListTree(Out()),
        (std::vector<std::string>{"abs.txt", "evil.txt", "up/", "up/deep.txt", "x/", "x/y.txt", "z.txt"}));
    // Listing from one level higher shows that nothing was written beside the output folder.
    EXPECT_EQ(archive_test::ListTree(temp_.Path() / "Program Files"),
              (std::vector<std::string>{"out/", "out/abs.txt", "out/evil.txt", "out/up/", "out/up/deep.txt",
                                        "out/x/", "out/x/y.txt", "out/z.txt"}));
}

// A folder can be announced in more than one way. The second entry has the DOS directory attribute
// 0x10 and backslashes; the third has no attributes at all, so its trailing slash must be enough.
TEST_F(ZipReaderTest, FolderEntriesCreateFoldersOnly) {
    ASSERT_TRUE(archive_test::WritePythonZip(
        Zip("dirs.zip"), {Folder("a/b/"), Entry("dos\\folder\\").Stored().Attributes(0x10, 0),
                          Entry("plain/").Stored().Attributes(0)}));
    ASSERT_EQ(UnzipAll(Zip("dirs.zip").string(), Out().string()), 1);
    EXPECT_EQ(archive_test::ListTree(Out()),
              (std::vector<std::string>{"a/", "a/b/", "dos/", "dos/folder/", "plain/"}));
}

TEST_F(ZipReaderTest, AttributesAndPermissionsComeFromTheEntry) {
    const mode_t umask = CurrentUmask();
    const struct {
        const char* name;
        int host;
        // Host 3 is Unix, with the file mode in the upper 16 bits; host 0 is DOS, with attribute
        // bits at the bottom. So 0x21 is read-only plus archive, and 0x22 is hidden plus archive.
        std::uint32_t external;
        std::uint32_t attributes;
        // The permissions expected before the umask. Setuid, setgid and sticky bits are dropped,
        // so 04755 becomes 0755. DOS entries get 0444 when read-only and 0666 otherwise, and a
        // Unix mode of zero counts as read-only.
        mode_t mode;
    } cases[] = {
        {"readonly.txt", 3, 0100444u << 16, kAttributeReadOnly | kAttributeArchive, 0444},
        {"normal.txt", 3, 0100644u << 16, kAttributeArchive, 0644},
        {"setuid.sh", 3, 0104755u << 16, kAttributeArchive, 0755},
        {"setgid.sh", 3, 0102775u << 16, kAttributeArchive, 0775},
        {"sticky.txt", 3, 0101666u << 16, kAttributeArchive, 0666},
        {"dos-readonly.txt", 0, 0x21, kAttributeReadOnly | kAttributeArchive, 0444},
        {"dos-hidden.txt", 0, 0x22, kAttributeHidden | kAttributeArchive, 0666},
        {"no-mode.txt", 3, 0, kAttributeReadOnly | kAttributeArchive, 0444},
    };
    std::vector<PlannedEntry> entries;
    for (const auto& c : cases) {
        entries.push_back(Entry(c.name, "x").Attributes(c.external, c.host));
    }
    ASSERT_TRUE(archive_test::WritePythonZip(Zip("modes.zip"), entries));
    // zipfile never writes a zero mode; set it by hand.
    std::string bytes = archive_test::ReadFile(Zip("modes.zip"));
    // The external attributes exist only in the directory record, at offset 38, so there is no
    // local copy to keep in step.
    archive_test::PatchLe32(bytes, archive_test::CentralRecordOf(bytes, "no-mode.txt") + 38, 0);
    archive_test::WriteFile(Zip("modes.zip"), bytes);
    std::unique_ptr<ZipHandle> handle = OpenZip(Zip("modes.zip").string());
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(SetUnzipBaseDir(handle.get(), Out().string()), kZipOk);
    for (int index = 0; index < static_cast<int>(std::size(cases)); ++index) {
        // Entries were added in table order, so the archive index is also the table index.
        const auto& c = cases[index];
        SCOPED_TRACE(c.name);
        ZipEntryDescription description;
        ASSERT_EQ(GetZipItem(handle.get(), index, description), kZipOk);
        EXPECT_EQ(description.attributes, c.attributes);
        ASSERT_EQ(UnzipItem(handle.get(), index, description.name), kZipOk);
        struct stat info {};
        ASSERT_EQ(::stat((Out() / c.name).c_str(), &info), 0);
        // The mask 07777 keeps the three special bits in the comparison, so one that survived
        // unpacking would fail the test. With a umask of 022, an expected 0775 becomes 0755.
        EXPECT_EQ(info.st_mode & 07777, c.mode & ~umask);
    }
}

TEST_F(ZipReaderTest, NamesReadAsUtf8) {
    ASSERT_TRUE(archive_test::WritePythonZip(Zip("utf8.zip"),
                                             {Entry("\xc3\xa9t\xc3\xa9.txt", "e"), Entry("bad-X.txt", "b")}));
    std::string bytes = archive_test::ReadFile(Zip("utf8.zip"));
    // The second name gets a byte that is not UTF-8, without the UTF-8 flag.
    for (const std::size_t at : {archive_test::LocalHeaderOf(bytes, "bad-X.txt") + 30 + 4,
                                 archive_test::CentralRecordOf(bytes, "bad-X.txt") + 46 + 4}) {
        // One byte replaces one byte, so lengths and offsets stay valid. On disk it must come out
        // as U+FFFD, the three bytes EF BF BD.
        bytes[at] = '\xff';
    }
    archive_test::WriteFile(Zip("utf8.zip"), bytes);
    ASSERT_EQ(UnzipAll(Zip("utf8.zip").string(), Out().string()), 1);
    EXPECT_EQ(archive_test::ListTree(Out()),
              (std::vector<std::string>{"bad-\xef\xbf\xbd.txt", "\xc3\xa9t\xc3\xa9.txt"}));
}

TEST_F(ZipReaderTest, EncryptedEntriesNeedTheirPassword) {
    const struct {
        const char* label;
        // The encryption header ends in a byte that should match a known value once decrypted; a
        // mismatch reveals a wrong password before any data is read.
        bool check_byte_matches;
        int unpacked;
        ZipResult result;
    } cases[] = {
        {"empty password", true, 1, kZipOk},
        {"other password", false, 0, kZipPassword},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const fs::path zip = Zip(std::string(c.label) + ".zip");
        ASSERT_TRUE(
            archive_test::WriteEncryptedZip(zip, "secret.txt", "classified contents", c.check_byte_matches));
        // UnzipAll is given no password, so an entry encrypted with the empty one opens and others
        // do not.
        ASSERT_EQ(UnzipAll(zip.string(), (Out() / c.label).string()), c.unpacked);
        EXPECT_EQ(ZipLastResult(), c.result);
        if (c.unpacked == 1) {
            EXPECT_EQ(archive_test::ReadFile(Out() / c.label / "secret.txt"), "classified contents");
        }
    }
    // A real password: the header check or the data fails, never a success.
    archive_test::WriteFile(temp_ / "plain.txt", "some text to hide");
    ASSERT_EQ(archive_test::Run({"zip", "-q", "-P", "secret", Zip("zip-p.zip").string(), "plain.txt"},
                                temp_.Path()),
              0);
    // Only the return value is checked. A wrong password passes the one-byte check about once in
    // 256 times, and then the failure comes from the data with another result code.
    EXPECT_EQ(UnzipAll(Zip("zip-p.zip").string(), (Out() / "zip-p").string()), 0);
}

// An existing file is overwritten only if its mode allows writing; otherwise unpacking fails and
// the old content stays.
TEST_F(ZipReaderTest, ExistingTargets) {
    ASSERT_TRUE(archive_test::WritePythonZip(Zip("t.zip"), {Entry("kept.txt", "new")}));
    const struct {
        const char* label;
        mode_t existing_mode;
        int unpacked;
        const char* content;
    } cases[] = {
        {"writable file is replaced", 0644, 1, "new"},
        {"read-only file stays", 0444, 0, "old"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const fs::path out = Out() / c.label;
        fs::create_directories(out);
        archive_test::WriteFile(out / "kept.txt", "old");
        ASSERT_EQ(::chmod((out / "kept.txt").c_str(), c.existing_mode), 0);
        EXPECT_EQ(UnzipAll(Zip("t.zip").string(), out.string()), c.unpacked);
        EXPECT_EQ(archive_test::ReadFile(out / "kept.txt"), c.content);
        if (c.unpacked == 0) {
            EXPECT_EQ(ZipLastResult(), kZipCannotOpen);
        }
    }
}

TEST_F(ZipReaderTest, AgentFormLogsAndPausesPerBlock) {
    const std::string data = archive_test::SampleData(40'000, 3);
    ASSERT_TRUE(
        archive_test::WritePythonZip(Zip("agent.zip"), {Entry("big.txt", data), Entry("empty.txt", "")}));
    std::vector<std::chrono::milliseconds> pauses;
    UnpackOptions agent;
    agent.agentLog = true;
    agent.blockPause = std::chrono::milliseconds(25);
    // Takes the place of real waiting: the requested pauses are recorded, so their number and
    // length can be checked without delay.
    agent.pause = [&](std::chrono::milliseconds pause) { pauses.push_back(pause); };
    {
        // The block ends this capture before the loop below starts its own. Successful unpacking
        // must log nothing, even with the agent log on.
        auto capture = platform::LogSink::CaptureForTesting();
        ASSERT_EQ(UnzipAll(Zip("agent.zip").string(), Out().string(), agent), 1);
        EXPECT_EQ(capture.Text(), "");
    }
    // 40,000 bytes are three blocks of at most 16 KB; the empty entry writes none.
    EXPECT_EQ(pauses, std::vector<std::chrono::milliseconds>(3, std::chrono::milliseconds(25)));
    EXPECT_EQ(archive_test::ReadFile(Out() / "big.txt"), data);

    archive_test::WriteFile(Zip("junk.zip"), "not a zip at all");
    std::string broken = archive_test::ReadFile(Zip("agent.zip"));
    // Changing the local header alone leaves the archive able to open, so the failure arises at
    // the entry and the logged line names GetZipItem rather than OpenZip.
    broken[archive_test::LocalHeaderOf(broken, "empty.txt") + 8] = 12;  // method differs from the directory's
    archive_test::WriteFile(Zip("broken.zip"), broken);
    const struct {
        const char* zip;
        const char* line;
    } cases[] = {
        {"junk.zip", "OpenZip Failed.. err(Couldn't create/open file)"},
        {"broken.zip", "GetZipItem Failed.. err(Zipfile is corrupt or not a zipfile)"},
    };
    for (const auto& c : cases) {
        // The same failure is run with and without the agent log, to show that the option alone
        // decides whether a line is written.
        for (const bool agent_log : {true, false}) {
            UnpackOptions options;
            options.agentLog = agent_log;
            auto capture = platform::LogSink::CaptureForTesting();
            EXPECT_EQ(UnzipAll(Zip(c.zip).string(), (Out() / "again").string(), options), 0);
            const std::string text = capture.Text();
            if (agent_log) {
                // 17 is the 15-character stamp plus the closing carriage return and line feed, so
                // there must be some message between them.
                ASSERT_GT(text.size(), 17u) << c.zip;
                EXPECT_EQ(text.substr(15), std::string(c.line) + "\r\n");
            } else {
                EXPECT_EQ(text, "");
            }
        }
    }
}

}  // namespace
