// Downloads one large file over loopback with the engine's fetcher and with the curl command, in the
// same run, and prints both rates and their ratio.
//
//   download_bench [MEGABYTES]   (default 1024)

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/download/http_fetcher.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

// Serves `size` bytes of a fixed pattern at any path, with Content-Length, one connection at a time.
class PatternServer {
public:
    // The block is filled once and sent again and again, so producing data costs almost nothing
    // during the timing. Each byte is the low 8 bits of i * 131: index 2 gives 262, stored as 6.
    explicit PatternServer(std::uint64_t size) : size_(size), block_(64 * 1024) {
        for (std::size_t i = 0; i < block_.size(); ++i) {
            block_[i] = static_cast<char>(i * 131);
        }
        // Close-on-exec keeps the spawned curl process from inheriting the listener.
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The port stays 0, so the kernel picks a free one at bind; getsockname then reads it back
        // for Url().
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 4) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            std::perror("listen");
            std::exit(1);
        }
        port_ = ntohs(address.sin_port);
        // Started last, because Serve uses the listener and the block at once.
        thread_ = std::thread([this] { Serve(); });
    }
    ~PatternServer() {
        // The order matters: the flag ends the loop, join waits for it, and only then is the
        // descriptor that Serve polls closed.
        stopping_.store(true);
        thread_.join();
        ::close(listener_);
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/bench.bin"; }

private:
    void Serve() {
        while (!stopping_.load()) {
            pollfd waiting{listener_, POLLIN, 0};
            // The 50 ms limit lets an idle loop look at the stop flag regularly; without it the
            // destructor could wait forever in join.
            if (::poll(&waiting, 1, 50) <= 0) {
                continue;
            }
            const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection >= 0) {
                Answer(connection);
                ::close(connection);
            }
        }
    }

    void Answer(int connection) {
        std::string head;
        char buffer[4096];
        // The search covers everything received so far, so a blank line split between two reads is
        // still found. The request itself is not examined, which is why any path works.
        while (head.find("\r\n\r\n") == std::string::npos) {
            const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
            if (got <= 0) {
                return;
            }
            head.append(buffer, static_cast<std::size_t>(got));
        }
        const std::string answer =
            "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(size_) + "\r\nConnection: close\r\n\r\n";
        if (!Send(connection, answer.data(), answer.size())) {
            return;
        }
        for (std::uint64_t sent = 0; sent < size_;) {
            // The last piece may be shorter: 100000 bytes go out as 65536 and then 34464.
            const std::size_t length =
                static_cast<std::size_t>(std::min<std::uint64_t>(block_.size(), size_ - sent));
            if (!Send(connection, block_.data(), length)) {
                return;
            }
            sent += length;
        }
    }

    static bool Send(int connection, const char* data, std::size_t length) {
        while (length > 0) {
            // MSG_NOSIGNAL turns a connection closed by the peer into an error return instead of a
            // SIGPIPE that would end the benchmark. send may take only part of the data, hence the
            // loop.
            const ssize_t sent = ::send(connection, data, length, MSG_NOSIGNAL);
            if (sent <= 0) {
                return false;
            }
            data += sent;
            length -= static_cast<std::size_t>(sent);
        }
        return true;
    }

    std::uint64_t size_;
    std::vector<char> block_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

double Seconds(std::chrono::steady_clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

// Runs the curl command (argv, no shell); true when it exits with 0.
bool RunCurl(const std::string& url, const fs::path& target) {
    // With -f an HTTP error gives a non-zero exit status, and --noproxy keeps proxy settings in
    // the environment from diverting the loopback transfer.
    std::vector<std::string> arguments = {"curl", "-s", "-f", "--noproxy", "*", "-o", target.string(), url};
    std::vector<char*> argv;
    // The pointers refer to the strings in `arguments`, so they are taken once that vector is
    // complete and it stays alive through the spawn.
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawnp(&child, "curl", nullptr, nullptr, argv.data(), environ) != 0) {
        return false;
    }
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    // The argument is counted in units of 1024 * 1024 bytes: 1024 gives 1073741824 bytes.
    const std::uint64_t megabytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024;
    const std::uint64_t size = megabytes * 1024 * 1024;
    std::string pattern = (fs::temp_directory_path() / "pw bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path folder = pattern;
    PatternServer server(size);

    FetchOptions options;
    // Matches the --noproxy option given to curl, so both sides connect directly.
    options.noProxy = "*";
    const auto ours_start = std::chrono::steady_clock::now();
    const FetchResult ours = FetchToFile(server.Url(), folder / "ours.bin", options);
    const double ours_seconds = Seconds(std::chrono::steady_clock::now() - ours_start);
    // Removed before the second download, so the two large files never take up disk space
    // together.
    fs::remove(folder / "ours.bin");

    const auto curl_start = std::chrono::steady_clock::now();
    const bool curl_ok = RunCurl(server.Url(), folder / "curl.bin");
    // This time includes starting the curl process and waiting for its exit, whereas the fetcher
    // runs inside this process.
    const double curl_seconds = Seconds(std::chrono::steady_clock::now() - curl_start);
    fs::remove_all(folder);

    if (!ours.ok() || !curl_ok) {
        std::fprintf(stderr, "download failed: fetcher %s, curl %s\n", ours.ok() ? "ok" : ours.error.c_str(),
                     curl_ok ? "ok" : "failed");
        return 1;
    }
    const double mb = static_cast<double>(size) / (1024.0 * 1024.0);
    std::printf("size            %.0f MB over loopback\n", mb);
    std::printf("fetcher         %.2f s  %.0f MB/s\n", ours_seconds, mb / ours_seconds);
    std::printf("curl command    %.2f s  %.0f MB/s\n", curl_seconds, mb / curl_seconds);
    // Below 1 the fetcher was faster: 2.0 s against 2.5 s prints 0.80.
    std::printf("ratio           %.2f (fetcher time / curl time)\n", ours_seconds / curl_seconds);
    return 0;
}
