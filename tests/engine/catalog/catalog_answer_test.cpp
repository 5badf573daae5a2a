// A catalog answer read from a loopback service: with the log off, the search runs beside the reading;
// either way the documents and the list come out the same, and a broken answer changes nothing.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "catalog_test_helpers.h"
#include "engine/catalog/catalog_search.h"
#include "engine/common/product_paths.h"
#include "platform/log_sink.h"
#include "tests/engine/common/test_machine_root.h"
#include "tests/engine/service/service_test_helpers.h"

namespace {

using catalog_test::FakeProbe;
using catalog_test::ReadFile;
using catalog_test::WriteFile;

// An entry that applies to every machine, excluding the given IDs.
std::string Entry(const std::string& id, const std::string& kind,
                  const std::vector<std::string>& excludes = {}) {
    std::string entry =
        "<ns1:Content><ns1:ID>" + id + "</ns1:ID><ns1:NAME>Item &amp; " + id + "</ns1:NAME><ns1:KIND>" +
        kind +
        "</ns1:KIND><ns1:ALLOS>2</ns1:ALLOS><ns1:AUTOINSTALL>1</ns1:AUTOINSTALL>"
        "<ns1:CHKKIND>FILE_PRESENCE</ns1:CHKKIND>"
        "<ns1:CHKARG1>%CSIDL_WINDOWS%\\missing.dll</ns1:CHKARG1><ns1:CHKARG2>When is not</ns1:CHKARG2>";
    if (!excludes.empty()) {
        entry += "<ns1:GROUPITEM>";
        for (const std::string& excluded : excludes) {
            entry += "<ns1:EXCLUEITEM><ns1:EXITEMID>" + excluded + "</ns1:EXITEMID></ns1:EXCLUEITEM>";
        }
        entry += "</ns1:GROUPITEM>";
    }
    return entry +
           "<ns1:GROUPCMD><ns1:ITEMCMDLINE><ns1:ITEMCMD>EXECUTE</ns1:ITEMCMD><ns1:ITEMCMDARG1>setup.sh"
           "</ns1:ITEMCMDARG1></ns1:ITEMCMDLINE></ns1:GROUPCMD></ns1:Content>";
}

std::string CatalogBody(const std::string& contents) {
    return service_test::Envelope(
        "<ns1:GetContentCatalogResponse><ns1:GetContentCatalogResult><ns1:ContentList>" + contents +
        "</ns1:ContentList></ns1:GetContentCatalogResult></ns1:GetContentCatalogResponse>");
}

struct Outcome {
    int result = -1;
    std::vector<std::string> ids;
    std::string content_catalog;
    std::string searched_catalog;
};

// One GetContentCatalog against a server that sends `reply`, with the log set to `log`.
Outcome Ask(const char* log, service_test::Reply reply) {
    service_test::LoopbackServer server;
    server.Push(std::move(reply));
    CWebServiceClient client(server.Url().c_str());
    MXSortedPtrList items(CompareUpdateItems);
    items.Append(std::make_unique<UpdateItem>());
    items.Head()->id = "KEPT";
    MachineInfo machine;
    machine.os_type = kOsTypeWindowsXp;
    machine.os_version = "5.1.3.0";
    FakeProbe probe;
    CatalogSearchContext context{&client, &items, &machine, &probe};
    platform::LogSink::Configure(log);
    Outcome outcome;
    outcome.result = GetContentCatalog(context, "M", "S", "0", "5.1.3.0", "ENU", false);
    platform::LogSink::Reset();
    for (const UpdateItem& item : items) {
        outcome.ids.push_back(item.id);
    }
    outcome.content_catalog = ReadFile(ProductPath("ContentCatalog.xml"));
    outcome.searched_catalog = ReadFile(ProductPath("SearchedCatalog.xml"));
    return outcome;
}

TEST(CatalogAnswer, TheSearchBesideTheReadingGivesWhatTheSearchAfterItGives) {
    const struct {
        const char* label;
        std::string contents;
        std::vector<std::string> ids;
    } cases[] = {
        {"none excluded", Entry("A", "5") + Entry("B", "1") + Entry("C", "3"), {"B", "C", "A"}},
        {"a later entry excludes an earlier one",
         Entry("A", "5") + Entry("B", "1") + Entry("C", "3", {"B", "NONE"}),
         {"C", "A"}},
        {"an entry excludes itself", Entry("A", "5", {"A"}) + Entry("B", "1"), {"B"}},
        {"no entries", "", {}},
    };
    for (const auto& c : cases) {
        std::vector<Outcome> outcomes;
        for (const char* log : {"stderr", "off"}) {
            SCOPED_TRACE(std::string(c.label) + ", log " + log);
            TestMachineRoot root;
            std::filesystem::create_directories(ProductFolder());
            outcomes.push_back(Ask(log, {service_test::HttpResponse(CatalogBody(c.contents))}));
            EXPECT_EQ(outcomes.back().result, 1);
            EXPECT_EQ(outcomes.back().ids, c.ids);
        }
        EXPECT_EQ(outcomes[1].content_catalog, outcomes[0].content_catalog) << c.label;
        EXPECT_EQ(outcomes[1].searched_catalog, outcomes[0].searched_catalog) << c.label;
        EXPECT_NE(outcomes[1].searched_catalog.find("<contentCatalog"), std::string::npos) << c.label;
    }
}

TEST(CatalogAnswer, AnAnswerCutOffInItsListChangesNothing) {
    const std::string body = CatalogBody(Entry("A", "5") + Entry("B", "1"));
    const std::string cut = body.substr(0, body.find("<ns1:ID>B"));
    const std::string headers =
        "HTTP/1.1 200 OK\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: " +
        std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
    for (const char* log : {"stderr", "off"}) {
        SCOPED_TRACE(log);
        TestMachineRoot root;
        WriteFile(ProductPath("ContentCatalog.xml"), "old content");
        WriteFile(ProductPath("SearchedCatalog.xml"), "old searched");
        service_test::Reply reply{headers + cut};
        reply.close_after = true;
        const Outcome outcome = Ask(log, reply);
        EXPECT_EQ(outcome.result, 0);
        EXPECT_EQ(outcome.ids, std::vector<std::string>{"KEPT"});
        EXPECT_EQ(outcome.content_catalog, "old content");
        EXPECT_EQ(outcome.searched_catalog, "old searched");
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(ProductFolder())) {
            names.push_back(entry.path().filename());
        }
        EXPECT_EQ(names.size(), 2u) << "a temporary file was left";
    }
}

}  // namespace
