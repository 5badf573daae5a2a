// patchwell-demo-service against the engine's client: its answers, its fault switches and its packages.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/service/web_service_client.h"
#include "service_test_helpers.h"

namespace {

using service_test::DemoService;
using service_test::RawExchange;
using service_test::ReadFile;
using service_test::RunCommand;
using service_test::TempDir;
using service_test::WriteFile;

// The pattern repeats only every 251 bytes, so an answer cut at the wrong offset shows up: byte 0
// is 0, while byte 1000 is 7000 % 251 = 223.
std::string PackageBytes() {
    std::string bytes(5000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>((i * 7) % 251);
    }
    return bytes;
}

// A data folder: a default and a per-model catalog, client updates, a package file, a package source
// folder, and a file beside the packages that must not be reachable.
void MakeData(const std::filesystem::path& data) {
    const std::string ns = " xmlns=\"http://TAV/TAVWebService/\"";
    // Known placeholders are to be replaced by the service's address and by package sizes.
    // {{UNKNOWN}} and the size of a package that does not exist have no value and must come
    // through unchanged.
    WriteFile(
        data / "catalogs" / "default.xml",
        "<ContentCatalog" + ns +
            "><ContentList><Content><ID>DEFAULT</ID>"
            "<DOWNLOADURL>{{BASE_URL}}/packages/blob.bin</DOWNLOADURL><FILESIZE>{{SIZE:blob.bin}}</FILESIZE>"
            "<STATUS>{{SIZE:tool.zip}} {{UNKNOWN}} "
            "{{SIZE:none}}</STATUS></Content></ContentList></ContentCatalog>");
    // The file is named after the model, space included, and its two items tell it apart from the
    // default catalog.
    WriteFile(data / "catalogs" / "NB 1000.xml",
              "<ContentCatalog" + ns +
                  "><ContentList><Content><ID>MODEL</ID></Content><Content><ID>TWO</ID>"
                  "</Content></ContentList></ContentCatalog>");
    WriteFile(data / "client-updates.xml",
              "<SelfUpdateList" + ns +
                  "><Application><Update><UPDATENAME>Client</UPDATENAME>"
                  "<EQUAL_OR_GREATER_THAN>0.9.0.0</EQUAL_OR_GREATER_THAN><EQUAL_OR_SMALLER_THAN>0.9.9.9"
                  "</EQUAL_OR_SMALLER_THAN><DOWNLOADURL>{{BASE_URL}}/packages/tool.zip</DOWNLOADURL></Update>"
                  "</Application></SelfUpdateList>");
    WriteFile(data / "packages" / "blob.bin", PackageBytes());
    WriteFile(data / "package-sources" / "tool" / "setup.sh", "#!/bin/sh\necho installed\n");
    WriteFile(data / "package-sources" / "tool" / "docs" / "readme.txt", "Demo tool\n");
    // The execute permission has to survive packing; the archive test checks it.
    chmod((data / "package-sources" / "tool" / "setup.sh").c_str(), 0755);
    WriteFile(data / "secret.txt", "not for download");
    // The link lies in the packages folder but leads out of it, so a check of the requested name
    // alone would not catch it.
    std::filesystem::create_symlink("../secret.txt", data / "packages" / "link.txt");
}

class DemoServiceTest : public ::testing::Test {
protected:
    void SetUp() override { MakeData(temp_.path() / "data"); }
    std::filesystem::path Data() const { return temp_.path() / "data"; }

    TempDir temp_;
};

// Makes a null gSOAP string printable, since building a std::string from null is undefined.
std::string Text(const char* text) {
    return text != nullptr ? text : "(null)";
}

// Request and response are allocated in the proxy's gSOAP context, so the returned list belongs to
// it and must not be used after the proxy is gone. The result is null if the answer holds no
// catalog; the call's status comes back through the reference.
ns1__ArrayOfContent* Catalog(TAVWebServiceSoap& proxy, const char* model, int& status) {
    auto* request = soap_new__ns1__GetContentCatalog(proxy.context());
    request->model = const_cast<char*>(model);
    auto* response = soap_new__ns1__GetContentCatalogResponse(proxy.context());
    status = proxy.GetContentCatalog(request, response);
    return response->GetContentCatalogResult != nullptr ? response->GetContentCatalogResult->ContentList
                                                        : nullptr;
}

TEST_F(DemoServiceTest, AnswersCatalogsClientUpdatesAndReports) {
    // The reports below must succeed for the client even though the service is given a report
    // result of 7.
    DemoService service(Data(), {"--report-result", "7"});
    ASSERT_TRUE(service.started());
    CWebServiceClient client(service.Url().c_str());
    TAVWebServiceSoap& proxy = *client.proxy();

    // A model without a catalog file gets the default one. The last two names contain path parts
    // that would lead out of the catalogs folder, and must be treated as unknown models rather
    // than followed.
    const struct {
        const char* model;
        std::vector<std::string> ids;
    } models[] = {
        {"NB 1000", {"MODEL", "TWO"}},
        {"unknown model", {"DEFAULT"}},
        {"../client-updates", {"DEFAULT"}},
        {"x/../../NB 1000", {"DEFAULT"}},
    };
    for (const auto& m : models) {
        SCOPED_TRACE(m.model);
        int status = -1;
        ns1__ArrayOfContent* items = Catalog(proxy, m.model, status);
        ASSERT_EQ(status, SOAP_OK);
        ASSERT_NE(items, nullptr);
        ASSERT_EQ(items->__sizeContent, static_cast<int>(m.ids.size()));
        for (size_t i = 0; i < m.ids.size(); ++i) {
            EXPECT_STREQ(items->Content[i]->ID, m.ids[i].c_str());
        }
    }

    int status = -1;
    ns1__Content* item = Catalog(proxy, "unknown model", status)->Content[0];
    EXPECT_EQ(std::string(item->DOWNLOADURL), service.BaseUrl() + "/packages/blob.bin");
    EXPECT_STREQ(item->FILESIZE, "5000");
    std::string status_text = item->STATUS;
    // STATUS holds the size of tool.zip up to the first space; the two placeholders without a
    // value follow it unchanged.
    EXPECT_EQ(status_text.substr(status_text.find(' ')), " {{UNKNOWN}} {{SIZE:none}}");
    auto zip = RawExchange(service.port(), "GET /packages/tool.zip HTTP/1.0\r\n\r\n");
    // The body starts 4 bytes after the position of the blank line. In an answer of 604 bytes with
    // that position at 100, the body has 500. The size written into the catalog must equal what
    // the service really sends for the archive it builds.
    EXPECT_EQ(status_text.substr(0, status_text.find(' ')),
              std::to_string(zip.size() - zip.find("\r\n\r\n") - 4));

    auto* versions = soap_new__ns1__GetTAVVesionResponse(proxy.context());
    ASSERT_EQ(proxy.GetTAVVesion(soap_new__ns1__GetTAVVesion(proxy.context()), versions), SOAP_OK);
    ASSERT_NE(versions->GetTAVVesionResult, nullptr);
    ASSERT_NE(versions->GetTAVVesionResult->Application, nullptr);
    ASSERT_EQ(versions->GetTAVVesionResult->Application->__sizeUpdate, 1);
    ns1__Update* update = versions->GetTAVVesionResult->Application->Update[0];
    // gSOAP writes an underscore of an XML name as _USCORE, so this is the element
    // EQUAL_OR_GREATER_THAN.
    EXPECT_STREQ(update->EQUAL_USCOREOR_USCOREGREATER_USCORETHAN, "0.9.0.0");
    EXPECT_EQ(std::string(update->DOWNLOADURL), service.BaseUrl() + "/packages/tool.zip");

    auto* check = soap_new__ns1__GetChkContentCatalogResponse(proxy.context());
    EXPECT_EQ(proxy.GetChkContentCatalog(soap_new__ns1__GetChkContentCatalog(proxy.context()), check),
              SOAP_OK);

    // The tab and the line end in the serial number would break the log, which separates fields by
    // tabs and reports by lines. The service writes a question mark for each, giving SN?1?.
    EXPECT_EQ(GetInstallationResult(&client, "NB 1000", "SN\t1\n", "0", "5.1.3.0", "ITEM7"), 1);
    EXPECT_EQ(GetInstallationResult(&client, "NB 1000", "SN2", "1", "6.0.0.0", "ITEM8"), 1);
    EXPECT_EQ(ReadFile(Data() / "reports.log"),
              "NB 1000\tSN?1?\t0\t5.1.3.0\tITEM7\nNB 1000\tSN2\t1\t6.0.0.0\tITEM8\n");
    // The service must also exit with 0 after it has served requests.
    EXPECT_EQ(service.Stop(), 0);
}

// Starts the service anew for each fault switch and checks the status that the client's proxy
// reports. SOAP fault codes map to their own gSOAP statuses, and a code outside the SOAP namespace
// gives the general SOAP_FAULT. Transport failures are only required to differ from SOAP_OK.
TEST_F(DemoServiceTest, FaultSwitchesGiveTheClientsStatuses) {
    const struct {
        std::vector<std::string> arguments;
        int status;  // -1: any non-zero status
    } cases[] = {
        {{"--fault-code", "SOAP-ENV:Server"}, SOAP_SVR_FAULT},
        {{"--fault-code", "SOAP-ENV:Client"}, SOAP_CLI_FAULT},
        {{"--fault-code", "SOAP-ENV:MustUnderstand"}, SOAP_MUSTUNDERSTAND},
        {{"--fault-code", "SOAP-ENV:VersionMismatch"}, SOAP_VERSIONMISMATCH},
        {{"--fault-code", "ns1:Busy"}, SOAP_FAULT},
        {{"--bad-integer"}, SOAP_TYPE},
        {{"--http-500"}, -1},
        {{"--drop-mid-body"}, -1},
        {{"--delay-ms", "5000"}, -1},
    };
    ServiceOptions options;
    // One second is well below the 5000 ms of the delay case, so the client gives up before the
    // answer arrives.
    options.io_timeout_seconds = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments[0]);
        DemoService service(Data(), c.arguments);
        ASSERT_TRUE(service.started());
        TAVWebServiceSoap proxy(service.Url().c_str(), options);
        int status =
            proxy.LogInstallationResult(soap_new__ns1__LogInstallationResult(proxy.context()),
                                        soap_new__ns1__LogInstallationResultResponse(proxy.context()));
        if (c.status == -1) {
            EXPECT_NE(status, SOAP_OK);
        } else {
            EXPECT_EQ(status, c.status);
        }
        // A client that gave up or a connection cut short must not keep the service from ending
        // normally.
        EXPECT_EQ(service.Stop(), 0);
    }
}

// The status line of a raw answer, and its body.
struct RawAnswer {
    std::string status;
    // Runs from the status line through the line end of the last header. A test can therefore
    // search for a header with a line end on both sides and find the last one too.
    std::string head;
    std::string body;
};

RawAnswer Split(const std::string& answer) {
    RawAnswer split;
    size_t head_end = answer.find("\r\n\r\n");
    split.status = answer.substr(0, answer.find("\r\n"));
    split.head = answer.substr(0, head_end + 2);
    split.body = head_end == std::string::npos ? "" : answer.substr(head_end + 4);
    return split;
}

TEST_F(DemoServiceTest, PackagesAnswerRangesAndStayInTheirFolder) {
    const std::string bytes = PackageBytes();
    // For a file of 5000 bytes, 10-19 is inclusive and gives 10 bytes, 4990-9999 is cut to 4999,
    // and -100 means the last 100 bytes, 4900-4999. A start at 5000 lies past the end and gives
    // 416. Several ranges at once or an unknown unit are ignored, so the whole file comes with
    // 200. Names are percent-decoded before they are checked, which is why an encoded slash or
    // encoded dots must fail like the plain ones.
    const struct {
        const char* request;
        const char* status;
        std::string body;
        const char* header;  // a line the head must hold, or null
    } cases[] = {
        {"GET /packages/blob.bin HTTP/1.1", "HTTP/1.1 200 OK", bytes, "Content-Length: 5000"},
        {"GET /packages/blob.bin HTTP/1.1\r\nRange: bytes=1000-", "HTTP/1.1 206 Partial Content",
         bytes.substr(1000), "Content-Range: bytes 1000-4999/5000"},
        {"GET /packages/blob.bin HTTP/1.1\r\nRange: bytes=10-19", "HTTP/1.1 206 Partial Content",
         bytes.substr(10, 10), "Content-Range: bytes 10-19/5000"},
        {"GET /packages/blob.bin HTTP/1.1\r\nRange: bytes=4990-9999", "HTTP/1.1 206 Partial Content",
         bytes.substr(4990), "Content-Range: bytes 4990-4999/5000"},
        {"GET /packages/blob.bin HTTP/1.1\r\nRange: bytes=-100", "HTTP/1.1 206 Partial Content",
         bytes.substr(4900), "Content-Range: bytes 4900-4999/5000"},
        {"GET /packages/blob.bin HTTP/1.1\r\nRange: bytes=5000-", "HTTP/1.1 416 Range Not Satisfiable", "",
         "Content-Range: bytes */5000"},
        {"GET /packages/blob.bin HTTP/1.1\r\nRange: bytes=0-1,5-6", "HTTP/1.1 200 OK", bytes, nullptr},
        {"GET /packages/blob.bin HTTP/1.1\r\nRange: pages=1-2", "HTTP/1.1 200 OK", bytes, nullptr},
        {"GET /packages/bl%6Fb.bin?x=1 HTTP/1.1", "HTTP/1.1 200 OK", bytes, nullptr},
        {"HEAD /packages/blob.bin HTTP/1.1", "HTTP/1.1 200 OK", "", "Content-Length: 5000"},
        {"GET /packages/missing.bin HTTP/1.1", "HTTP/1.1 404 Not Found", "no such package\n", nullptr},
        {"GET /packages/../secret.txt HTTP/1.1", "HTTP/1.1 404 Not Found", "no such package\n", nullptr},
        {"GET /packages/..%2Fsecret.txt HTTP/1.1", "HTTP/1.1 404 Not Found", "no such package\n", nullptr},
        {"GET /packages/%2E%2E HTTP/1.1", "HTTP/1.1 404 Not Found", "no such package\n", nullptr},
        {"GET /packages/link.txt HTTP/1.1", "HTTP/1.1 404 Not Found", "no such package\n", nullptr},
        {"GET /packages/ HTTP/1.1", "HTTP/1.1 404 Not Found", "no such package\n", nullptr},
        {"GET /packages/%zz HTTP/1.1", "HTTP/1.1 404 Not Found", "no such package\n", nullptr},
        {"POST /packages/blob.bin HTTP/1.1", "HTTP/1.1 405 Method Not Allowed", "GET or HEAD\n", nullptr},
        {"GET /tavwebservice/tavwebservice.asmx HTTP/1.1", "HTTP/1.1 405 Method Not Allowed", "POST\n",
         nullptr},
        {"GET /secret.txt HTTP/1.1", "HTTP/1.1 404 Not Found", "not found\n", nullptr},
        {"NONSENSE", "HTTP/1.1 400 Bad Request", "bad request\n", nullptr},
    };
    DemoService service(Data());
    ASSERT_TRUE(service.started());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        RawAnswer answer =
            Split(RawExchange(service.port(), std::string(c.request) + "\r\nConnection: close\r\n\r\n"));
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(answer.body, c.body);
        if (c.header != nullptr) {
            EXPECT_NE(answer.head.find(std::string("\r\n") + c.header + "\r\n"), std::string::npos)
                << answer.head;
        }
    }
}

TEST_F(DemoServiceTest, CurlResumesAPackageDownload) {
    DemoService service(Data());
    ASSERT_TRUE(service.started());
    const auto part = temp_.path() / "part";
    // The body goes to a file, so the output holds nothing but the HTTP status printed by -w. 206
    // proves that the service honoured the range instead of sending the whole file.
    auto curl = RunCommand({"curl", "-s", "-r", "1000-", "-o", part.string(), "-w", "%{http_code}",
                            service.BaseUrl() + "/packages/blob.bin"});
    // A status of -1 without output is taken to mean that curl could not be started, which skips
    // the test rather than failing it.
    if (curl.status == -1 && curl.out.empty()) {
        GTEST_SKIP() << "curl is not installed";
    }
    EXPECT_EQ(curl.status, 0);
    EXPECT_EQ(curl.out, "206");
    EXPECT_EQ(ReadFile(part), PackageBytes().substr(1000));
}

TEST_F(DemoServiceTest, PackageFaultSwitches) {
    const std::string bytes = PackageBytes();
    const std::string request =
        "GET /packages/blob.bin HTTP/1.1\r\nRange: bytes=1000-\r\nConnection: close\r\n\r\n";
    {
        // A server that ignores ranges answers 200 with the whole file, so a resuming client has
        // to look at the status before it appends.
        DemoService service(Data(), {"--ignore-range"});
        ASSERT_TRUE(service.started());
        RawAnswer answer = Split(RawExchange(service.port(), request));
        EXPECT_EQ(answer.status, "HTTP/1.1 200 OK");
        EXPECT_EQ(answer.body, bytes);
    }
    {
        DemoService service(Data(), {"--drop-mid-body"});
        ASSERT_TRUE(service.started());
        RawAnswer answer = Split(RawExchange(service.port(), request));
        EXPECT_EQ(answer.status, "HTTP/1.1 206 Partial Content");
        // The range from 1000 leaves 4000 bytes, which the head promises, but only the first 2000
        // are sent. The client can notice the loss only by comparing the length.
        EXPECT_NE(answer.head.find("Content-Length: 4000\r\n"), std::string::npos);
        EXPECT_EQ(answer.body, bytes.substr(1000, 2000));
    }
}

TEST_F(DemoServiceTest, SourceFoldersAreServedAsZipArchives) {
    DemoService service(Data());
    ASSERT_TRUE(service.started());
    RawAnswer answer = Split(RawExchange(service.port(), "GET /packages/tool.zip HTTP/1.0\r\n\r\n"));
    ASSERT_EQ(answer.status, "HTTP/1.1 200 OK");
    const auto zip = temp_.path() / "tool.zip";
    WriteFile(zip, answer.body);
    // Every entry with its CRC checked, names and permission bits as listed.
    auto listing =
        RunCommand({"python3", "-c",
                    "import sys, zipfile\n"
                    "z = zipfile.ZipFile(sys.argv[1])\n"
                    "assert z.testzip() is None\n"
                    "for i in z.infolist(): print(i.filename, oct(i.external_attr >> 16), len(z.read(i)))\n",
                    zip.string()});
    if (listing.status == -1 && listing.out.empty()) {
        GTEST_SKIP() << "python3 is not installed";
    }
    EXPECT_EQ(listing.status, 0);
    // The names are relative to the source folder, and docs has no entry of its own. The sizes are
    // those of the texts in MakeData: 10 bytes for the readme, and 10 + 15 = 25 for the two lines
    // of the script.
    EXPECT_EQ(listing.out, "docs/readme.txt 0o100644 10\nsetup.sh 0o100755 25\n");
}

TEST_F(DemoServiceTest, RefusesToListenBeyondLoopbackUnlessAllowed) {
    auto refused = RunCommand({PATCHWELL_DEMO_SERVICE, "--data", Data().string(), "--listen", "0.0.0.0:0"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "");
    auto usage = RunCommand({PATCHWELL_DEMO_SERVICE, "--listen", "127.0.0.1:0"});
    EXPECT_EQ(usage.status, 2);
}

TEST_F(DemoServiceTest, EndsOnSigtermWhileAConnectionIsOpen) {
    DemoService service(Data());
    ASSERT_TRUE(service.started());
    // The client stays in scope until after Stop, so a connection it keeps open must not hold up
    // the service's exit.
    CWebServiceClient client(service.Url().c_str());
    EXPECT_EQ(GetInstallationResult(&client, "M", "S", "0", "5.1.3.0", "ITEM"), 1);
    EXPECT_EQ(service.Stop(), 0);
}

// Checks the demo data of the source tree against the service itself: each catalog item must lead
// to a package that can be downloaded, has the stated size and is a zip archive. The data is used
// in place rather than copied, so the report log is sent to a temporary folder.
TEST(DemoDataTest, TheDemoCatalogNamesPackagesTheServiceHas) {
    TempDir temp;
    DemoService service(std::filesystem::path(PATCHWELL_SOURCE_DIR) / "demo",
                        {"--reports", (temp.path() / "reports.log").string()});
    ASSERT_TRUE(service.started());
    TAVWebServiceSoap proxy(service.Url().c_str());
    int status = -1;
    ns1__ArrayOfContent* items = Catalog(proxy, "any model", status);
    ASSERT_EQ(status, SOAP_OK);
    ASSERT_NE(items, nullptr);
    ASSERT_GE(items->__sizeContent, 1);
    std::vector<std::string> urls;
    for (int i = 0; i < items->__sizeContent; ++i) {
        ns1__Content* item = items->Content[i];
        ASSERT_NE(item, nullptr);
        SCOPED_TRACE(Text(item->ID));
        ASSERT_NE(item->DOWNLOADURL, nullptr);
        ASSERT_NE(item->FILESIZE, nullptr);
        ASSERT_NE(item->GROUPCMD, nullptr);
        EXPECT_GE(item->GROUPCMD->__sizeITEMCMDLINE, 1);
        const std::string url = item->DOWNLOADURL;
        // rfind with position 0 matches only at the start. The request below relies on it, as it
        // cuts off the base address to get the path.
        ASSERT_EQ(url.rfind(service.BaseUrl(), 0), 0u) << url;
        RawAnswer answer = Split(
            RawExchange(service.port(), "GET " + url.substr(service.BaseUrl().size()) + " HTTP/1.0\r\n\r\n"));
        EXPECT_EQ(answer.status, "HTTP/1.1 200 OK");
        // FILESIZE is text, so the length received is turned into text for the comparison.
        EXPECT_EQ(std::to_string(answer.body.size()), item->FILESIZE);
        // These four bytes open the first entry of a zip archive.
        EXPECT_EQ(answer.body.substr(0, 4), std::string("PK\x03\x04", 4));
    }
    auto* versions = soap_new__ns1__GetTAVVesionResponse(proxy.context());
    ASSERT_EQ(proxy.GetTAVVesion(soap_new__ns1__GetTAVVesion(proxy.context()), versions), SOAP_OK);
    ASSERT_NE(versions->GetTAVVesionResult, nullptr);
    ASSERT_NE(versions->GetTAVVesionResult->Application, nullptr);
    // The demo data must offer at least one client update, or a self-update against it would have
    // nothing to find.
    EXPECT_GE(versions->GetTAVVesionResult->Application->__sizeUpdate, 1);
}

}  // namespace
