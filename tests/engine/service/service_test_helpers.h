#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace service_test {

// One scripted answer of the loopback server.
struct Reply {
    std::string bytes;                        // written as they stand
    bool close_after = false;                 // close the connection after writing
    bool read_request = true;                 // false: answer without reading (or waiting for) a request
    std::chrono::milliseconds byte_pause{0};  // not 0: written one byte at a time with this pause
    bool close_on_next_request = false;       // after writing, close unread once the next request comes
};

// A request as it came in, and on which connection (0, 1, ... in accept order).
struct ReceivedRequest {
    int connection = 0;
    std::string bytes;
};

// An HTTP listener on 127.0.0.1 (a free port) that reads one request at a time and answers with the next
// scripted reply; with no reply left it closes the connection. Requests are recorded byte for byte.
class LoopbackServer {
public:
    LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;
    ~LoopbackServer();

    int port() const { return port_; }
    std::string Url(const std::string& path = "/tavwebservice/tavwebservice.asmx") const;

    void Push(Reply reply);
    std::vector<ReceivedRequest> Requests() const;
    int Connections() const;

private:
    void Serve();
    void ServeConnection(int fd, int connection);
    bool WriteReply(int fd, const Reply& reply);

    int listener_ = -1;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::deque<Reply> replies_;
    std::vector<ReceivedRequest> requests_;
    int connections_ = 0;
    int current_fd_ = -1;
    bool stopping_ = false;
    std::thread thread_;
};

// "HTTP/1.1 <status>" with a text/xml body and its Content-Length.
std::string HttpResponse(const std::string& body, bool keep_alive = true,
                         const std::string& status = "200 OK");
// A SOAP 1.1 envelope around `body`, with ns1 declared on the envelope.
std::string Envelope(const std::string& body);
// An HTTP 500 answer carrying a SOAP 1.1 Fault with this fault code ("soap:" is the envelope prefix).
std::string FaultResponse(const std::string& code, const std::string& reason = "fault reason");

// A fresh temporary folder, removed with its contents at the end.
class TempDir {
public:
    TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir();
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

void WriteFile(const std::filesystem::path& path, const std::string& bytes);
std::string ReadFile(const std::filesystem::path& path);

// patchwell-demo-service run as a child process; stopped with SIGTERM at the end.
class DemoService {
public:
    explicit DemoService(const std::filesystem::path& data, std::vector<std::string> extra_arguments = {});
    DemoService(const DemoService&) = delete;
    DemoService& operator=(const DemoService&) = delete;
    ~DemoService();

    bool started() const { return port_ != 0; }
    int port() const { return port_; }
    std::string BaseUrl() const;
    std::string Url(const std::string& path = "/tavwebservice/tavwebservice.asmx") const;
    // SIGTERM, then the exit status (-1 when it did not end normally).
    int Stop();

private:
    pid_t pid_ = -1;
    int port_ = 0;
};

// A raw HTTP exchange with 127.0.0.1:port: sends `request`, returns everything until the peer closes.
std::string RawExchange(int port, const std::string& request);

struct CommandResult {
    int status = -1;  // exit status, -1 when it did not end normally (or was killed after the time-out)
    std::string out;  // standard output
};
// Runs a program (searched in PATH) with these arguments; killed when it runs longer than 30 s.
CommandResult RunCommand(const std::vector<std::string>& arguments);

}  // namespace service_test
