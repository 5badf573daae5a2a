/*
 * Checks how the list of client updates travels from the demo service through the web service
 * client into SelfUpdateEntryList and on to the version list file. A test writes
 * client-updates.xml, starts the service on that folder, asks, and compares entries and file.
 * Every call replaces the entries, but the file is rewritten only when updates arrive, so an empty
 * answer or a failed call keeps the earlier one. The last two cases go through
 * QueryClientVersionList, which finds out the OS type and version itself.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/common/product_paths.h"
#include "engine/selfupdate/self_update_list.h"
#include "self_update_test_helpers.h"
#include "tests/engine/common/test_machine_root.h"

namespace {

using selfupdate_test::ClientUpdates;
using selfupdate_test::DemoService;
using selfupdate_test::ReadFile;
using selfupdate_test::WriteFile;

// Holds the fields of one entry as strings, so they are compared by content.
struct EntryTexts {
    std::string name, section, lower, upper, command, url;
};

std::vector<EntryTexts> Texts(SelfUpdateEntryList& entries) {
    std::vector<EntryTexts> texts;
    entries.ForEach([&](SelfUpdateEntry& entry) {
        texts.push_back({entry.UPDATENAME, entry.UPDATESECTION, entry.EQUAL_OR_GREATER_THAN,
                         entry.EQUAL_OR_SMALLER_THAN, entry.CMDLINE, entry.DOWNLOADURL});
    });
    return texts;
}

class GetTAVVersionTest : public testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(selfupdate_test::DemoServiceProgram())) {
            // The skip leaves SetUp at once, and the test body is not run either.
            GTEST_SKIP() << "patchwell-demo-service is not built";
        }
        std::filesystem::create_directories(ProductFolder());
        data_ = root_.Base() / "service data";
        std::filesystem::create_directories(data_);
        // What an earlier run left.
        entries_.Append(std::make_unique<SelfUpdateEntry>("old", "old", "1.0.0.0", "1.0.0.0", "old", "old"));
    }

    int Ask(const std::string& endpoint) {
        CWebServiceClient client(endpoint.c_str());
        return GetTAVVersion(&client, "0", "5.1.3.0", entries_);
    }

    TestMachineRoot root_;
    std::filesystem::path data_;
    SelfUpdateEntryList entries_;
};

TEST_F(GetTAVVersionTest, KeepsTheEntriesInTheServicesOrderAndWritesVersionXml) {
    // The escaped name is decoded on the way in, to "Patchwell 2.0 & <Fixes>", and escaped again
    // in the version list file. The quotes in the command arrive plain and are written as &quot;.
    // The second update lacks three fields, which become empty strings in the entry and empty
    // elements in the file, not missing ones.
    WriteFile(
        data_ / "client-updates.xml",
        ClientUpdates({{"Patchwell 2.0 &amp; &lt;Fixes&gt;", "Client", "2.0.0.0", "2.0.0.19",
                        R"(setup.sh /q "a b")", "http://127.0.0.1/u/client-2.0.zip?x=1&amp;y=2"},
                       {std::nullopt, std::nullopt, "1.0.0.0", std::nullopt, "s.sh", "http://h/p.zip"}}));
    DemoService service(data_);
    // An empty base URL means that the service did not start, so the test stops here.
    ASSERT_FALSE(service.BaseUrl().empty());

    ASSERT_EQ(Ask(service.Endpoint()), 1);
    const std::vector<EntryTexts> texts = Texts(entries_);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].name, "Patchwell 2.0 & <Fixes>");
    EXPECT_EQ(texts[0].section, "Client");
    EXPECT_EQ(texts[0].lower, "2.0.0.0");
    EXPECT_EQ(texts[0].upper, "2.0.0.19");
    EXPECT_EQ(texts[0].command, R"(setup.sh /q "a b")");
    EXPECT_EQ(texts[0].url, "http://127.0.0.1/u/client-2.0.zip?x=1&y=2");
    EXPECT_EQ(texts[1].name, "");
    EXPECT_EQ(texts[1].upper, "");
    EXPECT_EQ(texts[1].command, "s.sh");

    const auto xml = ReadFile(ProductPath(kVersionListFile));
    ASSERT_TRUE(xml.has_value());
    const std::vector<std::string> lines = {
        R"(<?xml version="1.0" encoding="utf-8"?>)",
        "<SelfUpdateList>",
        "\t<Application ApplicationName='NorvanePatchwell'>",
        "\t\t<Update>",
        "\t\t\t<UPDATENAME>Patchwell 2.0 &amp; &lt;Fixes&gt;</UPDATENAME>",
        "\t\t\t<UPDATESECTION>Client</UPDATESECTION>",
        "\t\t\t<EQUAL_OR_GREATER_THAN>2.0.0.0</EQUAL_OR_GREATER_THAN>",
        "\t\t\t<EQUAL_OR_SMALLER_THAN>2.0.0.19</EQUAL_OR_SMALLER_THAN>",
        "\t\t\t<CMDLINE>setup.sh /q &quot;a b&quot;</CMDLINE>",
        "\t\t\t<DOWNLOADURL>http://127.0.0.1/u/client-2.0.zip?x=1&amp;y=2</DOWNLOADURL>",
        "\t\t</Update>",
        "\t\t<Update>",
        "\t\t\t<UPDATENAME></UPDATENAME>",
        "\t\t\t<UPDATESECTION></UPDATESECTION>",
        "\t\t\t<EQUAL_OR_GREATER_THAN>1.0.0.0</EQUAL_OR_GREATER_THAN>",
        "\t\t\t<EQUAL_OR_SMALLER_THAN></EQUAL_OR_SMALLER_THAN>",
        "\t\t\t<CMDLINE>s.sh</CMDLINE>",
        "\t\t\t<DOWNLOADURL>http://h/p.zip</DOWNLOADURL>",
        "\t\t</Update>",
        "\t</Application>",
        "</SelfUpdateList>",
    };
    std::string expected;
    for (const std::string& line : lines) {
        // The separator goes in front of each line but the first, so the expected file has CRLF
        // between lines and none after the last.
        expected += (expected.empty() ? "" : "\r\n") + line;
    }
    EXPECT_EQ(ReadFile(ProductPath(kVersionListFile)), expected);
}

TEST_F(GetTAVVersionTest, AnEmptyListLeavesVersionXmlAlone) {
    WriteFile(ProductPath(kVersionListFile), "earlier list");
    WriteFile(data_ / "client-updates.xml", ClientUpdates({}));
    DemoService service(data_);
    ASSERT_FALSE(service.BaseUrl().empty());

    // No updates is a success: the result is 1, the leftover entry is gone and the file on disk
    // stays as it was.
    EXPECT_EQ(Ask(service.Endpoint()), 1);
    EXPECT_EQ(entries_.Count(), 0);
    EXPECT_EQ(ReadFile(ProductPath(kVersionListFile)), "earlier list");

    std::filesystem::remove(data_ / "client-updates.xml");
    // A missing list file counts as an empty list, not as a failed call.
    EXPECT_EQ(Ask(service.Endpoint()), 1) << "no list at all";
    EXPECT_EQ(ReadFile(ProductPath(kVersionListFile)), "earlier list");
}

TEST_F(GetTAVVersionTest, AFailedCallEmptiesTheListAndLeavesVersionXmlAlone) {
    WriteFile(ProductPath(kVersionListFile), "earlier list");
    WriteFile(data_ / "client-updates.xml",
              ClientUpdates({{"n", "s", "1.0.0.0", "2.0.0.0", "c", "http://h/p.zip"}}));
    DemoService service(data_);
    ASSERT_FALSE(service.BaseUrl().empty());
    // Taken before the stop so that the client asks a real address where nothing answers any more.
    // The list itself is valid, which leaves the connection as the only cause of failure.
    const std::string endpoint = service.Endpoint();
    service.Stop();

    EXPECT_EQ(Ask(endpoint), 0);
    // The old entries are dropped on failure as well, so a caller has to look at the result to
    // tell this from an empty list.
    EXPECT_EQ(entries_.Count(), 0);
    EXPECT_EQ(ReadFile(ProductPath(kVersionListFile)), "earlier list");
}

TEST_F(GetTAVVersionTest, TheClientsQueryAsksWithThisMachinesOs) {
    // Gives the machine root an OS to read; without it the query ends as in the next test.
    selfupdate_test::SeedDemoMachine();
    WriteFile(data_ / "client-updates.xml",
              ClientUpdates({{"n", "s", "1.0.0.0", "2.0.0.0", "c", "http://h/p.zip"}}));
    DemoService service(data_);
    ASSERT_FALSE(service.BaseUrl().empty());
    CWebServiceClient client(service.Endpoint().c_str());
    int os_type = -1;
    std::string os_version = "stale";

    ASSERT_EQ(QueryClientVersionList(&client, entries_, os_type, os_version), 1);
    EXPECT_EQ(os_type, 0);
    EXPECT_EQ(os_version, "5.1.3.0");
    EXPECT_EQ(entries_.Count(), 1);
}

TEST_F(GetTAVVersionTest, AnUnsupportedOsAsksNothing) {
    DemoService service(data_);
    ASSERT_FALSE(service.BaseUrl().empty());
    CWebServiceClient client(service.Endpoint().c_str());
    int os_type = -1;
    std::string os_version = "stale";

    // Nothing was seeded, so no supported OS is found. Both outputs are still replaced: the type
    // becomes 100 and the stale version text is emptied.
    EXPECT_EQ(QueryClientVersionList(&client, entries_, os_type, os_version), 0);
    EXPECT_EQ(os_type, 100);
    EXPECT_EQ(os_version, "");
}

}  // namespace
