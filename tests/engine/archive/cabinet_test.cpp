/*
 * Tests cabinet extraction against real files: the fixture lays out a source tree, packs parts of
 * it with gcab, and the tests extract them below a folder that does not exist yet. Some cabinets
 * are patched byte by byte or written by a Python script to get names, attributes and sets gcab is
 * not asked for. ExtractCabinet takes just the paths and options, while tests that need the error
 * details hold an FdiContext. That one goes through CreateFdiContext, ExtractCabinetFiles and
 * DestroyFdiContext in this order, with the error read before the last step.
 */
#include "engine/archive/cabinet.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "archive_test_helpers.h"
#include "engine/archive/ansi_path_codec.h"
#include "platform/disk_space.h"
#include "platform/log_sink.h"
#include "platform/mspack_library.h"

namespace fs = std::filesystem;

namespace {

// Writes the set a.cab + b.cab (stored data) into the folder argv[1]: a.cab holds one.txt and the start of
// span.txt, whose last data block is split between the two cabinets. argv[2] is the name a.cab gives its
// successor.
constexpr const char* kCabinetSetWriter = R"PY(
import struct, sys
folder, next_name = sys.argv[1], sys.argv[2].encode()
def cab(path, flags, prev, nxt, blocks, files, index):
    opt = (prev + b'\0disk\0' if flags & 1 else b'') + (nxt + b'\0disk\0' if flags & 2 else b'')
    records = b''.join(struct.pack('<IIHHHH', size, off, fol, 0x5022, 0x1883, 0x20) + name + b'\0'
                       for name, size, off, fol in files)
    start = 36 + len(opt) + 8 + len(records)
    data = b''.join(struct.pack('<IHH', 0, len(b), u) + b for b, u in blocks)
    header = struct.pack('<4sIIIIIBBHHHHH', b'MSCF', 0, start + len(data), 0, 36 + len(opt) + 8, 0, 3, 1, 1,
                         len(files), flags, 0x1234, index)
    open(folder + '/' + path, 'wb').write(header + opt + struct.pack('<IHH', start, len(blocks), 0) + records + data)
one, span = b'first file\n', b'S' * 32757 + b'T' * 7243
data = one + span
first, last = data[:32768], data[32768:]
cab('a.cab', 2, None, next_name, [(first, len(first)), (last[:1000], 0)],
    [(b'one.txt', len(one), 0, 0), (b'span.txt', len(span), len(one), 0xFFFE)], 0)
cab('b.cab', 1, b'a.cab', None, [(last[1000:], len(last))], [(b'span.txt', len(span), len(one), 0xFFFD)], 1)
)PY";

// Each test gets its own temporary folder, so cabinets and output of the same name do not meet.
class CabinetTest : public ::testing::Test {
protected:
    void SetUp() override {
        source_ = temp_ / "src";
        fs::create_directories(source_ / "bin");
        fs::create_directories(source_ / "deep" / "er");
        // 70,000 bytes do not fit two cabinet data blocks of 32,768 each, so this file runs over
        // three.
        archive_test::WriteFile(source_ / "bin" / "a.dll", archive_test::SampleData(70'000, 4));
        archive_test::WriteFile(source_ / "top.txt", "top");
        archive_test::WriteFile(source_ / "deep" / "er" / "y.txt", "y");
        // The 11 characters of this name are replaced in EntryNamesStayInsideTheFolder by others
        // of the same length.
        archive_test::WriteFile(source_ / "abcevil.txt", "evil");
    }

    // Builds `cabinet` in the temp folder from files below src; MSZIP-compressed unless `stored`.
    fs::path MakeCabinet(const std::string& cabinet, const std::vector<std::string>& files,
                         bool stored = false) {
        // gcab runs inside `source_`, so the cabinet records names such as bin/a.dll and not full
        // paths. The cabinet itself is therefore given by its full path.
        std::vector<std::string> argv{"gcab", "-c"};
        if (!stored) {
            argv.push_back("-z");
        }
        argv.push_back((temp_ / cabinet).string());
        argv.insert(argv.end(), files.begin(), files.end());
        // A function that returns a value cannot use ASSERT, so a failed gcab is recorded and the
        // test goes on.
        EXPECT_EQ(archive_test::Run(argv, source_), 0);
        return temp_ / cabinet;
    }

    // Rewrites the cabinet with `patch` applied to its bytes.
    static void Patch(const fs::path& cabinet, const std::function<void(std::string&)>& patch) {
        // A patch has to keep the length, because the cabinet's header holds offsets into the
        // file. Names and attributes lie outside the data blocks, whose checksums therefore still
        // match.
        std::string bytes = archive_test::ReadFile(cabinet);
        patch(bytes);
        archive_test::WriteFile(cabinet, bytes);
    }

    // SetUp does not create this folder, so extraction has to make it with its parents; the space
    // in the name is part of the test.
    fs::path Out() const { return temp_ / "Program Files" / "Archives" / "pkg"; }

    archive_test::TempDir temp_;
    fs::path source_;
};

TEST_F(CabinetTest, ExtractsFilesWithTheirSubFolders) {
    // Each form gets an output folder of its own, so the second pass cannot succeed on files left
    // by the first.
    for (const bool stored : {false, true}) {
        SCOPED_TRACE(stored ? "stored" : "mszip");
        const fs::path cabinet =
            MakeCabinet(stored ? "s.cab" : "z.cab", {"bin/a.dll", "top.txt", "deep/er/y.txt"}, stored);
        const fs::path out = Out() / (stored ? "s" : "z");
        ASSERT_EQ(ExtractCabinet(cabinet.string(), out.string()), 1);
        EXPECT_EQ(
            archive_test::ListTree(out),
            (std::vector<std::string>{"bin/", "bin/a.dll", "deep/", "deep/er/", "deep/er/y.txt", "top.txt"}));
        EXPECT_EQ(archive_test::ReadFile(out / "bin" / "a.dll"),
                  archive_test::ReadFile(source_ / "bin" / "a.dll"));
        EXPECT_EQ(archive_test::ReadFile(out / "top.txt"), "top");
    }
}

TEST_F(CabinetTest, RestoresTheWriteTime) {
    const char* previous = std::getenv("TZ");
    // Copied, because setenv may invalidate the pointer getenv returned. `previous` itself is used
    // later only to tell an unset variable from an empty one.
    const std::string saved = previous != nullptr ? previous : "";
    ::setenv("TZ", "UTC0", 1);  // the cabinet's local times, for gcab and for us
    ::tzset();
    // DOS times count seconds in twos; this one is even and so survives the round trip exactly.
    const timespec times[2] = {{1'600'000'000, 0}, {1'600'000'000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (source_ / "top.txt").c_str(), times, 0), 0);
    const fs::path cabinet = MakeCabinet("t.cab", {"top.txt"});
    // The result is kept and checked only after TZ is put back, so a failed extraction does not
    // leave the other tests in UTC.
    const int extracted = ExtractCabinet(cabinet.string(), Out().string());
    previous != nullptr ? ::setenv("TZ", saved.c_str(), 1) : ::unsetenv("TZ");
    ::tzset();
    ASSERT_EQ(extracted, 1);
    struct stat info {};
    ASSERT_EQ(::stat((Out() / "top.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mtim.tv_sec, 1'600'000'000);
}

TEST_F(CabinetTest, FollowsTheCabinetsOfASet) {
    const std::string span = std::string(32757, 'S') + std::string(7243, 'T');
    // `next_name` is what a.cab records as its successor, and `tree` is what must be in the output
    // folder afterwards, also on failure. With the second cabinet missing, the files already begun
    // stay behind; with a name that leaves the folder, nothing is written at all.
    const struct {
        const char* label;
        const char* next_name;
        bool keep_second;
        int extracted;
        int code;
        std::vector<std::string> tree;
    } cases[] = {
        {"whole set", "b.cab", true, 1, kFdiOk, {"one.txt", "span.txt"}},
        {"second missing", "b.cab", false, 0, kFdiCabinetNotFound, {"one.txt", "span.txt"}},
        {"next name leaves the folder", "../b.cab", true, 0, kFdiUserAbort, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const fs::path set = temp_ / "set" / c.label;
        fs::create_directories(set);
        // one.txt has 11 bytes, so together with the 32,757 'S' it fills the first block of 32,768
        // exactly. The 7,243 'T' form the second block: 1,000 bytes lie in a.cab with an unpacked
        // size of 0, which marks a block continued in the next cabinet, and 6,243 lie in b.cab
        // with the full size.
        ASSERT_EQ(archive_test::Run({"python3", "-c", kCabinetSetWriter, set.string(), c.next_name}), 0);
        if (!c.keep_second) {
            fs::remove(set / "b.cab");
        }
        const fs::path out = Out() / c.label;
        FdiContext context;
        ASSERT_EQ(CreateFdiContext(context), 1);
        EXPECT_EQ(ExtractCabinetFiles(context, (set / "a.cab").string(), out.string()), c.extracted);
        // A nonzero `lastError` comes before the operation code in `error`. Both are read before
        // the context is destroyed.
        EXPECT_EQ(context.lastError != 0 ? context.lastError : context.error.erfOper, c.code);
        DestroyFdiContext(context);
        EXPECT_EQ(archive_test::ListTree(out), c.tree);
        if (c.extracted == 1) {
            EXPECT_EQ(archive_test::ReadFile(out / "one.txt"), "first file\n");
            EXPECT_EQ(archive_test::ReadFile(out / "span.txt"), span);
        }
    }
}

TEST_F(CabinetTest, ReadOnlyEntryReplacesAReadOnlyFile) {
    const fs::path cabinet = MakeCabinet("ro.cab", {"top.txt"});
    Patch(cabinet, [](std::string& bytes) {
        // The length of 8 keeps the terminating zero in the search text, so only a complete name
        // matches.
        const std::size_t name = archive_test::Find(bytes, std::string("top.txt\0", 8));
        // The attributes are the last two bytes of the file record before its name.
        archive_test::PatchLe16(bytes, name - 2, 0x21);  // read-only, archive
    });
    fs::create_directories(Out());
    archive_test::WriteFile(Out() / "top.txt", "old");
    // The file in the way is read-only as well, so simply opening it for writing would be refused
    // to an ordinary user.
    ASSERT_EQ(::chmod((Out() / "top.txt").c_str(), 0444), 0);
    ASSERT_EQ(ExtractCabinet(cabinet.string(), Out().string()), 1);
    EXPECT_EQ(archive_test::ReadFile(Out() / "top.txt"), "top");
    struct stat info {};
    ASSERT_EQ(::stat((Out() / "top.txt").c_str(), &info), 0);
    // No write bit may be left for owner, group or others, which shows that the entry's attribute
    // was applied to the new file.
    EXPECT_EQ(info.st_mode & 0222, 0u);
}

TEST_F(CabinetTest, EntryNamesStayInsideTheFolder) {
    const fs::path outside = temp_ / "Program Files" / "Archives" / "outside";
    fs::create_directories(outside);
    const struct {
        // In the first three names only the last part counts, so the file lands in the output
        // folder as evil.txt. The fourth ends in "..", which leaves no file name, and extraction
        // fails with the target file error.
        const char* label;
        const char* name;  // in place of "abcevil.txt", of the same length
        int extracted;
        std::vector<std::string> tree;
    } cases[] = {
        {"parent", "..\\evil.txt", 1, {"evil.txt"}},
        {"drive", "C:\\evil.txt", 1, {"evil.txt"}},
        {"root", "\\\\\\evil.txt", 1, {"evil.txt"}},
        {"trailing parent", "evil.txt\\..", 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const fs::path cabinet = MakeCabinet("evil.cab", {"abcevil.txt"});
        Patch(cabinet, [&](std::string& bytes) {
            // Exactly 11 bytes are exchanged, so the records behind the name keep their place.
            bytes.replace(archive_test::Find(bytes, "abcevil.txt"), 11, c.name);
        });
        const fs::path out = Out() / c.label;
        FdiContext context;
        ASSERT_EQ(CreateFdiContext(context), 1);
        EXPECT_EQ(ExtractCabinetFiles(context, cabinet.string(), out.string()), c.extracted);
        if (c.extracted == 0) {
            EXPECT_EQ(context.lastError, kFdiTargetFile);
        }
        DestroyFdiContext(context);
        EXPECT_EQ(archive_test::ListTree(out), c.tree);
    }
    EXPECT_TRUE(archive_test::ListTree(outside).empty());
}

TEST_F(CabinetTest, LinksInsideTheFolderAreNotFollowed) {
    const fs::path outside = temp_ / "outside";
    fs::create_directories(outside);
    fs::create_directories(Out());
    // The link stands where extraction needs the folder bin; following it would put a.dll into
    // `outside`.
    fs::create_directory_symlink(outside, Out() / "bin");
    const fs::path cabinet = MakeCabinet("link.cab", {"bin/a.dll"});
    FdiContext context;
    ASSERT_EQ(CreateFdiContext(context), 1);
    EXPECT_EQ(ExtractCabinetFiles(context, cabinet.string(), Out().string()), 0);
    // The text joins the name of the FDI error to the system error on a second line; 20 is ENOTDIR
    // on Linux.
    EXPECT_EQ(GetCabinetErrorText(context), "Failure writing to target file\nError 20: Not a directory");
    DestroyFdiContext(context);
    EXPECT_TRUE(archive_test::ListTree(outside).empty());
}

TEST_F(CabinetTest, ErrorCodes) {
    const fs::path good = MakeCabinet("good.cab", {"top.txt"});
    archive_test::WriteFile(temp_ / "junk.cab", std::string(500, 'j'));
    // `cap` limits the unpacked bytes: top.txt has 3 and the last row allows 2. The cabinet with
    // the Unicode name does not exist, yet 1002 is expected and not 1, so the name is judged
    // before the file is looked for. The long destination exceeds 250 characters by its last
    // folder and the path before it.
    const struct {
        const char* label;
        std::string cabinet;
        std::string folder;
        std::uint64_t cap;
        int code;
        const char* name;
    } cases[] = {
        {"not a cabinet", (temp_ / "junk.cab").string(), Out().string(), UINT64_MAX, 2, "Not a cabinet"},
        {"missing", (temp_ / "none.cab").string(), Out().string(), UINT64_MAX, 1,
         "Cabinet file (or part of splitted CAB) not found"},
        {"no folder", "good.cab", Out().string(), UINT64_MAX, 1001, "Invalid parameters"},
        {"empty destination", good.string(), "", UINT64_MAX, 1001, "Invalid parameters"},
        {"unicode cabinet name", (temp_ / "\xd0\x96.cab").string(), Out().string(), UINT64_MAX, 1002,
         "The filename of the CAB file must NEVER contain Unicode characters!"},
        {"long destination", good.string(), (Out() / std::string(250, 'd')).string(), UINT64_MAX, 1005,
         "The path is too long. (Max 250 Ansii characters or approx 100 Unicode characters)."},
        {"over the cap", good.string(), Out().string(), 2, 8, "Failure writing to target file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Counted before the context exists and again after it is destroyed, so a descriptor left
        // open on any error path shows up.
        const int descriptors = archive_test::CountOpenDescriptors();
        FdiContext context;
        // The options belong to the context and are set before CreateFdiContext.
        context.options.maxUnpackedBytes = c.cap;
        ASSERT_EQ(CreateFdiContext(context), 1);
        EXPECT_EQ(ExtractCabinetFiles(context, c.cabinet, c.folder), 0);
        EXPECT_EQ(context.lastError != 0 ? context.lastError : context.error.erfOper, c.code);
        EXPECT_STREQ(GetFdiErrorName(context), c.name);
        DestroyFdiContext(context);
        EXPECT_EQ(archive_test::CountOpenDescriptors(), descriptors);
    }
    // After the case over the cap, no cut-off file may remain either.
    EXPECT_FALSE(fs::exists(Out() / "top.txt"));

    auto capture = platform::LogSink::CaptureForTesting();
    UnpackOptions agent;
    // With this option ExtractCabinet logs its failure as a "Decrypt ERROR" line, which ends in CR
    // LF.
    agent.agentLog = true;
    EXPECT_EQ(ExtractCabinet((temp_ / "junk.cab").string(), Out().string(), agent), 0);
    // The comparison skips the first 15 characters of the captured text. ASSERT stops here if
    // nothing follows them, since substr throws when it starts past the end.
    ASSERT_GT(capture.Text().size(), 15u);
    EXPECT_EQ(capture.Text().substr(15),
              "Decrypt ERROR: Not all files could be extracted: Not a cabinet\r\n");
}

TEST_F(CabinetTest, DestinationOutsideTheAnsiRange) {
    const fs::path cabinet = MakeCabinet("u.cab", {"bin/a.dll", "top.txt"});
    const fs::path out = temp_ / "Program Files" / "\xd0\x96pkg";
    FdiContext context;
    ASSERT_EQ(CreateFdiContext(context), 1);
    ASSERT_EQ(ExtractCabinetFiles(context, cabinet.string(), out.string()), 1);
    // The bytes D0 96 are U+0416 in UTF-8, which the path codec writes as <BBY>. The encoded form
    // appears in the context only.
    EXPECT_NE(context.destination.find("<BBY>pkg/"), std::string::npos);
    DestroyFdiContext(context);
    EXPECT_EQ(archive_test::ReadFile(out / "top.txt"), "top");
    // Listed from the parent, so a folder really named <BBY>pkg would show up here.
    EXPECT_EQ(archive_test::ListTree(temp_ / "Program Files"),
              (std::vector<std::string>{"\xd0\x96pkg/", "\xd0\x96pkg/bin/", "\xd0\x96pkg/bin/a.dll",
                                        "\xd0\x96pkg/top.txt"}));
}

TEST_F(CabinetTest, MissingLibraryOrEntryPoint) {
    const fs::path cabinet = MakeCabinet("l.cab", {"top.txt"});
    for (const std::string& library :
         {std::string(MSPACK_STUB_PATH), std::string("libmspack-missing.so.0")}) {
        SCOPED_TRACE(library);
        // The replaced library name has to be in force before the context is created and stays so
        // until the end of the round, because ExtractCabinet below creates a context of its own.
        const platform::ScopedMspackLibraryName name(library);
        FdiContext context;
        EXPECT_EQ(CreateFdiContext(context), 0);
        // A library that is absent and the stub from MSPACK_STUB_PATH have to give the same code
        // and text.
        EXPECT_EQ(context.error.erfOper, kFdiLibraryMissing);
        EXPECT_EQ(GetCabinetErrorText(context), "Could not load Cabinet.dll");
        // A context whose creation failed may still be passed on; the call returns 0 and extracts
        // nothing.
        EXPECT_EQ(ExtractCabinetFiles(context, cabinet.string(), Out().string()), 0);

        auto capture = platform::LogSink::CaptureForTesting();
        UnpackOptions agent;
        agent.agentLog = true;
        EXPECT_EQ(ExtractCabinet(cabinet.string(), Out().string(), agent), 0);
        ASSERT_GT(capture.Text().size(), 15u);
        EXPECT_EQ(capture.Text().substr(15),
                  "Decrypt ERROR: Could not create FDI context: Could not load Cabinet.dll\r\n");
        EXPECT_FALSE(fs::exists(Out() / "top.txt"));
    }
}

TEST_F(CabinetTest, ContextHoldsOneDecoderAtATime) {
    FdiContext context;
    ASSERT_EQ(CreateFdiContext(context), 1);
    // The second call is refused without touching the recorded error, so the text stays "Success".
    // A caller has to go by the return value here.
    EXPECT_EQ(CreateFdiContext(context), 0);
    EXPECT_EQ(GetCabinetErrorText(context), "Success");
    DestroyFdiContext(context);
    EXPECT_EQ(context.decoder, nullptr);
    // Without a decoder the call has to return 0; x.cab is never created, as the test does not
    // depend on its content.
    EXPECT_EQ(ExtractCabinetFiles(context, (temp_ / "x.cab").string(), Out().string()), 0);
}

}  // namespace
