/*
 * Exercises CRegistry on its SQLite-backed store: the status fields after each call, dword and
 * string reads, the multi-string values used as queues, enumeration, and writers in two processes.
 * The fixture keeps its own RegistryStore connection to the same database, so tests can plant raw
 * bytes and inspect results without relying on the class under test. The two tests that fork drop
 * that connection first and reopen it afterwards, because an SQLite connection must not be carried
 * into a child process.
 */
#include "engine/settings/registry.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "platform/log_sink.h"
#include "tests/engine/common/test_machine_root.h"

namespace {

using platform::RegistryStore;
using platform::RegistryValue;
namespace win32_error = platform::win32_error;

// Encodes each UTF-16 unit low byte first, so u'a' becomes 0x61 0x00. No terminator is added; the
// data holds just the units of the view.
std::vector<uint8_t> Units(std::u16string_view text) {
    std::vector<uint8_t> data;
    for (const char16_t unit : text) {
        data.push_back(static_cast<uint8_t>(unit));
        data.push_back(static_cast<uint8_t>(unit >> 8));
    }
    return data;
}

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(root_.Base().empty());
        long status = -1;
        store_ = RegistryStore::Open(root_.Root().RegistryDatabase(), status);
        ASSERT_NE(store_, nullptr);
    }

    // Also serves to open a key that exists already: SetRaw calls it on every write to the product
    // key and goes on with the id it gets.
    RegistryStore::KeyId CreateKey(std::string_view path) {
        RegistryStore::KeyId key = 0;
        EXPECT_EQ(store_->CreateKey(RegistryStore::kLocalMachine, path, key), win32_error::kSuccess);
        return key;
    }

    // Puts raw data under the product key.
    void SetRaw(std::string_view name, uint32_t type, const std::vector<uint8_t>& data) {
        ASSERT_EQ(store_->SetValue(CreateKey(kProductKeyPath), name, type, data), win32_error::kSuccess);
    }

    // Uses EXPECT rather than ASSERT because a function that returns a value cannot contain
    // gtest's ASSERT macros.
    std::vector<uint8_t> Raw(std::string_view key_path, std::string_view name) {
        RegistryStore::KeyId key = 0;
        RegistryValue value;
        EXPECT_EQ(store_->OpenKey(RegistryStore::kLocalMachine, key_path, key), win32_error::kSuccess);
        EXPECT_EQ(store_->QueryValue(key, name, value), win32_error::kSuccess) << name;
        return value.data;
    }

    // CRegistry::Open does not create keys, so the key is made through the store first. A failing
    // ASSERT leaves only this helper, not the test that called it.
    void OpenProduct(CRegistry& registry) {
        CreateKey(kProductKeyPath);
        ASSERT_EQ(registry.Open(kProductKeyPath), 1);
    }

    TestMachineRoot root_;
    // Declared after root_ and so destroyed before it: the connection is closed before the test
    // root goes away.
    std::unique_ptr<RegistryStore> store_;
};

TEST_F(RegistryTest, OpenAndCloseFollowTheStatusFields) {
    CRegistry registry;
    // A failed open still records the path it was asked for, and a read on the unopened object
    // fails with kInvalidHandle rather than repeating the earlier status.
    EXPECT_EQ(registry.Open("SOFTWARE\\Missing"), 0);
    EXPECT_EQ(registry.LastStatus(), win32_error::kFileNotFound);
    EXPECT_FALSE(registry.IsOpen());
    EXPECT_EQ(registry.KeyPath(), "SOFTWARE\\Missing");
    uint32_t value = 5;
    EXPECT_EQ(registry.ReadDword("x", value), 0);
    EXPECT_EQ(registry.LastStatus(), win32_error::kInvalidHandle);

    // The same object is used again, so a failed open must not prevent a later one.
    OpenProduct(registry);
    ASSERT_EQ(registry.WriteDword("Live Option", 300), 1);
    EXPECT_EQ(registry.LastType(), platform::REG_DWORD);
    EXPECT_EQ(registry.LastSize(), 4u);
    registry.QueryValueCount();
    EXPECT_EQ(registry.ValueCount(), 1u);
    // Close sets status, type, size and value count back to zero, so nothing from the old key
    // shows through.
    registry.Close();
    EXPECT_EQ(registry.LastStatus(), 0);
    EXPECT_EQ(registry.LastType(), 0u);
    EXPECT_EQ(registry.LastSize(), 0u);
    EXPECT_EQ(registry.ValueCount(), 0u);

    // A new object over a new connection reads what the first one wrote, whatever the name's case.
    CRegistry reader;
    ASSERT_EQ(reader.Open("software\\norvane\\NORVANE PATCHWELL"), 1);
    ASSERT_EQ(reader.ReadDword("LIVE OPTION", value), 1);
    EXPECT_EQ(value, 300u);
}

// The limit is on the size, not the type: REG_BINARY data of up to four bytes is accepted. Bytes
// fill the result from the low end, so 01 02 over 0xAAAAAAAA gives 0xAAAA0201, and empty data
// succeeds without changing it. Five bytes are refused and leave the value alone.
TEST_F(RegistryTest, ReadDwordTakesAtMostFourBytes) {
    struct Case {
        std::vector<uint8_t> data;
        int result;
        uint32_t value;  // starting from 0xAAAAAAAA
    };
    const Case cases[] = {
        {{0x64, 0, 0, 0}, 1, 0x64},
        {{0x01, 0x02}, 1, 0xAAAA0201},  // only the bytes read are replaced
        {{}, 1, 0xAAAAAAAA},
        {{1, 2, 3, 4, 5}, 0, 0xAAAAAAAA},
    };
    CRegistry registry;
    OpenProduct(registry);
    for (const Case& c : cases) {
        SetRaw("v", platform::REG_BINARY, c.data);
        uint32_t value = 0xAAAAAAAA;
        EXPECT_EQ(registry.ReadDword("v", value), c.result) << c.data.size();
        EXPECT_EQ(value, c.value) << c.data.size();
        EXPECT_EQ(registry.LastType(), platform::REG_BINARY);
        // The size is that of the stored data even when the read is refused, so a caller can see
        // how much there was.
        EXPECT_EQ(registry.LastSize(), c.data.size());
        EXPECT_EQ(registry.LastStatus(), c.result == 1 ? win32_error::kSuccess : win32_error::kMoreData);
    }
}

// The capacity counts characters including room for a terminator: three characters need 4, and
// even empty data needs 1. There is also a limit that does not depend on the caller: 16384 bytes
// are 8192 characters and would fit into 20000, yet they are refused.
TEST_F(RegistryTest, ReadStringFitsTheCallersCapacityOrLeavesItAlone) {
    struct Case {
        std::vector<uint8_t> data;
        size_t capacity;
        int result;
        std::u16string text;
    };
    const Case cases[] = {
        {Units(u"abc\0"), 4, 1, u"abc"},   {Units(u"abc\0"), 3, 0, u"untouched"},
        {Units(u"abc"), 4, 1, u"abc"},  // no terminator: the reported size ends it
        {Units(u"ab\0cd\0"), 3, 1, u"ab"}, {{}, 1, 1, u""},
        {{}, 0, 0, u"untouched"},          {std::vector<uint8_t>(16384, 'a'), 20000, 0, u"untouched"},
    };
    CRegistry registry;
    OpenProduct(registry);
    for (const Case& c : cases) {
        SetRaw("s", platform::REG_SZ, c.data);
        // The starting text shows whether a refused read wrote anything to the buffer.
        std::u16string buffer = u"untouched";
        EXPECT_EQ(registry.ReadString("s", buffer, c.capacity), c.result)
            << c.data.size() << "/" << c.capacity;
        EXPECT_EQ(buffer, c.text) << c.data.size() << "/" << c.capacity;
        if (c.result == 0) {
            EXPECT_EQ(registry.LastStatus(), win32_error::kMoreData);
        }
    }
    std::u16string buffer;
    EXPECT_EQ(registry.ReadString("absent", buffer, 10), 0);
    EXPECT_EQ(registry.LastStatus(), win32_error::kFileNotFound);
}

TEST_F(RegistryTest, QueueStringsGoInAndComeOutByteExact) {
    CreateKey(kProductKeyPath);
    CRegistry registry;
    ASSERT_EQ(registry.CreateSerializedKey(), 1);
    // "000_A" and "000_a" name one value, since names are compared without regard to case. The
    // second append therefore extends the first: 5 + 1 + 6 + 1 = 13 units, or 26 bytes.
    ASSERT_EQ(registry.AppendMultiSzValue(u"first", "000_A"), 1);
    ASSERT_EQ(registry.AppendMultiSzValue(u"second", "000_a"), 1);
    EXPECT_EQ(registry.LastType(), platform::REG_MULTI_SZ);
    EXPECT_EQ(registry.LastSize(), 26u);
    EXPECT_EQ(Raw(kSerializedKeyPath, "000_A"), Units(std::u16string(u"first\0second\0", 13)));

    SerializedFields fields;
    // A pop returns the first string and writes the remainder back, so strings leave in the order
    // they were appended.
    ASSERT_EQ(registry.PopMultiSzEntry("000_A", fields), 1);
    EXPECT_EQ(fields[0], u"first");
    EXPECT_EQ(Raw(kSerializedKeyPath, "000_A"), Units(std::u16string(u"second\0", 7)));
    ASSERT_EQ(registry.PopMultiSzEntry("000_A", fields), 1);
    EXPECT_EQ(fields[0], u"second");
    // Taking the last string leaves the value in place with zero bytes instead of deleting it; it
    // can still be enumerated below until DeleteValue removes it.
    EXPECT_EQ(registry.LastSize(), 0u);
    EXPECT_TRUE(Raw(kSerializedKeyPath, "000_A").empty());

    // Nothing is left to take: no write, no fields.
    fields = {u"keep", u"", u"", u"", u"", u""};
    EXPECT_EQ(registry.PopMultiSzEntry("000_A", fields), 0);
    EXPECT_EQ(fields[0], u"keep");
    EXPECT_TRUE(Raw(kSerializedKeyPath, "000_A").empty());

    std::string name;
    ASSERT_EQ(registry.EnumValueName(0, name), 1);
    // The value keeps the spelling it was created with, not that of the later append.
    EXPECT_EQ(name, "000_A");
    EXPECT_EQ(registry.EnumValueName(1, name), 0);
    EXPECT_EQ(registry.LastStatus(), win32_error::kNoMoreItems);
    ASSERT_EQ(registry.DeleteValue("000_a"), 1);
    EXPECT_EQ(registry.DeleteValue("000_a"), 0);
    EXPECT_EQ(registry.LastStatus(), win32_error::kFileNotFound);
}

// A run of '|' counts as one separator and leading ones are skipped, so no token is ever empty. At
// most six tokens are kept; in the third case 7 and 8 are dropped. Fields beyond the last token
// keep what the caller had in them. An empty string, or one of separators only, is still taken off
// the queue although it fills no field.
TEST_F(RegistryTest, PopSplitsAtRunsOfSeparators) {
    struct Case {
        std::u16string text;
        SerializedFields fields;
    };
    const std::u16string long_token(300, u'x');
    const Case cases[] = {
        {u"one|two||three|four", {u"one", u"two", u"three", u"four", u"cleared", u"cleared"}},
        {u"||lead|trail||", {u"lead", u"trail", u"cleared", u"cleared", u"cleared", u"cleared"}},
        {u"1|2|3|4|5|6|7|8", {u"1", u"2", u"3", u"4", u"5", u"6"}},
        {u"GENERAL_EXECUTION|setup.exe|(null)|(null)|(null)|(null)",
         {u"GENERAL_EXECUTION", u"setup.exe", u"(null)", u"(null)", u"(null)", u"(null)"}},
        {u"", {u"cleared", u"cleared", u"cleared", u"cleared", u"cleared", u"cleared"}},
        {u"|||", {u"cleared", u"cleared", u"cleared", u"cleared", u"cleared", u"cleared"}},
        {u"CMD|" + long_token, {u"CMD", long_token, u"cleared", u"cleared", u"cleared", u"cleared"}},
    };
    CRegistry registry;
    OpenProduct(registry);
    for (const Case& c : cases) {
        // A second string follows the one under test, to show that the pop removes exactly one
        // string and leaves the next intact.
        SetRaw("q", platform::REG_MULTI_SZ,
               Units(c.text + std::u16string(1, u'\0') + u"rest" + std::u16string(1, u'\0')));
        SerializedFields fields;
        fields.fill(u"cleared");
        ASSERT_EQ(registry.PopMultiSzEntry("q", fields), 1) << std::string(c.text.begin(), c.text.end());
        EXPECT_EQ(fields, c.fields) << std::string(c.text.begin(), c.text.end());
        EXPECT_EQ(Raw(kProductKeyPath, "q"), Units(std::u16string(u"rest\0", 5)));
    }
}

// Each kind of refusal has its own status and leaves both the stored bytes and the fields alone.
// The oversized case is 512 characters and a NUL: 513 units, or 1026 bytes, just 2 above the
// limit.
TEST_F(RegistryTest, PopRefusesDataItCannotTakeApart) {
    struct Case {
        const char* what;
        std::vector<uint8_t> data;
        long status;
    };
    const Case cases[] = {
        {"zero bytes", {}, win32_error::kNoMoreItems},
        {"no terminator", Units(u"abc"), win32_error::kInvalidData},
        {"over 1024 bytes", Units(std::u16string(512, u'a') + std::u16string(1, u'\0')),
         win32_error::kMoreData},
    };
    CRegistry registry;
    OpenProduct(registry);
    for (const Case& c : cases) {
        SetRaw("q", platform::REG_MULTI_SZ, c.data);
        SerializedFields fields;
        EXPECT_EQ(registry.PopMultiSzEntry("q", fields), 0) << c.what;
        EXPECT_EQ(registry.LastStatus(), c.status) << c.what;
        EXPECT_EQ(Raw(kProductKeyPath, "q"), c.data) << c.what;
        EXPECT_TRUE(fields[0].empty()) << c.what;
    }
    SerializedFields fields;
    EXPECT_EQ(registry.PopMultiSzEntry("absent", fields), 0);
    EXPECT_EQ(registry.LastStatus(), win32_error::kFileNotFound);
}

TEST_F(RegistryTest, AppendKeepsTheValueWithinTheReadLimit) {
    CRegistry registry;
    OpenProduct(registry);
    // 1020 bytes + "a" and its NUL = exactly 1024.
    const std::vector<uint8_t> near_full = Units(std::u16string(509, u'x') + std::u16string(1, u'\0'));
    struct Case {
        const char* what;
        std::vector<uint8_t> data;
        std::u16string text;
        int result;
        long status;
    };
    // Each string costs two bytes per character plus two for its NUL: "ab" needs 6, and 1020 + 6 =
    // 1026 is too many. A value already too long, 513 units, is refused as well. A NUL inside the
    // text would make it count as two strings, so that is rejected as a bad parameter.
    const Case cases[] = {
        {"fills to the limit", near_full, u"a", 1, win32_error::kSuccess},
        {"would pass the limit", near_full, u"ab", 0, win32_error::kMoreData},
        {"already over the limit", Units(std::u16string(513, u'y')), u"a", 0, win32_error::kMoreData},
        {"text with a NUL", {}, std::u16string(u"a\0b", 3), 0, win32_error::kInvalidParameter},
    };
    for (const Case& c : cases) {
        SetRaw("q", platform::REG_MULTI_SZ, c.data);
        EXPECT_EQ(registry.AppendMultiSzValue(c.text, "q"), c.result) << c.what;
        EXPECT_EQ(registry.LastStatus(), c.status) << c.what;
        if (c.result == 0) {
            // A refused append must not leave a shortened or partly written value behind.
            EXPECT_EQ(Raw(kProductKeyPath, "q"), c.data) << c.what;
        } else {
            EXPECT_EQ(Raw(kProductKeyPath, "q").size(), kMultiSzLimitBytes) << c.what;
        }
    }
}

TEST_F(RegistryTest, AppendToADeletedKeyFailsInsteadOfStartingAfresh) {
    CRegistry registry;
    OpenProduct(registry);
    ASSERT_EQ(registry.AppendMultiSzValue(u"a", "q"), 1);
    // The key disappears through the other connection while the CRegistry object still has it
    // open. The next append must report kKeyDeleted, and the last check shows that it did not
    // bring the key back.
    ASSERT_EQ(store_->DeleteTree(RegistryStore::kLocalMachine, kProductKeyPath), win32_error::kSuccess);
    EXPECT_EQ(registry.AppendMultiSzValue(u"b", "q"), 0);
    EXPECT_EQ(registry.LastStatus(), win32_error::kKeyDeleted);
    RegistryStore::KeyId key = 0;
    EXPECT_EQ(store_->OpenKey(RegistryStore::kLocalMachine, kProductKeyPath, key),
              win32_error::kFileNotFound);
}

TEST_F(RegistryTest, SerializedKeyNeedsTheProductKey) {
    CRegistry registry;
    // Without the product key the call fails and leaves no part of the path behind; the check
    // below finds not even the parent key.
    EXPECT_EQ(registry.CreateSerializedKey(), 0);
    EXPECT_EQ(registry.LastStatus(), win32_error::kFileNotFound);
    RegistryStore::KeyId key = 0;
    EXPECT_EQ(store_->OpenKey(RegistryStore::kLocalMachine, "SOFTWARE\\NORVANE", key),
              win32_error::kFileNotFound);

    CreateKey(kProductKeyPath);
    ASSERT_EQ(registry.CreateSerializedKey(), 1);
    // On success the object is left open on the serialized key, which is why appends can follow
    // directly.
    EXPECT_EQ(registry.KeyPath(), kSerializedKeyPath);
    EXPECT_EQ(store_->OpenKey(RegistryStore::kLocalMachine, kSerializedKeyPath, key), win32_error::kSuccess);
    ASSERT_EQ(registry.CreateSerializedKey(), 1);  // opens the existing one
}

TEST_F(RegistryTest, EnumSubKeyNameAdvancesAlsoWhenItFails) {
    for (const char* name : {"Zeta", "alpha", "Beta"}) {
        CreateKey(std::string("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") + name);
    }
    CRegistry registry;
    ASSERT_EQ(registry.Open("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall"), 1);
    std::vector<std::string> names;
    std::string name;
    // The object keeps its own position, so the loop passes no index. Names come in order without
    // regard to case; by byte value "alpha" would come last.
    while (registry.EnumSubKeyName(name) == 1) {
        names.push_back(name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"alpha", "Beta", "Zeta"}));
    // Three successful calls and the failing one make 4, and another failing call makes 5. The
    // name stays as the last success left it.
    EXPECT_EQ(registry.SubKeyIndex(), 4u);
    EXPECT_EQ(registry.LastStatus(), win32_error::kNoMoreItems);
    EXPECT_EQ(registry.EnumSubKeyName(name), 0);
    EXPECT_EQ(registry.SubKeyIndex(), 5u);
    EXPECT_EQ(name, "Zeta");
}

TEST_F(RegistryTest, QueryValueCountLogsOnlyWhenAsked) {
    SetRaw("a", platform::REG_DWORD, {1, 0, 0, 0});
    // The logged maximum is the largest data size under the key, so these 40 bytes win over the 4
    // of the dword.
    SetRaw("b", platform::REG_BINARY, std::vector<uint8_t>(40));
    CRegistry registry;
    ASSERT_EQ(registry.Open(kProductKeyPath), 1);
    const platform::LogCapture capture = platform::LogSink::CaptureForTesting();
    registry.QueryValueCount();
    EXPECT_EQ(registry.ValueCount(), 2u);
    EXPECT_TRUE(capture.Text().empty());
    registry.QueryValueCount(CRegistry::CountLog::kLog);
    // The search starts at the "]" that ends the prefix, so the test does not depend on what
    // stands before it.
    EXPECT_NE(capture.Text().find("] QueryKey : Values(2) MaxValueData(40)\r\n"), std::string::npos)
        << capture.Text();
}

// Two processes append to the same value at once: each read-modify-write is one transaction, so no
// append overwrites another.
TEST_F(RegistryTest, ConcurrentAppendsToOneValueLoseNothing) {
    // CreateSerializedKey fails without the product key, so it has to exist before either process
    // starts.
    CreateKey(kProductKeyPath);
    // Both processes must open their own connections, so the fixture's is closed before the fork.
    store_.reset();
    constexpr int kEach = 40;  // 2 x 40 strings of 10 bytes stay within 1024 bytes
    const auto append_all = [](char16_t tag) {
        for (int i = 0; i < kEach; ++i) {
            // Four units and the NUL make 10 bytes. The tag and the two digits make each string
            // unique, such as "c37." for the child's append with i = 37.
            const std::u16string text = {tag, static_cast<char16_t>(u'0' + i / 10),
                                         static_cast<char16_t>(u'0' + i % 10), u'.'};
            CRegistry registry;
            if (registry.CreateSerializedKey() != 1 || registry.AppendMultiSzValue(text, "shared") != 1) {
                return false;
            }
        }
        return true;
    };
    // The pipe is a starting gate: the child blocks in read until the parent sends a byte, so
    // neither loop is finished before the other process is ready.
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        char byte = 0;
        // With its own copy of the write end closed, the child gets end of file, not an endless
        // wait, if the parent goes away.
        close(go[1]);
        // _exit ends the child without running the fixture's destructors or going back into gtest,
        // either of which would act on state the parent still uses.
        _exit(read(go[0], &byte, 1) == 1 && append_all(u'c') ? 0 : 1);
    }
    close(go[0]);
    ASSERT_EQ(write(go[1], "g", 1), 1);
    close(go[1]);
    const bool parent_ok = append_all(u'p');
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Checked only after waitpid, so a failure in the parent's loop does not leave the child
    // unreaped.
    ASSERT_TRUE(parent_ok);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    long open_status = -1;
    store_ = RegistryStore::Open(root_.Root().RegistryDatabase(), open_status);
    ASSERT_NE(store_, nullptr);
    const std::u16string units = platform::DecodeRegistryUnits(Raw(kSerializedKeyPath, "shared"));
    std::multiset<std::u16string> strings;
    // Each string takes five units: four characters and the NUL.
    for (size_t pos = 0; pos < units.size(); pos += 5) {
        strings.insert(units.substr(pos, 4));
    }
    EXPECT_EQ(strings.size(), 2u * kEach);
    // The first count shows that no append was lost; the distinct count shows that none was stored
    // twice in place of another.
    EXPECT_EQ(std::set<std::u16string>(strings.begin(), strings.end()).size(), 2u * kEach);
}

// A child appends to queue values in a loop and reports every append that returned 1 through a pipe,
// while this process writes the same store; the child is killed at some point. Every reported append
// must be there exactly once, and the database must stay sound.
TEST_F(RegistryTest, KilledWriterLosesNothingItReported) {
    CreateKey(kProductKeyPath);
    store_.reset();                // no connection may cross the fork
    constexpr int kPerValue = 20;  // "NNNN" strings of 10 bytes: 200 bytes a value
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipe_fds[0]);
        // Runs until killed. Append i goes into value child_(i / 20) as four digits: 45 becomes
        // "0045" in child_2.
        for (int i = 0;; ++i) {
            char text[16];
            std::snprintf(text, sizeof(text), "%04d", i % 10000);
            const std::u16string entry(text, text + 4);
            CRegistry registry;
            if (registry.CreateSerializedKey() != 1 ||
                registry.AppendMultiSzValue(entry, "child_" + std::to_string(i / kPerValue)) != 1) {
                // The exit codes tell a failed append (3) from a failed report (4) in the parent's
                // message below.
                _exit(3);
            }
            // The report follows the successful append, so at any moment at most one stored string
            // is unreported. An int is far below the size that pipes write atomically, so a kill
            // cannot leave half a number.
            if (write(pipe_fds[1], &i, sizeof(i)) != sizeof(i)) {
                _exit(4);
            }
        }
    }
    // The parent's copy of the write end must be closed, or the draining loop after the kill would
    // never see end of file.
    close(pipe_fds[1]);
    std::vector<int> reported;
    int parent_appends = 0;
    while (reported.size() < 300) {
        int index = 0;
        if (read(pipe_fds[0], &index, sizeof(index)) != sizeof(index)) {
            break;
        }
        reported.push_back(index);
        // One parent append per ten reports mixes writes of both processes in the store while the
        // child is running.
        if (reported.size() % 10 == 0) {
            CRegistry registry;
            ASSERT_EQ(registry.CreateSerializedKey(), 1);
            ASSERT_EQ(registry.AppendMultiSzValue(u"p", "parent_" + std::to_string(parent_appends / 50)), 1);
            ++parent_appends;
        }
    }
    // SIGKILL cannot be caught, so the child gets no chance to finish or roll back what it was
    // doing.
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped on its own with " << WEXITSTATUS(status);
    int index = 0;
    // Reports sent between the last read and the kill are still in the pipe and count as promises
    // too.
    while (read(pipe_fds[0], &index, sizeof(index)) == sizeof(index)) {
        reported.push_back(index);
    }
    close(pipe_fds[0]);
    ASSERT_FALSE(reported.empty());
    // Reports count up from 0 without gaps, so the last index plus one must equal their number.
    ASSERT_EQ(reported.size(), static_cast<size_t>(reported.back() + 1));

    // The store opens after the crash and still takes writes.
    {
        CRegistry registry;
        ASSERT_EQ(registry.CreateSerializedKey(), 1);
        ASSERT_EQ(registry.AppendMultiSzValue(u"after", "parent_after"), 1);
    }
    // Opened with plain SQLite and read-only, so the check neither relies on RegistryStore nor
    // writes to the file. For a sound database integrity_check yields the single row "ok".
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(root_.Root().RegistryDatabase().c_str(), &db, SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    sqlite3_stmt* check = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(check), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)), "ok");
    sqlite3_finalize(check);
    sqlite3_close(db);

    long open_status = -1;
    store_ = RegistryStore::Open(root_.Root().RegistryDatabase(), open_status);
    ASSERT_NE(store_, nullptr);
    const int last_reported = reported.back();
    // Goes one index beyond the reports to cover the append in flight. If the last report was 299,
    // then 300 / 20 = 15, and child_15 is looked at although it can hold only string 300.
    for (int value = 0; value <= (last_reported + 1) / kPerValue; ++value) {
        const std::string name = "child_" + std::to_string(value);
        RegistryStore::KeyId key = 0;
        RegistryValue stored;
        ASSERT_EQ(store_->OpenKey(RegistryStore::kLocalMachine, kSerializedKeyPath, key),
                  win32_error::kSuccess);
        if (store_->QueryValue(key, name, stored) != win32_error::kSuccess) {
            // Only the value of the unreported append may be missing.
            EXPECT_EQ(value * kPerValue, last_reported + 1) << name;
            continue;
        }
        const std::u16string units = platform::DecodeRegistryUnits(stored.data);
        std::vector<int> found;
        for (size_t pos = 0; pos < units.size(); pos += 5) {
            found.push_back(std::stoi(std::string(units.begin() + pos, units.begin() + pos + 4)));
            ASSERT_EQ(units[pos + 4], u'\0');
        }
        // Starts with every index this value could hold, the one in flight included. With 305 as
        // the last report, child_15 gets 300 to 306.
        std::vector<int> expected;
        for (int i = value * kPerValue; i < (value + 1) * kPerValue && i <= last_reported + 1; ++i) {
            expected.push_back(i);
        }
        // Everything reported is there once and in order; the one append in flight may or may not be.
        if (found.size() + 1 == expected.size() && expected.back() == last_reported + 1) {
            // Here the in-flight string was not stored. It is dropped only when exactly one string
            // is lacking, so the loss of a reported one still fails the comparison.
            expected.pop_back();
        }
        EXPECT_EQ(found, expected) << name;
    }
    RegistryStore::KeyId key = 0;
    RegistryValue stored;
    ASSERT_EQ(store_->OpenKey(RegistryStore::kLocalMachine, kSerializedKeyPath, key), win32_error::kSuccess);
    ASSERT_EQ(store_->QueryValue(key, "parent_0", stored), win32_error::kSuccess);
    // Each "p" and its NUL take 4 bytes, and a parent value takes at most 50 of them: 30 appends
    // give 120 bytes.
    EXPECT_EQ(stored.data.size(), std::min(parent_appends, 50) * 4u);
}

}  // namespace
