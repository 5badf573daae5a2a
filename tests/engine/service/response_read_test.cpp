// How the proxy reads what the service sends back: the reading rules of the messages and the statuses
// of faults and broken answers.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/service/web_service_client.h"
#include "service_test_helpers.h"

namespace {

using service_test::Envelope;
using service_test::FaultResponse;
using service_test::HttpResponse;
using service_test::LoopbackServer;

// Wraps the given text in the result and response elements of a complete HTTP answer. An empty
// argument therefore gives a result that is present but has no content list.
std::string CatalogAnswer(const std::string& content_list) {
    return HttpResponse(Envelope("<ns1:GetContentCatalogResponse><ns1:GetContentCatalogResult>" +
                                 content_list +
                                 "</ns1:GetContentCatalogResult></ns1:GetContentCatalogResponse>"));
}

// Adds the list element around zero or more Content entries, so most cases below need to spell out
// just the entries.
std::string ContentListAnswer(const std::string& contents) {
    return CatalogAnswer("<ns1:ContentList>" + contents + "</ns1:ContentList>");
}

// The catalog's item array, or null when any level is missing.
ns1__ArrayOfContent* Items(_ns1__GetContentCatalogResponse* response) {
    if (response->GetContentCatalogResult == nullptr) {
        return nullptr;
    }
    return response->GetContentCatalogResult->ContentList;
}

// For cases that expect exactly one counted entry. ADD_FAILURE is used because the fatal ASSERT
// macros can't appear in a function that returns a value; the null return lets the caller stop
// with its own ASSERT_NE.
ns1__Content* OnlyItem(_ns1__GetContentCatalogResponse* response) {
    ns1__ArrayOfContent* items = Items(response);
    if (items == nullptr || items->__sizeContent != 1) {
        ADD_FAILURE() << "expected one item";
        return nullptr;
    }
    return items->Content[0];
}

// The brackets keep three results apart: a null pointer gives "(null)", empty text gives "[]", and
// the literal text (null) would give "[(null)]".
std::string Text(const char* text) {
    return text == nullptr ? "(null)" : "[" + std::string(text) + "]";
}

// An answer as the service would send it, and the checks on what was read from it. The check runs
// only once the call has returned SOAP_OK.
struct CatalogCase {
    const char* name;
    std::string answer;
    std::function<void(_ns1__GetContentCatalogResponse*)> check;
};

// Each case sends one fixed catalog answer through a real socket and inspects the structures the
// proxy fills. These cases all expect success, since odd but well-formed content is skipped or
// read as null rather than reported.
TEST(ResponseReadTest, CatalogAnswersFollowTheReadingRules) {
    const CatalogCase cases[] = {
        {"every text leaf and group in table order",
         ContentListAnswer(
             "<ns1:Content><ns1:ID>ITEM1</ns1:ID><ns1:NAME>Name</ns1:NAME><ns1:VERSION>1.0</ns1:VERSION>"
             "<ns1:DESC>Desc</ns1:DESC><ns1:KIND>5</ns1:KIND><ns1:ALLOS>0</ns1:ALLOS><ns1:MSGKIND>2</"
             "ns1:MSGKIND>"
             "<ns1:AUTOINSTALL>1</ns1:AUTOINSTALL><ns1:INDEPENDENTINSTALL>0</ns1:INDEPENDENTINSTALL>"
             "<ns1:DOWNLOADURL>http://x/p.zip</ns1:DOWNLOADURL><ns1:FILESIZE>123</ns1:FILESIZE>"
             "<ns1:CHKKIND>FILE_PRESENCE</ns1:CHKKIND><ns1:CHKARG1>a1</ns1:CHKARG1><ns1:CHKARG2>a2</"
             "ns1:CHKARG2>"
             "<ns1:CHKARG3>a3</ns1:CHKARG3><ns1:CHKARG4>a4</ns1:CHKARG4><ns1:CHKARG5>a5</ns1:CHKARG5>"
             "<ns1:STATUS>st</ns1:STATUS><ns1:BULLETINEDATE>2009-03-07</ns1:BULLETINEDATE><ns1:OS>0</ns1:OS>"
             "<ns1:GROUPITEM><ns1:EXCLUEITEM><ns1:EXITEMID>OLD1</ns1:EXITEMID></ns1:EXCLUEITEM></"
             "ns1:GROUPITEM>"
             "<ns1:GROUPOS><ns1:ITEMOS><ns1:ITEMOSVERSION>5.1.3.0</ns1:ITEMOSVERSION></ns1:ITEMOS></"
             "ns1:GROUPOS>"
             "<ns1:GROUPCMD><ns1:ITEMCMDLINE><ns1:ITEMCMD>GENERAL_EXECUTION</ns1:ITEMCMD>"
             "<ns1:ITEMCMDARG1>setup.exe</ns1:ITEMCMDARG1><ns1:ITEMCMDARG2>/S</ns1:ITEMCMDARG2>"
             "<ns1:ITEMCMDARG3>t</ns1:ITEMCMDARG3><ns1:ITEMCMDARG4>b</ns1:ITEMCMDARG4>"
             "<ns1:ITEMCMDARG5>x</ns1:ITEMCMDARG5></ns1:ITEMCMDLINE></ns1:GROUPCMD></ns1:Content>"),
         [](_ns1__GetContentCatalogResponse* response) {
             ns1__Content* item = OnlyItem(response);
             ASSERT_NE(item, nullptr);
             // Listed in the same order as the elements in the answer, because the loop pairs the
             // entries with expected by index alone. A leaf added here needs its value at the same
             // place below, or the loop reads past the shorter array.
             const char* texts[] = {item->ID,
                                    item->NAME,
                                    item->VERSION,
                                    item->DESC,
                                    item->KIND,
                                    item->ALLOS,
                                    item->MSGKIND,
                                    item->AUTOINSTALL,
                                    item->INDEPENDENTINSTALL,
                                    item->DOWNLOADURL,
                                    item->FILESIZE,
                                    item->CHKKIND,
                                    item->CHKARG1,
                                    item->CHKARG2,
                                    item->CHKARG3,
                                    item->CHKARG4,
                                    item->CHKARG5,
                                    item->STATUS,
                                    item->BULLETINEDATE,
                                    item->OS};
             const char* expected[] = {
                 "ITEM1",          "Name", "1.0",           "Desc", "5",  "0",  "2",  "1",  "0",
                 "http://x/p.zip", "123",  "FILE_PRESENCE", "a1",   "a2", "a3", "a4", "a5", "st",
                 "2009-03-07",     "0"};
             for (size_t i = 0; i < std::size(texts); ++i) {
                 // Adds 1 so that the message counts leaves from one: a wrong DOWNLOADURL, at
                 // index 9, is reported as leaf 10.
                 EXPECT_EQ(Text(texts[i]), Text(expected[i])) << "leaf " << i + 1;
             }
             ASSERT_NE(item->GROUPITEM, nullptr);
             // The size is asserted before element 0 is read, as an empty group has no entry to
             // follow.
             ASSERT_EQ(item->GROUPITEM->__sizeEXCLUEITEM, 1);
             EXPECT_EQ(Text(item->GROUPITEM->EXCLUEITEM[0]->EXITEMID), "[OLD1]");
             ASSERT_NE(item->GROUPOS, nullptr);
             ASSERT_EQ(item->GROUPOS->__sizeITEMOS, 1);
             EXPECT_EQ(Text(item->GROUPOS->ITEMOS[0]->ITEMOSVERSION), "[5.1.3.0]");
             ASSERT_NE(item->GROUPCMD, nullptr);
             ASSERT_EQ(item->GROUPCMD->__sizeITEMCMDLINE, 1);
             ns1__ITEMCMDLINE* command = item->GROUPCMD->ITEMCMDLINE[0];
             EXPECT_EQ(Text(command->ITEMCMD), "[GENERAL_EXECUTION]");
             EXPECT_EQ(Text(command->ITEMCMDARG1), "[setup.exe]");
             EXPECT_EQ(Text(command->ITEMCMDARG2), "[/S]");
             EXPECT_EQ(Text(command->ITEMCMDARG5), "[x]");
         }},
        {"children in any order, the first of a duplicate counts",
         ContentListAnswer("<ns1:Content><ns1:NAME>n</ns1:NAME><ns1:ID>first</ns1:ID><ns1:ID>second</ns1:ID>"
                           "</ns1:Content>"),
         [](_ns1__GetContentCatalogResponse* response) {
             // NAME stands before ID in this answer, so order doesn't matter. Of the two IDs the
             // later one is skipped and doesn't overwrite "first".
             ns1__Content* item = OnlyItem(response);
             ASSERT_NE(item, nullptr);
             EXPECT_EQ(Text(item->ID), "[first]");
             EXPECT_EQ(Text(item->NAME), "[n]");
         }},
        {"a nil slot is null and counted",
         ContentListAnswer("<ns1:Content xsi:nil=\"true\"/><ns1:Content><ns1:ID>B</ns1:ID></ns1:Content>"),
         [](_ns1__GetContentCatalogResponse* response) {
             // Uses Items because two entries are expected. The nil entry keeps its place, so the
             // real one stays at index 1; code that walks the array must test each pointer before
             // following it.
             ns1__ArrayOfContent* items = Items(response);
             ASSERT_NE(items, nullptr);
             ASSERT_EQ(items->__sizeContent, 2);
             EXPECT_EQ(items->Content[0], nullptr);
             ASSERT_NE(items->Content[1], nullptr);
             EXPECT_EQ(Text(items->Content[1]->ID), "[B]");
         }},
        {"nil text gives null, empty text gives empty, absent gives null",
         ContentListAnswer(
             "<ns1:Content><ns1:ID xsi:nil=\"true\"/><ns1:NAME/><ns1:DESC></ns1:DESC></ns1:Content>"),
         [](_ns1__GetContentCatalogResponse* response) {
             // Shows the three ways a text can lack characters. xsi:nil and a missing element both
             // give null, while <NAME/> and <DESC></DESC> both give an empty string, so a reader
             // of these members must allow for either.
             ns1__Content* item = OnlyItem(response);
             ASSERT_NE(item, nullptr);
             EXPECT_EQ(Text(item->ID), "(null)");
             EXPECT_EQ(Text(item->NAME), "[]");
             EXPECT_EQ(Text(item->DESC), "[]");
             EXPECT_EQ(Text(item->VERSION), "(null)");
         }},
        {"absent groups are null, empty groups have no entries",
         ContentListAnswer(
             "<ns1:Content><ns1:ID>A</ns1:ID></ns1:Content>"
             "<ns1:Content><ns1:GROUPITEM/><ns1:GROUPOS></ns1:GROUPOS><ns1:GROUPCMD/></ns1:Content>"),
         [](_ns1__GetContentCatalogResponse* response) {
             // The first entry has no groups, the second has three empty ones, written in both the
             // short and the long form. Null therefore means that the element was absent, and a
             // size of 0 that it was there without entries.
             ns1__ArrayOfContent* items = Items(response);
             ASSERT_NE(items, nullptr);
             ASSERT_EQ(items->__sizeContent, 2);
             EXPECT_EQ(items->Content[0]->GROUPITEM, nullptr);
             EXPECT_EQ(items->Content[0]->GROUPOS, nullptr);
             EXPECT_EQ(items->Content[0]->GROUPCMD, nullptr);
             ns1__Content* empty = items->Content[1];
             ASSERT_NE(empty->GROUPITEM, nullptr);
             EXPECT_EQ(empty->GROUPITEM->__sizeEXCLUEITEM, 0);
             ASSERT_NE(empty->GROUPOS, nullptr);
             EXPECT_EQ(empty->GROUPOS->__sizeITEMOS, 0);
             ASSERT_NE(empty->GROUPCMD, nullptr);
             EXPECT_EQ(empty->GROUPCMD->__sizeITEMCMDLINE, 0);
         }},
        {"unknown elements are skipped with their content",
         ContentListAnswer("<ns1:Content><ns1:EXTRA><ns1:ID>inner</ns1:ID><deep><ns1:ID>x</ns1:ID></deep>"
                           "</ns1:EXTRA><ns1:ID>outer</ns1:ID><other xmlns=\"urn:other\"><ID>y</ID></other>"
                           "<ID>unqualified</ID></ns1:Content><ns1:Unknown/>"),
         [](_ns1__GetContentCatalogResponse* response) {
             // EXTRA comes before the real ID on purpose: if its nested ID were taken, "inner"
             // would win as the first one found. The ID in another namespace and the one without a
             // prefix follow the real one and are passed over without an error, as is Unknown
             // beside the entry.
             ns1__Content* item = OnlyItem(response);
             ASSERT_NE(item, nullptr);
             EXPECT_EQ(Text(item->ID), "[outer]");
         }},
        {"an array is one run: entries after another element are skipped",
         ContentListAnswer(
             "<ns1:Content><ns1:GROUPOS><ns1:ITEMOS><ns1:ITEMOSVERSION>5.1.2.0</ns1:ITEMOSVERSION>"
             "</ns1:ITEMOS><ns1:ITEMOS><ns1:ITEMOSVERSION>5.1.3.0</ns1:ITEMOSVERSION></ns1:ITEMOS>"
             "<ns1:NOTE/><ns1:ITEMOS><ns1:ITEMOSVERSION>6.0.0.0</ns1:ITEMOSVERSION></ns1:ITEMOS>"
             "</ns1:GROUPOS></ns1:Content>"
             "<ns1:Other/><ns1:Content><ns1:ID>late</ns1:ID></ns1:Content>"),
         [](_ns1__GetContentCatalogResponse* response) {
             ns1__Content* item = OnlyItem(response);
             ASSERT_NE(item, nullptr);
             ASSERT_NE(item->GROUPOS, nullptr);
             ASSERT_EQ(item->GROUPOS->__sizeITEMOS, 2);
             EXPECT_EQ(Text(item->GROUPOS->ITEMOS[0]->ITEMOSVERSION), "[5.1.2.0]");
             EXPECT_EQ(Text(item->GROUPOS->ITEMOS[1]->ITEMOSVERSION), "[5.1.3.0]");
         }},
        {"names are matched exactly as spelled",
         ContentListAnswer("<ns1:Content><ns1:GROUPITEM><ns1:EXCLUDEITEM><ns1:EXITEMID>X</ns1:EXITEMID>"
                           "</ns1:EXCLUDEITEM></ns1:GROUPITEM><ns1:BULLETINDATE>d</ns1:BULLETINDATE>"
                           "<ns1:id>lower</ns1:id></ns1:Content>"),
         [](_ns1__GetContentCatalogResponse* response) {
             // The answer uses the regular spellings EXCLUDEITEM and BULLETINDATE, whereas the
             // reader knows EXCLUEITEM and BULLETINEDATE. The group itself is recognised and so
             // isn't null, but it has no entries. The lower-case id isn't taken for ID either.
             ns1__Content* item = OnlyItem(response);
             ASSERT_NE(item, nullptr);
             ASSERT_NE(item->GROUPITEM, nullptr);
             EXPECT_EQ(item->GROUPITEM->__sizeEXCLUEITEM, 0);
             EXPECT_EQ(Text(item->BULLETINEDATE), "(null)");
             EXPECT_EQ(Text(item->ID), "(null)");
         }},
        {"references come back as UTF-8 bytes",
         ContentListAnswer("<ns1:Content><ns1:NAME>&#xD55C;&#44397; &amp; &lt;b&gt; \xEC\x96\xB4</ns1:NAME>"
                           "</ns1:Content>"),
         [](_ns1__GetContentCatalogResponse* response) {
             // Both reference forms are decoded to UTF-8: &#xD55C; becomes ED 95 9C, and &#44397;,
             // which is U+AD6D, becomes EA B5 AD. The last three bytes were sent raw and pass
             // through unchanged.
             ns1__Content* item = OnlyItem(response);
             ASSERT_NE(item, nullptr);
             EXPECT_EQ(Text(item->NAME), "[\xED\x95\x9C\xEA\xB5\xAD & <b> \xEC\x96\xB4]");
         }},
        {"no content list", CatalogAnswer(""),
         [](_ns1__GetContentCatalogResponse* response) {
             // The result object exists although nothing was inside it, so callers have to test
             // the result and the list separately.
             ASSERT_NE(response->GetContentCatalogResult, nullptr);
             EXPECT_EQ(response->GetContentCatalogResult->ContentList, nullptr);
         }},
        {"missing result is no failure", HttpResponse(Envelope("<ns1:GetContentCatalogResponse/>")),
         [](_ns1__GetContentCatalogResponse* response) {
             // The loop has already asserted SOAP_OK, so a successful call doesn't promise a
             // result object.
             EXPECT_EQ(response->GetContentCatalogResult, nullptr);
         }},
        {"matched by namespace, not by prefix; SOAP 1.2 envelope accepted",
         HttpResponse(
             "<e:Envelope xmlns:e=\"http://www.w3.org/2003/05/soap-envelope\"><e:Header><h:x "
             "xmlns:h=\"urn:h\">1</h:x></e:Header><e:Body><r:GetContentCatalogResponse "
             "xmlns:r=\"http://TAV/TAVWebService/\"><r:GetContentCatalogResult><r:ContentList><r:Content>"
             "<r:ID>P</r:ID></r:Content></r:ContentList></r:GetContentCatalogResult>"
             "</r:GetContentCatalogResponse></e:Body></e:Envelope>"),
         [](_ns1__GetContentCatalogResponse* response) {
             // The prefixes e and r appear nowhere else in the table. The entry is found because r
             // is bound to the service's namespace, and the unknown header entry h:x doesn't stop
             // the call.
             ns1__Content* item = OnlyItem(response);
             ASSERT_NE(item, nullptr);
             EXPECT_EQ(Text(item->ID), "[P]");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A server and proxy per case keep one answer's data and connection state out of the next.
        LoopbackServer server;
        server.Push({c.answer});
        TAVWebServiceSoap proxy(server.Url().c_str());
        auto* request = soap_new__ns1__GetContentCatalog(proxy.context());
        // The response belongs to the proxy's context, so the check has to run inside this pass,
        // before the proxy goes out of scope.
        auto* response = soap_new__ns1__GetContentCatalogResponse(proxy.context());
        // Stops the whole test on a bad status, as the check would otherwise read a response that
        // may be half filled. A failed ASSERT inside a check leaves just that function, and the
        // loop goes on.
        ASSERT_EQ(proxy.GetContentCatalog(request, response), SOAP_OK);
        c.check(response);
    }
}

// `count` items that hold nothing but an ID.
std::string MinimalItems(size_t count) {
    std::string contents;
    contents.reserve(count * 40);
    for (size_t i = 0; i < count; ++i) {
        contents += "<ns1:Content><ns1:ID>I" + std::to_string(i) + "</ns1:ID></ns1:Content>";
    }
    return contents;
}

TEST(ResponseReadTest, AnswerWithMoreItemsThanTheListLimitIsRefused) {
    const struct {
        size_t items;
        bool accepted;
    } cases[] = {{kMaxAnswerListEntries, true}, {kMaxAnswerListEntries + 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.items);
        LoopbackServer server;
        server.Push({ContentListAnswer(MinimalItems(c.items))});
        CWebServiceClient client(server.Url().c_str());
        TAVWebServiceSoap& proxy = *client.proxy();
        auto* request = soap_new__ns1__GetContentCatalog(proxy.context());
        auto* response = soap_new__ns1__GetContentCatalogResponse(proxy.context());
        const int status = proxy.GetContentCatalog(request, response);
        if (c.accepted) {
            ASSERT_EQ(status, SOAP_OK) << GetSoapFaultText(&client);
            ASSERT_NE(Items(response), nullptr);
            EXPECT_EQ(static_cast<size_t>(Items(response)->__sizeContent), c.items);
        } else {
            EXPECT_NE(status, SOAP_OK);
            EXPECT_NE(GetSoapFaultText(&client).find("more than " + std::to_string(kMaxAnswerListEntries) +
                                                     " entries in one list"),
                      std::string::npos)
                << GetSoapFaultText(&client);
        }
    }
}

// The service's element names contain underscores, which the toolkit writes as _USCORE in C++
// member names. The first entry shows that the names on the wire keep the plain underscore.
TEST(ResponseReadTest, ClientUpdateEntriesKeepTheirUnderscores) {
    LoopbackServer server;
    server.Push({HttpResponse(
        Envelope("<ns1:GetTAVVesionResponse><ns1:GetTAVVesionResult><ns1:Application><ns1:Update>"
                 "<ns1:UPDATENAME>Client</ns1:UPDATENAME><ns1:UPDATESECTION>Main</ns1:UPDATESECTION>"
                 "<ns1:EQUAL_OR_GREATER_THAN>2.0.0.0</ns1:EQUAL_OR_GREATER_THAN>"
                 "<ns1:EQUAL_OR_SMALLER_THAN>2.0.0.19</ns1:EQUAL_OR_SMALLER_THAN>"
                 "<ns1:CMDLINE>setup.exe "
                 "/S</ns1:CMDLINE><ns1:DOWNLOADURL>http://x/c.zip</ns1:DOWNLOADURL></ns1:Update>"
                 "<ns1:Update><ns1:EQUAL-OR-GREATER-THAN>1.0.0.0</ns1:EQUAL-OR-GREATER-THAN></ns1:Update>"
                 "</ns1:Application></ns1:GetTAVVesionResult></ns1:GetTAVVesionResponse>"))});
    TAVWebServiceSoap proxy(server.Url().c_str());
    auto* response = soap_new__ns1__GetTAVVesionResponse(proxy.context());
    ASSERT_EQ(proxy.GetTAVVesion(soap_new__ns1__GetTAVVesion(proxy.context()), response), SOAP_OK);
    ASSERT_NE(response->GetTAVVesionResult, nullptr);
    ns1__ArrayOfUpdate* entries = response->GetTAVVesionResult->Application;
    ASSERT_NE(entries, nullptr);
    // The second entry counts even though its one child has an unknown name.
    ASSERT_EQ(entries->__sizeUpdate, 2);
    ns1__Update* entry = entries->Update[0];
    EXPECT_EQ(Text(entry->UPDATENAME), "[Client]");
    EXPECT_EQ(Text(entry->UPDATESECTION), "[Main]");
    EXPECT_EQ(Text(entry->EQUAL_USCOREOR_USCOREGREATER_USCORETHAN), "[2.0.0.0]");
    EXPECT_EQ(Text(entry->EQUAL_USCOREOR_USCORESMALLER_USCORETHAN), "[2.0.0.19]");
    EXPECT_EQ(Text(entry->CMDLINE), "[setup.exe /S]");
    EXPECT_EQ(Text(entry->DOWNLOADURL), "[http://x/c.zip]");
    // The hyphenated spelling is not taken for the one with underscores, so the bound stays null
    // instead of reading 1.0.0.0.
    EXPECT_EQ(Text(entries->Update[1]->EQUAL_USCOREOR_USCOREGREATER_USCORETHAN), "(null)");
}

// One answer to an installation report and the status the call must return for it.
struct StatusCase {
    const char* name;
    std::string answer;
    int status;  // -1: any non-zero status
    // Compared only when the call succeeds, so failing cases leave it at the default.
    int result = 0;
};

// Runs the whole range from valid results through faults to broken transport. Callers see just the
// returned status, so the table fixes which answers share a code and which must merely fail.
TEST(ResponseReadTest, ReportAnswersGiveTheToolkitsStatus) {
    // Opens the response and result elements, and end closes them. The text put between the two is
    // the number to read, so good + "7" + end is a complete result of 7.
    const std::string good = "<ns1:LogInstallationResultResponse><ns1:LogInstallationResultResult>";
    const std::string end = "</ns1:LogInstallationResultResult></ns1:LogInstallationResultResponse>";
    // Server and Receiver, like Client and Sender, name the same fault in SOAP 1.1 and 1.2, so
    // they share a status. 4294967296 is 2 to the power of 32 and must not wrap round to 0. A
    // fault counts as one even under HTTP 200. The last case cuts the finished answer to 150
    // bytes, after its headers were made for the full length.
    const StatusCase cases[] = {
        {"a result", HttpResponse(Envelope(good + "7" + end)), SOAP_OK, 7},
        {"a negative result", HttpResponse(Envelope(good + "-3" + end)), SOAP_OK, -3},
        {"missing result reads as 0",
         HttpResponse(Envelope("<ns1:LogInstallationResultResponse></ns1:LogInstallationResultResponse>")),
         SOAP_OK, 0},
        {"a malformed integer is a type error", HttpResponse(Envelope(good + "12x" + end)), SOAP_TYPE},
        {"an integer out of range is a type error", HttpResponse(Envelope(good + "4294967296" + end)),
         SOAP_TYPE},
        {"Server fault", FaultResponse("soap:Server"), SOAP_SVR_FAULT},
        {"Receiver fault", FaultResponse("soap:Receiver"), SOAP_SVR_FAULT},
        {"Client fault", FaultResponse("soap:Client"), SOAP_CLI_FAULT},
        {"Sender fault", FaultResponse("soap:Sender"), SOAP_CLI_FAULT},
        {"MustUnderstand fault", FaultResponse("soap:MustUnderstand"), SOAP_MUSTUNDERSTAND},
        {"VersionMismatch fault", FaultResponse("soap:VersionMismatch"), SOAP_VERSIONMISMATCH},
        {"other fault code", FaultResponse("ns1:Unavailable"), SOAP_FAULT},
        {"fault with HTTP 200",
         HttpResponse(Envelope("<soap:Fault><faultcode>soap:Server</faultcode>"
                               "<faultstring>r</faultstring></soap:Fault>")),
         SOAP_SVR_FAULT},
        {"a different element that is no fault", HttpResponse(Envelope("<ns1:GetTAVVesionResponse/>")), -1},
        {"HTTP 500 without an envelope",
         HttpResponse("<html><body>broken</body></html>", true, "500 Internal Server Error"), -1},
        {"HTTP 404", HttpResponse("not here", true, "404 Not Found"), -1},
        {"malformed XML", HttpResponse(Envelope("<ns1:LogInstallationResultResponse><a></b>")), -1},
        {"body shorter than announced", HttpResponse(Envelope(good + "0" + end)).substr(0, 150), -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackServer server;
        // Closing matters for the cut answer: on an open connection the client would go on waiting
        // for the bytes that were announced.
        server.Push({c.answer, /*close_after=*/true});
        TAVWebServiceSoap proxy(server.Url().c_str());
        auto* response = soap_new__ns1__LogInstallationResultResponse(proxy.context());
        int status =
            proxy.LogInstallationResult(soap_new__ns1__LogInstallationResult(proxy.context()), response);
        // These answers have to fail, but the exact code isn't fixed, because it depends on where
        // the toolkit first notices the trouble.
        if (c.status == -1) {
            EXPECT_NE(status, SOAP_OK);
        } else {
            EXPECT_EQ(status, c.status);
        }
        // Tests the actual status, not the expected one, so the result is never read after a
        // failed call.
        if (status == SOAP_OK) {
            EXPECT_EQ(response->LogInstallationResultResult, c.result);
        }
    }
}

// Two calls share one proxy, and the second must neither free nor overwrite what the first
// returned. Code that holds pointers into an earlier response relies on this.
TEST(ResponseReadTest, ResponsesStayValidUntilTheProxyEnds) {
    LoopbackServer server;
    // Both answers are queued up front and are handed out in this order, one for each call.
    server.Push({ContentListAnswer("<ns1:Content><ns1:ID>FIRST</ns1:ID></ns1:Content>")});
    server.Push({ContentListAnswer("<ns1:Content><ns1:ID>SECOND</ns1:ID></ns1:Content>")});
    TAVWebServiceSoap proxy(server.Url().c_str());
    auto* first = soap_new__ns1__GetContentCatalogResponse(proxy.context());
    ASSERT_EQ(proxy.GetContentCatalog(soap_new__ns1__GetContentCatalog(proxy.context()), first), SOAP_OK);
    // Keeps the raw pointer rather than a copy of the text. A copy would still compare equal if
    // the second call had released the first response, and the test would prove nothing.
    const char* first_id = OnlyItem(first)->ID;
    auto* second = soap_new__ns1__GetContentCatalogResponse(proxy.context());
    ASSERT_EQ(proxy.GetContentCatalog(soap_new__ns1__GetContentCatalog(proxy.context()), second), SOAP_OK);
    // Read after the second call on purpose, while the proxy is still alive; once it ends, the
    // pointer is no longer valid.
    EXPECT_STREQ(first_id, "FIRST");
    EXPECT_STREQ(OnlyItem(second)->ID, "SECOND");
}

}  // namespace
