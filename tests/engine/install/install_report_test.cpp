/*
 * Runs an install session against a small HTTP server on the loopback address and checks what the
 * client reported. ReportListener answers on a thread of its own and keeps the raw requests, and
 * the test thread reads a copy of them under a mutex. The fixture seeds the Windows version values
 * and machine names that the report should carry. One test installs an item in test mode and then
 * another in real mode, expecting no request in the first round and a single one in the second.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/common/test_mode.h"
#include "engine/service/web_service_client.h"
#include "tests/engine/install/queue_test_helpers.h"

namespace {

// Answers every request on 127.0.0.1 with a LogInstallationResult response and records the requests.
class ReportListener {
public:
    // Binds with port 0, so the system picks a free port and getsockname reads it back for Url().
    // The thread starts last, when the socket is ready and the members it uses are initialised.
    ReportListener() {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (bind(listener_, reinterpret_cast<sockaddr*>(&address), size) == 0 && listen(listener_, 4) == 0 &&
            getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
            port_ = ntohs(address.sin_port);
        }
        thread_ = std::thread([this] { Serve(); });
    }
    // The order matters: the flag ends the loop in Serve(), join waits for it, and the descriptor
    // is closed once no thread can poll it.
    ~ReportListener() {
        stopping_ = true;
        thread_.join();
        close(listener_);
    }

    std::string Url() const {
        return "http://127.0.0.1:" + std::to_string(port_) + "/tavwebservice/tavwebservice.asmx";
    }
    std::vector<std::string> Requests() {
        const std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    void Serve() {
        while (!stopping_) {
            pollfd ready{listener_, POLLIN, 0};
            // The 50 ms timeout bounds how long the destructor waits, because stopping_ is read
            // again after each timeout or interrupted poll.
            if (poll(&ready, 1, 50) != 1) {
                continue;
            }
            const int connection = accept(listener_, nullptr, nullptr);
            if (connection < 0) {
                continue;
            }
            std::string request = ReadRequest(connection);
            const std::string body =
                "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
                "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                "xmlns:ns1=\"http://TAV/TAVWebService/\">"
                "<soap:Body><ns1:LogInstallationResultResponse><ns1:LogInstallationResultResult>0"
                "</ns1:LogInstallationResultResult></ns1:LogInstallationResultResponse></soap:Body></"
                "soap:Envelope>";
            const std::string reply =
                "HTTP/1.1 200 OK\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: " +
                std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
            (void)!write(connection, reply.data(), reply.size());
            close(connection);
            const std::lock_guard lock(mutex_);
            requests_.push_back(std::move(request));
        }
    }

    // Reads until the headers and the announced body are complete, since one read may return just
    // a piece of the request. With the blank line at offset 120 and a Content-Length of 300, it
    // needs 120 + 4 + 300 = 424 bytes. Without that header the body counts as 0 bytes, and if the
    // peer closes early the partial data is returned.
    static std::string ReadRequest(int connection) {
        std::string data;
        char buffer[4096];
        for (;;) {
            const std::size_t head = data.find("\r\n\r\n");
            if (head != std::string::npos) {
                const std::size_t length = data.find("Content-Length: ");
                const std::size_t body =
                    length == std::string::npos ? 0 : std::stoul(data.substr(length + 16));
                if (data.size() >= head + 4 + body) {
                    return data;
                }
            }
            const ssize_t got = read(connection, buffer, sizeof buffer);
            if (got <= 0) {
                return data;
            }
            data.append(buffer, static_cast<std::size_t>(got));
        }
    }

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

class InstallReportTest : public InstallQueueTest {
protected:
    void SetUp() override {
        InstallQueueTest::SetUp();
        const char* version_key = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
        SetString(version_key, "CurrentVersion", "5.1");
        SetString(version_key, "CurrentBuildNumber", "2600");
        SetString(version_key, "CSDVersion", "Service Pack 3");
        SetString(version_key, "ProductType", "WinNT");
        machine_.model = "NB-1000";
        machine_.serial_number = "SN42";
    }
};

TEST_F(InstallReportTest, ReportsEachCompletedItemOnlyInRealMode) {
    for (const bool test_mode : {true, false}) {
        SCOPED_TRACE(test_mode ? "test mode" : "real mode");
        ProcessTestMode().SetTestFlag(test_mode);
        // Both rounds share one machine root, so the T1 item has to leave the list before R1 is
        // added. The history carries over, which is why the last id is compared further down.
        list_.DeleteAll();
        const std::string id = test_mode ? "T1" : "R1";
        AddItem(id, true, {Run("setup", id)});
        AddProgram(id, "setup");
        ReportListener listener;
        CWebServiceClient client(listener.Url().c_str());
        // The environment holds plain pointers. The listener and client are declared before the
        // session, so they are destroyed after it.
        InstallEnvironment environment;
        environment.item_list = &list_;
        environment.web_service_client = &client;
        environment.machine = &machine_;
        environment.progress = &progress_;
        InstallSession session(std::move(environment));
        session.InstallWorkerThread(nullptr);

        const std::vector<std::string> requests = listener.Requests();
        if (test_mode) {
            EXPECT_TRUE(requests.empty());
        } else {
            // Stops the test on a wrong count, since requests[0] is read below.
            ASSERT_EQ(requests.size(), 1u);
            for (const char* part : {"LogInstallationResult", "<ns1:code>R1</ns1:code>", "NB-1000", "SN42",
                                     "<ns1:kind>0</ns1:kind>", "<ns1:version>5.1.3.0</ns1:version>"}) {
                EXPECT_NE(requests[0].find(part), std::string::npos) << part << "\n" << requests[0];
            }
        }
        EXPECT_EQ(HistoryIds().back(), id);
    }
}

}  // namespace
