#include "service_test_helpers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

extern char** environ;

namespace service_test {
namespace {

// Limits each single wait for data, not a whole exchange, so a peer that keeps sending can take
// longer in total.
constexpr int kReadTimeoutMs = 10000;

// A hang-up also counts as readable, so true may mean that the next read returns 0. A time-out or
// a poll error gives false.
bool WaitReadable(int fd, int timeout_ms) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, timeout_ms) > 0;
}

bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed peer
        // into an error return instead of a SIGPIPE that would end the test process.
        ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// One HTTP request (head and Content-Length body) from fd, or empty at EOF.
std::string ReadRequest(int fd) {
    std::string bytes;
    char buffer[4096];
    size_t head_end = std::string::npos;
    size_t wanted = 0;
    for (;;) {
        if (head_end == std::string::npos) {
            head_end = bytes.find("\r\n\r\n");
            if (head_end != std::string::npos) {
                size_t length = 0;
                std::string head = bytes.substr(0, head_end);
                // Header names are case-insensitive, so the search runs on a lowercased copy while
                // the returned bytes keep their original case.
                for (auto& c : head) {
                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                }
                size_t at = head.find("\r\ncontent-length:");
                if (at != std::string::npos) {
                    // 17 is the length of "\r\ncontent-length:", and strtoul skips the blank after
                    // the colon. Without the header the length stays 0 and the request ends with
                    // its head.
                    length = std::strtoul(head.c_str() + at + 17, nullptr, 10);
                }
                // The 4 covers the blank line's "\r\n\r\n". A head ending at offset 100 with a
                // 20-byte body needs 124 bytes.
                wanted = head_end + 4 + length;
            }
        }
        if (head_end != std::string::npos && bytes.size() >= wanted) {
            return bytes;
        }
        // A time-out, an error or an early close drops whatever had arrived, so callers never get
        // a partial request.
        if (!WaitReadable(fd, kReadTimeoutMs)) {
            return {};
        }
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            return {};
        }
        bytes.append(buffer, static_cast<size_t>(n));
    }
}

}  // namespace

LoopbackServer::LoopbackServer() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, which getsockname reads back below.
    address.sin_port = 0;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 8) != 0) {
        return;
    }
    socklen_t length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // Started last, because Serve uses the listener from its first step. If bind or listen failed,
    // no thread exists.
    thread_ = std::thread([this] { Serve(); });
}

// Shutting the sockets down wakes a thread blocked on either of them. The listener is closed only
// after the join, so its descriptor number can't be reused while Serve still polls it.
LoopbackServer::~LoopbackServer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        if (current_fd_ >= 0) {
            shutdown(current_fd_, SHUT_RDWR);
        }
    }
    shutdown(listener_, SHUT_RDWR);
    if (thread_.joinable()) {
        thread_.join();
    }
    close(listener_);
}

std::string LoopbackServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

// Replies go out in the order pushed. Queue one before its request arrives, since an empty queue
// makes the server close the connection unanswered.
void LoopbackServer::Push(Reply reply) {
    std::lock_guard lock(mutex_);
    replies_.push_back(std::move(reply));
}

// Returns a copy taken under the lock. A request is recorded before its reply is sent, so a client
// that has its answer will find its request here.
std::vector<ReceivedRequest> LoopbackServer::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

int LoopbackServer::Connections() const {
    std::lock_guard lock(mutex_);
    return connections_;
}

void LoopbackServer::Serve() {
    for (;;) {
        pollfd p{listener_, POLLIN, 0};
        // The 100 ms limit makes the loop look at stopping_ regularly even when nobody connects.
        int ready = poll(&p, 1, 100);
        {
            std::lock_guard lock(mutex_);
            if (stopping_) {
                return;
            }
        }
        if (ready <= 0) {
            continue;
        }
        int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        int connection;
        {
            std::lock_guard lock(mutex_);
            // Connections are numbered from 0 in the order accepted, so requests sharing a number
            // came over the same connection.
            connection = connections_++;
            current_fd_ = fd;
        }
        ServeConnection(fd, connection);
        {
            std::lock_guard lock(mutex_);
            // Cleared under the lock before the close, so the destructor can't shut down a
            // descriptor that has since been reused.
            current_fd_ = -1;
        }
        close(fd);
    }
}

bool LoopbackServer::WriteReply(int fd, const Reply& reply) {
    if (reply.byte_pause.count() == 0) {
        return WriteAll(fd, reply.bytes);
    }
    for (const char byte : reply.bytes) {
        {
            std::lock_guard lock(mutex_);
            if (stopping_) {
                return false;
            }
        }
        if (!WriteAll(fd, std::string(1, byte))) {
            return false;
        }
        std::this_thread::sleep_for(reply.byte_pause);
    }
    return true;
}

void LoopbackServer::ServeConnection(int fd, int connection) {
    for (;;) {
        bool read_request = true;
        {
            std::lock_guard lock(mutex_);
            if (stopping_) {
                return;
            }
            if (!replies_.empty()) {
                read_request = replies_.front().read_request;
            }
        }
        if (read_request) {
            std::string request = ReadRequest(fd);
            if (request.empty()) {
                return;
            }
            std::lock_guard lock(mutex_);
            requests_.push_back({connection, std::move(request)});
        }
        Reply reply;
        {
            std::lock_guard lock(mutex_);
            if (replies_.empty()) {
                return;
            }
            reply = std::move(replies_.front());
            replies_.pop_front();
        }
        if (!WriteReply(fd, reply) || reply.close_after) {
            return;
        }
        if (reply.close_on_next_request) {
            // Closed with the request unread: the peer is reset.
            WaitReadable(fd, kReadTimeoutMs);
            return;
        }
    }
}

// keep_alive only sets the header; whether the server really closes depends on the Reply's
// close_after.
std::string HttpResponse(const std::string& body, bool keep_alive, const std::string& status) {
    return "HTTP/1.1 " + status +
           "\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: " + (keep_alive ? "keep-alive" : "close") + "\r\n\r\n" + body;
}

// Declares the soap, xsi and ns1 prefixes for the body to use. The body is inserted unescaped, so
// it must already be well-formed XML.
std::string Envelope(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
           "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\" "
           "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:ns1=\"http://TAV/TAVWebService/\">"
           "<soap:Body>" +
           body + "</soap:Body></soap:Envelope>";
}

// SOAP 1.1 sends faults with HTTP status 500, and the connection is announced as staying open.
std::string FaultResponse(const std::string& code, const std::string& reason) {
    return HttpResponse(Envelope("<soap:Fault><faultcode>" + code + "</faultcode><faultstring>" + reason +
                                 "</faultstring></soap:Fault>"),
                        true, "500 Internal Server Error");
}

TempDir::TempDir() {
    std::random_device random;
    for (;;) {
        path_ = std::filesystem::temp_directory_path() /
                ("pw service test " + std::to_string(getpid()) + "-" + std::to_string(random()));
        std::error_code error;
        // True only if the folder is new, so a name already taken leads to another random try.
        if (std::filesystem::create_directory(path_, error)) {
            return;
        }
    }
}

TempDir::~TempDir() {
    std::error_code error;
    // The error_code form reports failure without throwing, which a destructor must not do.
    std::filesystem::remove_all(path_, error);
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// A file that can't be opened gives an empty string, the same as an empty file.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

DemoService::DemoService(const std::filesystem::path& data, std::vector<std::string> extra_arguments) {
    std::vector<std::string> arguments = {PATCHWELL_DEMO_SERVICE, "--data", data.string(), "--listen",
                                          "127.0.0.1:0"};
    arguments.insert(arguments.end(), extra_arguments.begin(), extra_arguments.end());
    std::vector<char*> argv;
    // argv points into these strings, so the vector must not change until the spawn is done.
    for (auto& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicate on standard output loses the close-on-exec flag and survives in the child,
    // while the original pipe ends close there.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its write end, or a child that exits early would never show up as end
    // of file below.
    close(out[1]);
    if (spawned != 0) {
        pid_ = -1;
        close(out[0]);
        return;
    }
    // The first line names the port: "listening on http://127.0.0.1:PORT".
    std::string line;
    char c;
    while (line.size() < 200 && WaitReadable(out[0], kReadTimeoutMs) && read(out[0], &c, 1) == 1 &&
           c != '\n') {
        line += c;
    }
    close(out[0]);
    const std::string prefix = "listening on http://127.0.0.1:";
    // Searching back from position 0 tests only for a leading prefix. Any other line leaves port_
    // unchanged.
    if (line.rfind(prefix, 0) == 0) {
        port_ = std::atoi(line.c_str() + prefix.size());
    }
}

DemoService::~DemoService() {
    Stop();
}

std::string DemoService::BaseUrl() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

std::string DemoService::Url(const std::string& path) const {
    return BaseUrl() + path;
}

// Waits for the child to end and returns its exit code, or -1 if a signal ended it or none was
// running. Resetting pid_ makes a second call, such as the destructor's, harmless.
int DemoService::Stop() {
    if (pid_ <= 0) {
        return -1;
    }
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Sends the request exactly as given and reads until the peer closes or stays silent for the time
// limit. A failed connection gives an empty answer.
std::string RawExchange(int port, const std::string& request) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    std::string answer;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && WriteAll(fd, request)) {
        char buffer[4096];
        while (WaitReadable(fd, kReadTimeoutMs)) {
            ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                break;
            }
            answer.append(buffer, static_cast<size_t>(n));
        }
    }
    close(fd);
    return answer;
}

}  // namespace service_test

namespace service_test {

CommandResult RunCommand(const std::vector<std::string>& arguments) {
    CommandResult result;
    // argv needs writable strings, so the caller's constant arguments are copied first.
    std::vector<std::string> copies = arguments;
    std::vector<char*> argv;
    for (auto& argument : copies) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    pid_t pid = -1;
    // Unlike the spawn in DemoService, this one searches PATH for a name without a slash. Only
    // standard output is captured.
    int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return result;
    }
    char buffer[4096];
    // Counts only silent waits of 100 ms, so reading stops after about 30 seconds of silence in
    // total; output doesn't reset the count.
    for (int waited = 0; waited < 300;) {
        if (!WaitReadable(out[0], 100)) {
            ++waited;
            continue;
        }
        ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        result.out.append(buffer, static_cast<size_t>(n));
    }
    close(out[0]);
    int status = 0;
    for (int waited = 0; waitpid(pid, &status, WNOHANG) == 0; ++waited) {
        // After about 10 seconds of 10 ms sleeps the child is killed and reaped. The output
        // gathered so far is returned, with status left at its initial value.
        if (waited == 1000) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return result;
        }
        usleep(10000);
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

}  // namespace service_test
