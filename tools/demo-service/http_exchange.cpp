/*
 * Reads HTTP/1.0 and 1.1 requests from a socket and builds and sends the answers' bytes.
 * ReadHttpRequest collects bytes in the caller's `pending` until the blank line, has ParseHead
 * split the head, waits for the body that Content-Length announces, then removes exactly that
 * request so the buffer begins with the next. The caller must therefore pass the same `pending`
 * for the life of a connection. Header names are stored in lower case and compared exactly, so
 * Header must be asked in lower case.
 */
#include "http_exchange.h"

#include <poll.h>
#include <sys/socket.h>

#include <charconv>

namespace {

constexpr size_t kMaxHeadBytes = 16 * 1024;
constexpr size_t kMaxBodyBytes = 4 * 1024 * 1024;

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

// Reads more bytes into `pending`; false at EOF, on an error or after the time-out.
bool ReadMore(int fd, std::string& pending, int timeout_ms) {
    pollfd p{fd, POLLIN, 0};
    // poll gives 0 on a time-out and -1 on an error. The time-out covers this one wait and starts
    // anew with each call.
    if (poll(&p, 1, timeout_ms) <= 0) {
        return false;
    }
    char buffer[16 * 1024];
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) {
        return false;
    }
    pending.append(buffer, static_cast<size_t>(n));
    return true;
}

bool ParseHead(std::string_view head, HttpRequest& request) {
    size_t line_end = head.find("\r\n");
    std::string_view line = head.substr(0, line_end);
    size_t first = line.find(' ');
    // A missing first space passes npos on, so the next test catches both cases. Exactly two
    // spaces are allowed, as in "GET /packages/a.zip HTTP/1.1".
    size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
    if (second == std::string_view::npos || line.find(' ', second + 1) != std::string_view::npos) {
        return false;
    }
    request.method = std::string(line.substr(0, first));
    request.target = std::string(line.substr(first + 1, second - first - 1));
    request.version = std::string(line.substr(second + 1));
    if (request.method.empty() || request.target.empty() ||
        (request.version != "HTTP/1.1" && request.version != "HTTP/1.0")) {
        return false;
    }
    // line_end is the end of the line just handled; a head with nothing but the request line skips
    // the loop.
    while (line_end != std::string_view::npos) {
        size_t start = line_end + 2;
        line_end = head.find("\r\n", start);
        std::string_view header =
            head.substr(start, line_end == std::string_view::npos ? head.npos : line_end - start);
        if (header.empty()) {
            continue;
        }
        size_t colon = header.find(':');
        if (colon == std::string_view::npos || colon == 0) {
            return false;
        }
        // Repeated headers are all kept in order, and Header returns the first.
        request.headers.emplace_back(Lower(header.substr(0, colon)),
                                     std::string(Trim(header.substr(colon + 1))));
    }
    return true;
}

}  // namespace

const std::string* HttpRequest::Header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (key == name) {
            return &value;
        }
    }
    return nullptr;
}

bool HttpRequest::KeepAlive() const {
    const std::string* connection = Header("connection");
    std::string value = connection != nullptr ? Lower(*connection) : std::string();
    // HTTP/1.1 keeps the connection unless told to close, HTTP/1.0 closes unless told to keep it.
    // Searching within the value also covers lists such as "keep-alive, Upgrade".
    if (version == "HTTP/1.1") {
        return value.find("close") == std::string::npos;
    }
    return value.find("keep-alive") != std::string::npos;
}

ReadResult ReadHttpRequest(int fd, std::string& pending, HttpRequest& request, int timeout_ms) {
    // The caller reuses the object, so headers and body of the previous request must go first.
    request = HttpRequest();
    size_t head_end;
    // Looks before reading, because an earlier read may already have brought in this whole
    // request; waiting for more could then time out for nothing.
    while ((head_end = pending.find("\r\n\r\n")) == std::string::npos) {
        if (pending.size() > kMaxHeadBytes) {
            return ReadResult::kTooLarge;
        }
        if (!ReadMore(fd, pending, timeout_ms)) {
            return ReadResult::kClosed;
        }
    }
    // One read can both pass the limit and bring the blank line, which ends the loop before its
    // own size check.
    if (head_end > kMaxHeadBytes) {
        return ReadResult::kTooLarge;
    }
    if (!ParseHead(std::string_view(pending).substr(0, head_end), request)) {
        return ReadResult::kBadRequest;
    }
    // Only bodies measured by Content-Length are read; with a transfer coding the end of the
    // request could not be found here.
    if (request.Header("transfer-encoding") != nullptr) {
        return ReadResult::kBadRequest;
    }
    size_t length = 0;
    if (const std::string* text = request.Header("content-length")) {
        auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), length);
        if (error != std::errc() || end != text->data() + text->size()) {
            return ReadResult::kBadRequest;
        }
        // Checked before any of the body is awaited, which also keeps the sum of body_start and
        // length from overflowing.
        if (length > kMaxBodyBytes) {
            return ReadResult::kTooLarge;
        }
    }
    // Four is the length of the blank-line mark "\r\n\r\n".
    size_t body_start = head_end + 4;
    while (pending.size() < body_start + length) {
        if (!ReadMore(fd, pending, timeout_ms)) {
            return ReadResult::kClosed;
        }
    }
    request.body = pending.substr(body_start, length);
    pending.erase(0, body_start + length);
    return ReadResult::kRequest;
}

std::string ResponseHead(int status, std::string_view content_type, size_t content_length, bool keep_alive,
                         const std::vector<std::pair<std::string, std::string>>& extra_headers) {
    // Stays "OK" for 200 and for any status without a case below.
    const char* reason = "OK";
    switch (status) {
        case 206:
            reason = "Partial Content";
            break;
        case 400:
            reason = "Bad Request";
            break;
        case 404:
            reason = "Not Found";
            break;
        case 405:
            reason = "Method Not Allowed";
            break;
        case 413:
            reason = "Payload Too Large";
            break;
        case 416:
            reason = "Range Not Satisfiable";
            break;
        case 500:
            reason = "Internal Server Error";
            break;
        default:
            break;
    }
    std::string head = "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n";
    head += "Server: patchwell-demo-service\r\n";
    // An empty type leaves the header out, as in the 416 answer, which has no body.
    if (!content_type.empty()) {
        head += "Content-Type: " + std::string(content_type) + "\r\n";
    }
    head += "Content-Length: " + std::to_string(content_length) + "\r\n";
    for (const auto& [name, value] : extra_headers) {
        head += name + ": " + value + "\r\n";
    }
    head += keep_alive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
    head += "\r\n";
    return head;
}

// send may take only part of the bytes, so the rest is offered again until nothing is left.
// MSG_NOSIGNAL turns a connection closed by the peer into an error return; otherwise SIGPIPE would
// by default end the whole process.
bool SendAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}
