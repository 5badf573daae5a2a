// The bytes of each request as they reach the service.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "engine/service/web_service_client.h"
#include "service_test_helpers.h"

namespace {

using service_test::Envelope;
using service_test::HttpResponse;
using service_test::LoopbackServer;

// Shared by the expected request line and the https endpoint below, so both name the same path.
const std::string kPath = "/tavwebservice/tavwebservice.asmx";

// Rebuilds the whole request, from request line to closing envelope tag, so a changed header order
// or an extra blank fails the comparison. Content-Length comes from body.size() and so counts
// bytes, not characters: the three bytes \xED\x95\x9C add 3 although they encode one character.
std::string ExpectedRequest(const std::string& host, const std::string& action, const std::string& element) {
    std::string body =
        "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"><SOAP-ENV:Body>" +
        element + "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
    return "POST " + kPath + " HTTP/1.1\r\nHost: " + host +
           "\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: keep-alive\r\nSOAPAction: \"http://TAV/TAVWebService/" + action + "\"\r\n\r\n" +
           body;
}

// One operation with its expected bytes. The call fills and sends a request, action completes the
// SOAPAction header, and element is the text placed inside the SOAP body.
struct RequestCase {
    const char* name;
    // Takes the proxy as an argument because the request and response objects are created in that
    // proxy's context, which doesn't exist until the loop below builds it.
    std::function<int(TAVWebServiceSoap&)> call;
    const char* action;
    const char* element;  // the request element as it must be written
};

TEST(RequestWireTest, EachOperationSendsItsRequestElementByteForByte) {
    const RequestCase cases[] = {
        {"catalog with every value",
         [](TAVWebServiceSoap& proxy) {
             auto* request = soap_new__ns1__GetContentCatalog(proxy.context());
             request->model = const_cast<char*>("NB-1000");
             request->serial = const_cast<char*>("SN 42");
             request->kind = const_cast<char*>("0");
             request->version = const_cast<char*>("5.1.3.0");
             request->language = const_cast<char*>("KOREAN");
             request->test = const_cast<char*>("1");
             return proxy.GetContentCatalog(request,
                                            soap_new__ns1__GetContentCatalogResponse(proxy.context()));
         },
         "GetContentCatalog",
         "<ns1:GetContentCatalog xmlns:ns1=\"http://TAV/TAVWebService/\"><ns1:model>NB-1000</ns1:model>"
         "<ns1:serial>SN 42</ns1:serial><ns1:kind>0</ns1:kind><ns1:version>5.1.3.0</ns1:version>"
         "<ns1:language>KOREAN</ns1:language><ns1:test>1</ns1:test></ns1:GetContentCatalog>"},
        {"catalog without a language name, empty serial, escaped model",
         [](TAVWebServiceSoap& proxy) {
             auto* request = soap_new__ns1__GetContentCatalog(proxy.context());
             request->model = const_cast<char*>("A&B<C>\"'");
             request->serial = const_cast<char*>("");
             request->kind = const_cast<char*>("1");
             request->version = const_cast<char*>("6.0.1.0");
             request->test = const_cast<char*>("0");
             return proxy.GetContentCatalog(request,
                                            soap_new__ns1__GetContentCatalogResponse(proxy.context()));
         },
         "GetContentCatalog",
         "<ns1:GetContentCatalog "
         "xmlns:ns1=\"http://TAV/TAVWebService/\"><ns1:model>A&amp;B&lt;C&gt;\"'</ns1:model>"
         "<ns1:serial></ns1:serial><ns1:kind>1</ns1:kind><ns1:version>6.0.1.0</ns1:version>"
         "<ns1:test>0</ns1:test></ns1:GetContentCatalog>"},
        {"empty language text",
         [](TAVWebServiceSoap& proxy) {
             auto* request = soap_new__ns1__GetContentCatalog(proxy.context());
             request->language = const_cast<char*>("");
             return proxy.GetContentCatalog(request,
                                            soap_new__ns1__GetContentCatalogResponse(proxy.context()));
         },
         "GetContentCatalog",
         "<ns1:GetContentCatalog xmlns:ns1=\"http://TAV/TAVWebService/\"><ns1:language></ns1:language>"
         "</ns1:GetContentCatalog>"},
        {"client versions, UTF-8 passed through",
         [](TAVWebServiceSoap& proxy) {
             auto* request = soap_new__ns1__GetTAVVesion(proxy.context());
             request->kind = const_cast<char*>("0");
             request->version = const_cast<char*>("5.1.3.0 \xED\x95\x9C");
             return proxy.GetTAVVesion(request, soap_new__ns1__GetTAVVesionResponse(proxy.context()));
         },
         "GetTAVVesion",
         "<ns1:GetTAVVesion xmlns:ns1=\"http://TAV/TAVWebService/\"><ns1:kind>0</ns1:kind>"
         "<ns1:version>5.1.3.0 \xED\x95\x9C</ns1:version></ns1:GetTAVVesion>"},
        {"check catalog",
         [](TAVWebServiceSoap& proxy) {
             auto* request = soap_new__ns1__GetChkContentCatalog(proxy.context());
             request->model = const_cast<char*>("NB-1000");
             request->serial = const_cast<char*>("S");
             request->date = const_cast<char*>("2009-03-07");
             return proxy.GetChkContentCatalog(request,
                                               soap_new__ns1__GetChkContentCatalogResponse(proxy.context()));
         },
         "GetChkContentCatalog",
         "<ns1:GetChkContentCatalog xmlns:ns1=\"http://TAV/TAVWebService/\"><ns1:model>NB-1000</ns1:model>"
         "<ns1:serial>S</ns1:serial><ns1:date>2009-03-07</ns1:date></ns1:GetChkContentCatalog>"},
        {"installation report",
         [](TAVWebServiceSoap& proxy) {
             auto* request = soap_new__ns1__LogInstallationResult(proxy.context());
             request->model = const_cast<char*>("NB-1000");
             request->serial = const_cast<char*>("S&1");
             request->kind = const_cast<char*>("0");
             request->version = const_cast<char*>("5.1.3.0");
             request->code = const_cast<char*>("ITEM<7>");
             return proxy.LogInstallationResult(
                 request, soap_new__ns1__LogInstallationResultResponse(proxy.context()));
         },
         "LogInstallationResult",
         "<ns1:LogInstallationResult xmlns:ns1=\"http://TAV/TAVWebService/\"><ns1:model>NB-1000</ns1:model>"
         "<ns1:serial>S&amp;1</ns1:serial><ns1:kind>0</ns1:kind><ns1:version>5.1.3.0</ns1:version>"
         "<ns1:code>ITEM&lt;7&gt;</ns1:code></ns1:LogInstallationResult>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackServer server;
        server.Push({HttpResponse(Envelope(""))});
        TAVWebServiceSoap proxy(server.Url().c_str());
        c.call(proxy);
        auto requests = server.Requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].bytes,
                  ExpectedRequest("127.0.0.1:" + std::to_string(server.port()), c.action, c.element));
    }
}

// Connects every call to the loopback server, whatever the endpoint's host and port.
int g_redirect_port = 0;

// Stands in for the toolkit's own connect step. It ignores the endpoint, host and port it is
// given, and returns a connected descriptor or, on failure, SOAP_INVALID_SOCKET with soap->error
// set.
SOAP_SOCKET ConnectToRedirect(struct soap* soap, const char*, const char*, int) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // sockaddr_in wants the port as 16 bits in network byte order, while the global holds it as an
    // int.
    address.sin_port = htons(static_cast<uint16_t>(g_redirect_port));
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        // The descriptor never reaches the caller on this path, so it must be closed here.
        close(fd);
        soap->error = SOAP_TCP_ERROR;
        return SOAP_INVALID_SOCKET;
    }
    return fd;
}

// Covers port 80 written out, port 80 implied, and two other ports. Port 80 is the HTTP default,
// so Host leaves it out in both forms, while 8080 and 81 must be kept.
TEST(RequestWireTest, HostCarriesThePortUnlessItIs80) {
    const struct {
        std::string endpoint;
        std::string host;
    } cases[] = {
        {"http://tavwebservice.norvane.example:80/tavwebservice/tavwebservice.asmx",
         "tavwebservice.norvane.example"},
        {"http://tavwebservice.norvane.example/tavwebservice/tavwebservice.asmx",
         "tavwebservice.norvane.example"},
        {"http://tavwebservice.norvane.example:8080/tavwebservice/tavwebservice.asmx",
         "tavwebservice.norvane.example:8080"},
        {"http://10.1.2.3:81/tavwebservice/tavwebservice.asmx", "10.1.2.3:81"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.endpoint);
        LoopbackServer server;
        server.Push({HttpResponse(Envelope(""))});
        // The hook is a plain function pointer and can't capture the server, so the port travels
        // through a global. It must be set before the call, as each pass has a different server.
        g_redirect_port = server.port();
        TAVWebServiceSoap proxy(c.endpoint.c_str());
        // Replaces just the connection step. The Host header is still made from the endpoint,
        // which lets names that don't resolve and ports nobody listens on be tested.
        proxy.context()->fopen = ConnectToRedirect;
        // No member is set, so the expected element is an empty pair.
        auto* request = soap_new__ns1__GetTAVVesion(proxy.context());
        EXPECT_EQ(proxy.GetTAVVesion(request, soap_new__ns1__GetTAVVesionResponse(proxy.context())), SOAP_OK);
        auto requests = server.Requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(
            requests[0].bytes,
            ExpectedRequest(c.host, "GetTAVVesion",
                            "<ns1:GetTAVVesion xmlns:ns1=\"http://TAV/TAVWebService/\"></ns1:GetTAVVesion>"));
    }
}

// Goes through the client wrapper instead of the proxy. The five arguments all differ, so two
// swapped strings would show up in the bytes.
TEST(RequestWireTest, GetInstallationResultSendsItsArgumentsInElementOrder) {
    LoopbackServer server;
    server.Push({HttpResponse(Envelope(""))});
    CWebServiceClient client(server.Url().c_str());
    // The empty answer carries no result number, so the 1 marks a completed call, against the 0
    // that a refused endpoint gives below.
    EXPECT_EQ(GetInstallationResult(&client, "NB-1000", "SN1", "1", "6.0.1.0", "ITEM7"), 1);
    auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(
        requests[0].bytes,
        ExpectedRequest("127.0.0.1:" + std::to_string(server.port()), "LogInstallationResult",
                        "<ns1:LogInstallationResult xmlns:ns1=\"http://TAV/TAVWebService/\">"
                        "<ns1:model>NB-1000</ns1:model><ns1:serial>SN1</ns1:serial><ns1:kind>1</ns1:kind>"
                        "<ns1:version>6.0.1.0</ns1:version><ns1:code>ITEM7</ns1:code>"
                        "</ns1:LogInstallationResult>"));
}

// A refusal has to happen before any connection is opened, so the listening server is there to
// notice one that should not have been made.
TEST(RequestWireTest, RefusedEndpointSendsNothing) {
    LoopbackServer server;
    // The padding alone is kMaxEndpointLength characters, so the whole is over the limit whatever
    // the length of the server's URL. It still points at the live server, which leaves its length
    // as the reason for refusal.
    const std::string too_long = server.Url() + "?" + std::string(kMaxEndpointLength, 'x');
    const std::string endpoints[] = {
        too_long,
        "https://127.0.0.1:" + std::to_string(server.port()) + kPath,
        "file:///etc/passwd",
        "",
    };
    for (const auto& endpoint : endpoints) {
        SCOPED_TRACE(endpoint);
        CWebServiceClient client(endpoint.c_str());
        EXPECT_EQ(GetInstallationResult(&client, "M", "S", "0", "5.1.3.0", "ID"), 0);
        // The fault text tells a refusal apart from a failed connection, which could also return
        // 0.
        EXPECT_NE(GetSoapFaultText(&client).find("Endpoint refused"), std::string::npos);
    }
    // Checked once after the loop, so a connection made by any of the four endpoints is caught.
    EXPECT_EQ(server.Connections(), 0);
}

}  // namespace
