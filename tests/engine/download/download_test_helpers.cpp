#include "download_test_helpers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

bool SameNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // tolower needs the value of an unsigned char; a negative char would be undefined
               // behaviour.
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// send may take only part of the data, so the pointer and the length advance until nothing is
// left.
bool SendAll(int connection, const char* data, std::size_t length) {
    while (length > 0) {
        // MSG_NOSIGNAL turns a closed peer into an error result; otherwise SIGPIPE would end the
        // test process.
        const ssize_t sent = ::send(connection, data, length, MSG_NOSIGNAL);
        if (sent <= 0) {
            return false;
        }
        data += sent;
        length -= static_cast<std::size_t>(sent);
    }
    return true;
}

// Reads up to the blank line; the request as lines, or nullopt when the peer went away.
std::optional<std::vector<std::string>> ReadRequestHead(int connection) {
    std::string head;
    char buffer[4096];
    // The head may arrive in several reads, so the whole text is searched each time, which also
    // finds an end mark split between two reads.
    while (head.find("\r\n\r\n") == std::string::npos) {
        const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
        if (got <= 0) {
            return std::nullopt;
        }
        head.append(buffer, static_cast<std::size_t>(got));
    }
    // Drops the blank line and whatever came after it; a request body is not kept.
    head.resize(head.find("\r\n\r\n"));
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= head.size()) {
        const auto end = head.find("\r\n", start);
        lines.push_back(head.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) {
            break;
        }
        start = end + 2;
    }
    return lines;
}

// Handles the open form of the header: for "bytes=100-" the text after the six-character prefix is
// "100-", and stoull stops at the dash and gives 100. An end position is ignored.
std::optional<std::uint64_t> RangeStart(const RecordedRequest& request) {
    const auto range = request.Header("Range");
    if (!range || range->rfind("bytes=", 0) != 0) {
        return std::nullopt;
    }
    return std::stoull(range->substr(6));
}

}  // namespace

std::optional<std::string> RecordedRequest::Header(const std::string& name) const {
    for (const std::string& line : headerLines) {
        const auto colon = line.find(':');
        if (colon != std::string::npos && SameNoCase(line.substr(0, colon), name)) {
            std::string value = line.substr(colon + 1);
            // A value made only of blanks becomes empty, because npos as the count erases
            // everything.
            value.erase(0, value.find_first_not_of(' '));
            return value;
        }
    }
    return std::nullopt;
}

TestHttpServer::TestHttpServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    // The port stays 0, so the system picks a free one and servers in parallel tests do not
    // collide; getsockname then tells which it was.
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 8) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("cannot listen on loopback");
    }
    port_ = ntohs(address.sin_port);
    // Started last, when the socket and the port are ready for the thread to use.
    thread_ = std::thread([this] { Serve(); });
}

TestHttpServer::~TestHttpServer() {
    // The order matters: the flag ends the loop, the join waits for the answer in progress, and
    // only then may the listener be closed, since the thread still polls it.
    stopping_.store(true);
    thread_.join();
    ::close(listener_);
}

std::string TestHttpServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void TestHttpServer::SetFile(const std::string& path, std::string body) {
    std::lock_guard lock(mutex_);
    files_[path] = std::move(body);
}

void TestHttpServer::SetFaults(const ServerFaults& faults) {
    std::lock_guard lock(mutex_);
    faults_ = faults;
}

void TestHttpServer::ReleaseStall() {
    release_.store(true);
}

// Returns a copy, so the caller can look at it while the server records further requests.
std::vector<RecordedRequest> TestHttpServer::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void TestHttpServer::Serve() {
    while (!stopping_.load()) {
        pollfd waiting{listener_, POLLIN, 0};
        // The 20 ms limit lets the loop notice the stop flag when nobody connects.
        if (::poll(&waiting, 1, 20) <= 0) {
            continue;
        }
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) {
            continue;
        }
        // Answers run on this same thread, so a stalled one keeps later connections waiting.
        Answer(connection);
        ::shutdown(connection, SHUT_RDWR);
        ::close(connection);
    }
}

void TestHttpServer::Answer(int connection) {
    const auto lines = ReadRequestHead(connection);
    if (!lines || lines->empty()) {
        return;
    }
    RecordedRequest request;
    request.requestLine = lines->front();
    request.headerLines.assign(lines->begin() + 1, lines->end());
    ServerFaults faults;
    std::optional<std::string> body;
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
        faults = faults_;
        std::istringstream words(request.requestLine);
        std::string method;
        std::string path;
        words >> method >> path;
        const auto file = files_.find(path);
        if (file != files_.end()) {
            body = file->second;
        }
    }

    std::ostringstream head;
    std::string payload;
    if (faults.redirectTo) {
        head << "HTTP/1.1 302 Found\r\nLocation: " << *faults.redirectTo << "\r\nContent-Length: 0\r\n";
    } else if (faults.status != 0 || !body) {
        const int status = faults.status != 0 ? faults.status : 404;
        payload = "no such file";
        head << "HTTP/1.1 " << status << " Refused\r\nContent-Length: " << payload.size() << "\r\n";
    } else {
        const auto start = RangeStart(request);
        if (faults.honourRange && start && *start < body->size()) {
            const std::uint64_t claimed = faults.contentRangeStart.value_or(*start);
            payload = body->substr(*start);
            head << "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " << claimed << "-"
                 << body->size() - 1 << "/" << faults.contentRangeTotal.value_or(body->size()) << "\r\n";
        } else {
            payload = *body;
            head << "HTTP/1.1 200 OK\r\n";
        }
        if (!faults.omitContentLength) {
            head << "Content-Length: " << faults.announcedLength.value_or(payload.size()) << "\r\n";
        }
    }
    head << "Connection: close\r\n\r\n";
    const std::string head_text = head.str();
    if (!SendAll(connection, head_text.data(), head_text.size())) {
        return;
    }
    std::size_t limit = payload.size();
    if (faults.shortBodyAt) {
        limit = std::min(limit, *faults.shortBodyAt);
    }
    if (faults.stallAt) {
        limit = std::min(limit, *faults.stallAt);
    }
    if (faults.bytePause) {
        for (std::size_t sent = 0; sent < limit && !stopping_.load(); ++sent) {
            if (!SendAll(connection, payload.data() + sent, 1)) {
                return;
            }
            std::this_thread::sleep_for(*faults.bytePause);
        }
        return;
    }
    if (!SendAll(connection, payload.data(), limit)) {
        return;
    }
    if (faults.stallAt && limit < payload.size()) {
        stalled_.store(true);
        // Wait for release, the end of the server or the peer's going away.
        while (!release_.load() && !stopping_.load()) {
            pollfd peer{connection, POLLIN, 0};
            if (::poll(&peer, 1, 20) > 0) {
                char byte;
                if (::recv(connection, &byte, 1, MSG_DONTWAIT) <= 0) {
                    stalled_.store(false);
                    return;
                }
            }
        }
        stalled_.store(false);
        if (release_.load()) {
            SendAll(connection, payload.data() + limit, payload.size() - limit);
        }
    }
}

FetchOptions LoopbackFetchOptions() {
    FetchOptions options;
    options.noProxy = "*";
    options.connectTimeout = std::chrono::milliseconds(5000);
    options.lowSpeedTime = std::chrono::seconds(5);
    return options;
}

// Builds a zip archive in memory without compression: a local header and the data for each file,
// then the central directory, then the end record. Names and data go in unchanged, and an empty
// list gives just the end record.
std::string StoredZip(const std::vector<std::pair<std::string, std::string>>& files) {
    std::string archive;
    std::string directory;
    // Zip fields are little-endian, so the low byte goes first: 0x04034b50 is written as 50 4b 03
    // 04.
    const auto put16 = [](std::string& out, unsigned value) {
        out += static_cast<char>(value & 0xff);
        out += static_cast<char>((value >> 8) & 0xff);
    };
    const auto put32 = [&put16](std::string& out, unsigned long value) {
        put16(out, value & 0xffff);
        put16(out, (value >> 16) & 0xffff);
    };
    for (const auto& [name, data] : files) {
        const unsigned long crc =
            crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
        // Taken before the local header is written, because the directory entry must point to the
        // header's first byte.
        const unsigned long offset = archive.size();
        put32(archive, 0x04034b50);
        put16(archive, 20);
        put16(archive, 0);
        put16(archive, 0);  // stored
        put16(archive, 0);
        put16(archive, 0x21);  // 1980-01-01
        put32(archive, crc);
        // Compressed and uncompressed size are equal, as the data is only stored.
        put32(archive, data.size());
        put32(archive, data.size());
        put16(archive, name.size());
        put16(archive, 0);
        archive += name;
        archive += data;

        put32(directory, 0x02014b50);
        put16(directory, 20);
        put16(directory, 20);
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0x21);
        put32(directory, crc);
        put32(directory, data.size());
        put32(directory, data.size());
        put16(directory, name.size());
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put32(directory, 0);
        put32(directory, offset);
        directory += name;
    }
    // Must be read before the directory is appended, or the end record would point behind it.
    const unsigned long directory_offset = archive.size();
    archive += directory;
    put32(archive, 0x06054b50);
    put16(archive, 0);
    put16(archive, 0);
    // The count appears twice, once for this disk and once for the whole archive, which are the
    // same here.
    put16(archive, files.size());
    put16(archive, files.size());
    put32(archive, directory.size());
    put32(archive, directory_offset);
    put16(archive, 0);
    return archive;
}

// The same size gives the same bytes each time. The i / 251 term breaks the period of 256: byte 0
// is 0 but byte 256 is 1, so data resumed at a wrong offset does not match by chance.
std::string PatternBytes(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * 131 + i / 251) & 0xff);
    }
    return bytes;
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Replaces any earlier content. The stream is flushed and closed on return, so the file can be
// read straight afterwards.
void WriteWholeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}
