// The client object: fault texts, the installation report and its lines, connections and time-outs.

#include "engine/service/web_service_client.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "engine/common/debug_log.h"
#include "platform/log_sink.h"
#include "service_test_helpers.h"

namespace {

using service_test::Envelope;
using service_test::HttpResponse;
using service_test::LoopbackServer;
using service_test::Reply;

// A test puts the result's digits between these two halves, so "0" gives a response element
// holding one result element whose text is 0.
const std::string kReportOpen = "<ns1:LogInstallationResultResponse><ns1:LogInstallationResultResult>";
const std::string kReportClose = "</ns1:LogInstallationResultResult></ns1:LogInstallationResultResponse>";

// The flag keep_alive goes to HttpResponse alone. Whether the server really closes is set apart
// from it in the Reply, so a test can let the announcement and the deed differ.
std::string ReportAnswer(const std::string& result, bool keep_alive = true) {
    return HttpResponse(Envelope(kReportOpen + result + kReportClose), keep_alive);
}

// A loopback port nobody listens on.
int ClosedPort() {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is still zero here, so the kernel picks a free one; getsockname then tells which it
    // was.
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    // The socket was bound but listen was not called, and closing it frees the port, so a later
    // connect to that port is refused.
    close(fd);
    return ntohs(address.sin_port);
}

// Sends the same arguments at each call, so that what differs between cases comes from the server
// or the connection. The tests below take 1 as "an answer came" and 0 as "the call failed".
int Report(CWebServiceClient& client) {
    return GetInstallationResult(&client, "M", "S", "0", "5.1.3.0", "ITEM");
}

// Each case makes one call with a new client and then asks for the text of that call. A missing
// subcode, reason or detail appears as a bracketed placeholder, the prefix of a fault code comes
// out as SOAP-ENV whatever the answer used, and CR and LF each become one space:
// "unknown\r\nmodel" reads "unknown  model", with two spaces. After a successful call the text is
// empty.
TEST(SoapFaultTextTest, IsOneLineWithCodeSubcodeReasonAndDetail) {
    const struct {
        const char* name;
        std::string answer;  // empty: nobody listens
        std::string text;
    } cases[] = {
        {"service unreachable", "",
         "SOAP 1.1 fault: SOAP-ENV:Client [no subcode]\"connect failed in tcp_connect()\"Detail: [no "
         "detail]"},
        {"fault with reason and detail",
         HttpResponse(Envelope("<soap:Fault><faultcode>soap:Server</faultcode><faultstring>Database down"
                               "</faultstring><detail>retry later</detail></soap:Fault>"),
                      true, "500 Internal Server Error"),
         "SOAP 1.1 fault: SOAP-ENV:Server [no subcode]\"Database down\"Detail: retry later"},
        {"fault without reason",
         HttpResponse(Envelope("<soap:Fault><faultcode>soap:Client</faultcode></soap:Fault>"), true,
                      "500 Internal Server Error"),
         "SOAP 1.1 fault: SOAP-ENV:Client [no subcode]\"[no reason]\"Detail: [no detail]"},
        {"SOAP 1.2 fault with a subcode",
         HttpResponse(
             "<env:Envelope xmlns:env=\"http://www.w3.org/2003/05/soap-envelope\" "
             "xmlns:ns1=\"http://TAV/TAVWebService/\"><env:Body><env:Fault><env:Code><env:Value>"
             "env:Sender</env:Value><env:Subcode><env:Value>ns1:BadModel</env:Value></env:Subcode>"
             "</env:Code><env:Reason><env:Text xml:lang=\"en\">unknown\r\nmodel</env:Text></env:Reason>"
             "</env:Fault></env:Body></env:Envelope>",
             true, "500 Internal Server Error"),
         "SOAP 1.2 fault: SOAP-ENV:Sender [ns1:BadModel]\"unknown  model\"Detail: [no detail]"},
        {"last call succeeded", ReportAnswer("0"), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackServer server;
        std::string url = server.Url();
        // The closed port stands in for a service that is down; the loopback server of this round
        // is then left unused.
        if (c.answer.empty()) {
            url = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/tavwebservice/tavwebservice.asmx";
        } else {
            server.Push({c.answer});
        }
        CWebServiceClient client(url.c_str());
        // The return value is dropped because the cases mix failed and successful calls; the fault
        // text is what they compare.
        Report(client);
        EXPECT_EQ(GetSoapFaultText(&client), c.text);
    }
}

// Both functions accept a null client. The report call returns 0 and logs the very text
// GetSoapFaultText gives, behind its own prefix, which is why "Error" stands twice in the line.
TEST(SoapFaultTextTest, WithoutAClientTheContextIsNotInitialised) {
    EXPECT_EQ(GetSoapFaultText(nullptr), "Error: soap struct not initialized");
    auto capture = platform::LogSink::CaptureForTesting();
    EXPECT_EQ(GetInstallationResult(nullptr, "M", "S", "0", "5.1.3.0", "ITEM"), 0);
    EXPECT_EQ(capture.Text(), "[GetInstallationResult] Error : Error: soap struct not initialized");
}

// The result 0 is logged as Success and 1 as Fail; other numbers are logged as they came and
// marked invalid. A response element without a result inside counts as 0, hence Success.
TEST(GetInstallationResultTest, LogsTheServicesAnswer) {
    const struct {
        std::string answer;
        // Tells whether the service answered, not whether the installation went well: the results
        // 1, 7 and -1 return 1 too, and the fault returns 0.
        int returned;
        std::string line;
    } cases[] = {
        {ReportAnswer("0"), 1, "[GetInstallationResult] Result : Success"},
        {ReportAnswer("1"), 1, "[GetInstallationResult] Result : Fail"},
        {ReportAnswer("7"), 1, "[GetInstallationResult] Result : 7,  Error (invalid result value)"},
        {ReportAnswer("-1"), 1, "[GetInstallationResult] Result : -1,  Error (invalid result value)"},
        {HttpResponse(Envelope("<ns1:LogInstallationResultResponse/>")), 1,
         "[GetInstallationResult] Result : Success"},
        {service_test::FaultResponse("soap:Server", "busy"), 0,
         "[GetInstallationResult] Error : SOAP 1.1 fault: SOAP-ENV:Server [no subcode]\"busy\"Detail: [no "
         "detail]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        LoopbackServer server;
        server.Push({c.answer});
        CWebServiceClient client(server.Url().c_str());
        // The capture must be in place before the call, and it is compared as a whole, so a second
        // line or a line end from this form of the call would fail the case.
        auto capture = platform::LogSink::CaptureForTesting();
        EXPECT_EQ(Report(client), c.returned);
        EXPECT_EQ(capture.Text(), c.line);
    }
}

TEST(GetInstallationResultTest, AgentFormWritesStampedLines) {
    LoopbackServer server;
    server.Push({ReportAnswer("1")});
    CWebServiceClient client(server.Url().c_str());
    // Fixes the clock for this scope. The values 9, 5, 3 and 7 show the padding: two digits for
    // hour, minute and second, three for the milliseconds, giving 09:05:03.007.
    ScopedLogClock clock([] { return LogClockTime{9, 5, 3, 7}; });
    auto capture = platform::LogSink::CaptureForTesting();
    // With ServiceLog::kLog the same message gets the time stamp in front and CR LF at its end;
    // the call without that argument writes neither.
    EXPECT_EQ(GetInstallationResult(&client, "M", "S", "0", "5.1.3.0", "ITEM", ServiceLog::kLog), 1);
    EXPECT_EQ(capture.Text(), "[09:05:03.007] [GetInstallationResult] Result : Fail\r\n");
}

// After these bytes the connection stays open until another request arrives and is closed then.
// The client therefore cannot notice the close before it sends, unlike with close_after.
Reply CloseOnNextRequest(std::string bytes) {
    Reply reply{std::move(bytes)};
    reply.close_on_next_request = true;
    return reply;
}

// Two calls go through one client, and both must succeed however the first connection ended. The
// server reads two requests in each case; what changes is whether the second comes over connection
// 0 again or over a new one.
TEST(ConnectionTest, KeptAliveConnectionIsReusedAndReopenedAfterThePeerClosed) {
    const struct {
        const char* name;
        Reply first;
        // Connections the server accepts for the two calls: 1 when the first is reused, 2 when the
        // client had to open another.
        int connections;
        int rounds;  // the close races with the next request: tried many times
    } cases[] = {
        {"server keeps the connection", {ReportAnswer("0")}, 1, 1},
        {"server closes after announcing keep-alive", {ReportAnswer("0"), /*close_after=*/true}, 2, 300},
        {"server closes as the next request arrives", CloseOnNextRequest(ReportAnswer("0")), 2, 1},
        {"server announces close", {ReportAnswer("0", /*keep_alive=*/false), /*close_after=*/true}, 2, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (int round = 0; round < c.rounds; ++round) {
            LoopbackServer server;
            server.Push(c.first);
            // Answers the second call on whichever connection it arrives.
            server.Push({ReportAnswer("0")});
            CWebServiceClient client(server.Url().c_str());
            EXPECT_EQ(Report(client), 1);
            // Kept in a variable because it is needed twice: for the check and to leave the rounds
            // early.
            const int answered = Report(client);
            EXPECT_EQ(answered, 1) << GetSoapFaultText(&client);
            auto requests = server.Requests();
            EXPECT_EQ(requests.size(), 2u);
            // Connections are numbered from 0, so with two of them the last request must have come
            // over number 1. The -1 keeps back() from being called on an empty list, since the
            // size check above does not stop the test.
            EXPECT_EQ(requests.empty() ? -1 : requests.back().connection, c.connections - 1);
            EXPECT_EQ(server.Connections(), c.connections);
            if (answered != 1) {
                break;  // one failing round tells it all
            }
        }
    }
}

// The first call leaves a connection open, the second meets a reset while it is still writing and
// must start over on a new connection. Sending only the rest of the body there would give the
// service a broken request.
TEST(ConnectionTest, RequestCutOffInAReusedConnectionIsSentAgainWhole) {
    // Large enough to need many writes: the peer's reset meets the request within its body.
    const std::string big(8 * 1024 * 1024, 'm');
    LoopbackServer server;
    server.Push({ReportAnswer("0")});
    Reply reset_unread = CloseOnNextRequest("");
    // The server leaves the request unread, and closing a socket with unread data makes TCP send a
    // reset instead of an orderly end.
    reset_unread.read_request = false;
    server.Push(reset_unread);
    server.Push({ReportAnswer("0")});
    CWebServiceClient client(server.Url().c_str());
    EXPECT_EQ(GetInstallationResult(&client, big.c_str(), "S", "0", "5.1.3.0", "ITEM"), 1);
    EXPECT_EQ(GetInstallationResult(&client, big.c_str(), "S", "0", "5.1.3.0", "ITEM"), 1)
        << GetSoapFaultText(&client);
    const auto requests = server.Requests();
    // Two and not three: the request that met the reset was not read, so the list holds the first
    // call's request and the repeated one. The test must stop here on another count, as
    // requests[1] is used next.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].connection, 1);
    // Compared with == inside EXPECT_TRUE, because EXPECT_EQ would print both 8 MiB texts when
    // they differ.
    EXPECT_TRUE(requests[1].bytes == requests[0].bytes) << "the request sent again differs";
}

// Sets the limits of sending again. On a fresh connection a failure is final, and once part of an
// answer has arrived the service has plainly taken the request, so repeating it could report the
// installation twice. A single accepted connection at the end shows that no second attempt was
// made.
TEST(ConnectionTest, RequestIsSentAgainOnlyWhenAReusedConnectionEndedBeforeItsAnswer) {
    // One complete answer, from which the cases cut their partial ones: its first half, or
    // everything up to and including the blank line after the headers, which is the position of CR
    // LF CR LF plus 4.
    const std::string whole = ReportAnswer("0");
    Reply reset_unread = CloseOnNextRequest("");
    reset_unread.read_request = false;
    const struct {
        const char* name;
        std::vector<Reply> replies;  // the server's answers on its first connection
        int answered;                // calls answered before the one that fails
        size_t requests;             // requests the server read
    } cases[] = {
        {"fresh connection closed without an answer", {}, 0, 1},
        {"fresh connection reset by the peer", {reset_unread}, 0, 0},
        {"reused connection closed within the answer",
         {{whole}, {whole.substr(0, whole.size() / 2), /*close_after=*/true}},
         1,
         2},
        {"reused connection closed after the answer's head",
         {{whole}, {whole.substr(0, whole.find("\r\n\r\n") + 4), /*close_after=*/true}},
         1,
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackServer server;
        // With no replies pushed, the server reads the request and closes without answering.
        for (const Reply& reply : c.replies) {
            server.Push(reply);
        }
        CWebServiceClient client(server.Url().c_str());
        for (int call = 0; call < c.answered; ++call) {
            EXPECT_EQ(Report(client), 1);
        }
        // This is the call that meets the broken connection; the ones before it only bring the
        // client to a reused connection.
        EXPECT_EQ(Report(client), 0);
        EXPECT_EQ(server.Requests().size(), c.requests);
        EXPECT_EQ(server.Connections(), 1);
    }
}

// Each answer stops short or grows too long, and the call must come back with 0 and a fault text
// instead of waiting on.
TEST(ConnectionTest, ServiceThatStallsOrFloodsDoesNotHoldTheCall) {
    // The body is kept apart from the whole response so that the cuts can be reckoned from the
    // end: taking off body.size() bytes leaves the headers alone, taking off half of that leaves
    // half the body.
    const std::string body = Envelope(kReportOpen + "0" + kReportClose);
    const std::string whole = HttpResponse(body);
    const struct {
        const char* name;
        std::string answer;  // the server then stays silent
    } cases[] = {
        {"no answer at all", ""},
        {"headers only", whole.substr(0, whole.size() - body.size())},
        {"half the body", whole.substr(0, whole.size() - body.size() / 2)},
        {"answer above the size limit",
         HttpResponse(Envelope(std::string(5000, ' ') + kReportOpen + "0" + kReportClose))},
    };
    ServiceOptions options;
    options.io_timeout_seconds = 1;
    // The 5000 spaces of the last case alone exceed this limit, so that answer is refused for its
    // size although it is complete.
    options.max_response_bytes = 2000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackServer server;
        server.Push({c.answer});
        CWebServiceClient client(server.Url().c_str(), options);
        EXPECT_EQ(Report(client), 0);
        EXPECT_NE(GetSoapFaultText(&client), "");
    }
}

TEST(ConnectionTest, ServiceThatTricklesItsAnswerIsEndedByTheCallDeadline) {
    // One byte each 50 ms keeps every read well inside the stall time-out; the whole answer would take
    // about 20 s.
    ServiceOptions options;
    // A byte each 50 ms is a hundred times faster than this limit asks for, so the stall time-out
    // cannot end the call; the one-second limit on the whole call has to.
    options.io_timeout_seconds = 5;
    options.call_timeout_seconds = 1;
    LoopbackServer server;
    Reply trickle{ReportAnswer("0")};
    trickle.byte_pause = std::chrono::milliseconds(50);
    server.Push(trickle);
    CWebServiceClient client(server.Url().c_str(), options);
    EXPECT_EQ(Report(client), 0);
    EXPECT_NE(GetSoapFaultText(&client).find("took longer than 1 s"), std::string::npos)
        << GetSoapFaultText(&client);
}

// Connects as usual, then waits until the peer has closed its end, so the request goes into a connection
// the peer no longer reads.
std::atomic<bool> g_peer_closed{false};

// Takes the place of gSOAP's own function for opening a connection. It keeps that function's
// contract: the connected socket on success, or SOAP_INVALID_SOCKET with soap->error set.
SOAP_SOCKET ConnectAfterPeerClosed(struct soap* soap, const char*, const char* host, int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = inet_addr(host);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        soap->error = SOAP_TCP_ERROR;
        return SOAP_INVALID_SOCKET;
    }
    // Waits at most 1000 times 10 ms, about 10 seconds, so a peer that fails to close cannot hang
    // the test here.
    for (int i = 0; i < 1000 && !g_peer_closed; ++i) {
        usleep(10000);
    }
    return fd;
}

// Writing to a connection that the peer has reset raises SIGPIPE, which by default ends the
// process. The call has to return 0 with the test program still running.
TEST(ConnectionTest, PeerThatClosedBeforeTheRequestOnlyFailsTheCall) {
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    socklen_t length = sizeof address;
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    // The flag is global, so it is cleared before the peer thread starts; a value left from an
    // earlier run would end the wait at once.
    g_peer_closed = false;
    std::thread peer([listener] {
        int fd = accept(listener, nullptr, nullptr);
        close(fd);
        g_peer_closed = true;
    });
    const std::string url =
        "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/tavwebservice/tavwebservice.asmx";
    CWebServiceClient client(url.c_str());
    // Set before the first call, so that the connection this call opens goes through the waiting
    // function.
    client.proxy()->context()->fopen = ConnectAfterPeerClosed;
    // Large enough to need many writes: the later ones meet the peer's reset.
    const std::string big(8 * 1024 * 1024, 'm');
    EXPECT_EQ(GetInstallationResult(&client, big.c_str(), "S", "0", "5.1.3.0", "ITEM"), 0);
    // The thread must be joined before its object is destroyed, and before the listener it accepts
    // on is closed.
    peer.join();
    close(listener);
}

}  // namespace
