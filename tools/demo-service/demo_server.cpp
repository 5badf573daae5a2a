/*
 * Turns accepted sockets into HTTP conversations, one thread per connection. Start registers the
 * socket and launches ServeConnection, which reads requests one at a time and hands each to
 * Answer; that picks a SOAP call, a package download or an error text. A false from an answering
 * method travels back up and ends the loop. connections_ is guarded by mutex_, while stopping_ and
 * done are atomics that are read without relying on it. A connection thread does not close its own
 * descriptor: Start and StopAll do that after joining it.
 */
#include "demo_server.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <optional>
#include <vector>

#include "engine/service/service_endpoint.h"

namespace {

constexpr int kIdleTimeoutMs = 30000;
constexpr size_t kSendPiece = 64 * 1024;

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) {
                   return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
               };
               return lower(x) == lower(y);
           });
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Decodes "a%20b" to "a b": the digits 2 and 0 give 32, and i moves past both. A '%' without two
// hex digits after it spoils the whole name, which AnswerPackage turns into a 404. A '+' stays a
// plus.
std::optional<std::string> PercentDecode(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size()) {
            return std::nullopt;
        }
        int high = HexValue(text[i + 1]);
        int low = HexValue(text[i + 2]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

// The whole text has to be digits: for an unsigned type from_chars takes no sign or space and
// reports overflow as an error, and the end test refuses a tail as in "12x".
bool ParseNumber(std::string_view text, uint64_t& out) {
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

// One byte range of a "Range: bytes=..." header for a file of `size` bytes.
struct ByteRange {
    // first and last are both inclusive and count only for kPart.
    enum Kind { kWhole, kPart, kUnsatisfiable } kind = kWhole;
    uint64_t first = 0;
    uint64_t last = 0;
};

// Several ranges and texts that are not a byte range leave the answer whole, as HTTP allows.
ByteRange ParseRange(const std::string* header, uint64_t size) {
    ByteRange range;
    constexpr std::string_view kUnit = "bytes=";
    if (header == nullptr || header->compare(0, kUnit.size(), kUnit) != 0 ||
        header->find(',') != std::string::npos) {
        return range;
    }
    std::string_view spec = std::string_view(*header).substr(kUnit.size());
    size_t dash = spec.find('-');
    if (dash == std::string_view::npos) {
        return range;
    }
    uint64_t first = 0;
    uint64_t last = 0;
    // A suffix range asks for the last bytes: for size 1000, "-200" gives 800 to 999 and "-5000"
    // gives 0 to 999. Size 0 has to be ruled out first, or size - 1 would wrap around.
    if (dash == 0) {
        uint64_t suffix = 0;
        if (!ParseNumber(spec.substr(1), suffix)) {
            return range;
        }
        if (suffix == 0 || size == 0) {
            range.kind = ByteRange::kUnsatisfiable;
            return range;
        }
        first = suffix >= size ? 0 : size - suffix;
        last = size - 1;
    } else {
        // For size 1000, "900-1500" is cut to 900-999, "900-" runs to the end, "1000-" is
        // unsatisfiable and "5-2" is ignored. With size 0 the test of first returns before the
        // last subtraction.
        if (!ParseNumber(spec.substr(0, dash), first)) {
            return range;
        }
        std::string_view end = spec.substr(dash + 1);
        if (end.empty()) {
            last = size == 0 ? 0 : size - 1;
        } else if (!ParseNumber(end, last) || last < first) {
            return range;
        }
        if (first >= size) {
            range.kind = ByteRange::kUnsatisfiable;
            return range;
        }
        last = std::min(last, size - 1);
    }
    range.kind = ByteRange::kPart;
    range.first = first;
    range.last = last;
    return range;
}

// Turns the text of each integer result into one that is not a number.
void CorruptIntegerResults(std::string& xml) {
    for (std::string_view tag : {"LogInstallationResultResult>", "GetChkContentCatalogResult>"}) {
        for (size_t at = xml.find(tag); at != std::string::npos; at = xml.find(tag, at + tag.size())) {
            size_t start = at + tag.size();
            // The tag is searched without its '<', so an end tag can match too, and the '/' before
            // it tells it apart. A result text of 7 becomes 12x.
            if (at == 0 || xml[at - 1] == '/') {
                continue;  // an end tag
            }
            size_t end = xml.find('<', start);
            if (end != std::string::npos) {
                xml.replace(start, end - start, "12x");
            }
        }
    }
}

}  // namespace

// Options and packages are kept by reference and must outlive the server. data_ points into this
// object and is shared by the connection threads.
DemoServer::DemoServer(const DemoOptions& options, const PackageStore& packages, std::string base_url)
    : options_(options), packages_(packages) {
    data_.options = &options_;
    data_.packages = &packages_;
    data_.base_url = std::move(base_url);
    data_.report_mutex = &report_mutex_;
}

DemoServer::~DemoServer() {
    StopAll();
}

void DemoServer::Start(int fd) {
    timeval send_timeout{30, 0};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &send_timeout, sizeof send_timeout);
    // An answer goes out as head and body in two writes; without this the body of every answer after
    // the first on a kept-alive connection waits for the client's delayed ACK.
    const int no_delay = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &no_delay, sizeof no_delay);
    // Held until the thread handle is stored, so StopAll cannot meet a half-filled entry. A list
    // keeps its elements in place while others come and go, which the reference given to the
    // thread depends on.
    std::lock_guard lock(mutex_);
    ReapFinished();
    Connection& connection = connections_.emplace_back();
    connection.fd = fd;
    connection.thread = std::thread([this, &connection] { ServeConnection(connection); });
}

void DemoServer::StopAll() {
    // Set before the shutdowns, so a thread woken from a read finds it and leaves its loop. All
    // sockets are shut down before the first join, or idle threads could hold it up for their read
    // timeout. The threads do not take mutex_, so joining under it cannot deadlock.
    stopping_ = true;
    std::lock_guard lock(mutex_);
    for (Connection& connection : connections_) {
        shutdown(connection.fd, SHUT_RDWR);
    }
    for (Connection& connection : connections_) {
        connection.thread.join();
        close(connection.fd);
    }
    connections_.clear();
}

void DemoServer::ReapFinished() {
    for (auto it = connections_.begin(); it != connections_.end();) {
        // Setting done is the thread's last step, so the join is short. Closing after it keeps the
        // descriptor's number from going to a new socket while the thread still uses it.
        if (it->done) {
            it->thread.join();
            close(it->fd);
            it = connections_.erase(it);
        } else {
            ++it;
        }
    }
}

void DemoServer::ServeConnection(Connection& connection) {
    // Lives across requests: bytes of the next request that arrived with the previous one wait
    // here.
    std::string pending;
    HttpRequest request;
    while (!stopping_) {
        ReadResult result = ReadHttpRequest(connection.fd, pending, request, kIdleTimeoutMs);
        // After a malformed or oversized request the start of the next one is unknown, so the
        // error text is sent and the loop ends.
        if (result == ReadResult::kBadRequest) {
            AnswerText(connection.fd, 400, "bad request\n", false);
        } else if (result == ReadResult::kTooLarge) {
            AnswerText(connection.fd, 413, "request too large\n", false);
        }
        if (result != ReadResult::kRequest || !Answer(connection.fd, request)) {
            break;
        }
    }
    // Lets the client see the end now, although close waits for a later Start or StopAll.
    shutdown(connection.fd, SHUT_RDWR);
    connection.done = true;
}

void DemoServer::Delay() {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(options_.delay_ms);
    // Sleeping in short steps lets StopAll cut a long delay_ms short.
    while (!stopping_ && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool DemoServer::Answer(int fd, const HttpRequest& request) {
    Delay();
    std::string_view path = request.target;
    // The query is cut before decoding, so "a%3Fb?x=1" still names "a?b". Without a '?' find gives
    // npos and the path stays whole.
    path = path.substr(0, path.find('?'));
    constexpr std::string_view kPackages = "/packages/";
    if (path.substr(0, kPackages.size()) == kPackages) {
        if (request.method != "GET" && request.method != "HEAD") {
            return AnswerText(fd, 405, "GET or HEAD\n", request.KeepAlive());
        }
        return AnswerPackage(fd, request, path.substr(kPackages.size()));
    }
    if (EqualsIgnoringCase(path, kServicePath)) {
        if (request.method != "POST") {
            return AnswerText(fd, 405, "POST\n", request.KeepAlive());
        }
        return AnswerSoap(fd, request);
    }
    return AnswerText(fd, 404, "not found\n", request.KeepAlive());
}

bool DemoServer::AnswerSoap(int fd, const HttpRequest& request) {
    bool keep_alive = request.KeepAlive();
    // Answered before ServeSoapRequest, so the call is not run at all.
    if (options_.http_500) {
        constexpr std::string_view kPage = "<html><body><h1>500 Internal Server Error</h1></body></html>\n";
        return SendWhole(fd, ResponseHead(500, "text/html", kPage.size(), keep_alive), kPage, keep_alive);
    }
    SoapAnswer answer = ServeSoapRequest(data_, request.body);
    // Done before the head is built, because the new text also changes Content-Length.
    if (options_.bad_integer) {
        CorruptIntegerResults(answer.xml);
    }
    std::string head =
        ResponseHead(answer.fault ? 500 : 200, "text/xml; charset=utf-8", answer.xml.size(), keep_alive);
    return SendWhole(fd, head, answer.xml, keep_alive);
}

bool DemoServer::AnswerPackage(int fd, const HttpRequest& request, std::string_view encoded_name) {
    bool keep_alive = request.KeepAlive();
    auto name = PercentDecode(encoded_name);
    auto package = name ? packages_.Open(*name) : std::nullopt;
    if (!package) {
        return AnswerText(fd, 404, "no such package\n", keep_alive);
    }
    ByteRange range;
    if (!options_.ignore_range) {
        range = ParseRange(request.Header("range"), package->size);
    }
    std::vector<std::pair<std::string, std::string>> headers = {{"Accept-Ranges", "bytes"}};
    if (range.kind == ByteRange::kUnsatisfiable) {
        headers.emplace_back("Content-Range", "bytes */" + std::to_string(package->size));
        return SendWhole(fd, ResponseHead(416, "", 0, keep_alive, headers), {}, keep_alive);
    }
    int status = 200;
    uint64_t first = 0;
    uint64_t length = package->size;
    if (range.kind == ByteRange::kPart) {
        status = 206;
        first = range.first;
        length = range.last - range.first + 1;
        headers.emplace_back("Content-Range", "bytes " + std::to_string(range.first) + "-" +
                                                  std::to_string(range.last) + "/" +
                                                  std::to_string(package->size));
    }
    if (!SendAll(fd, ResponseHead(status, "application/octet-stream", length, keep_alive, headers))) {
        return false;
    }
    if (request.method == "HEAD") {
        return keep_alive;
    }
    // Only the bytes sent are halved; the head has already promised the full length, so the client
    // can notice the loss.
    uint64_t to_send = options_.drop_mid_body ? length / 2 : length;
    for (uint64_t sent = 0; sent < to_send && !stopping_;) {
        // 150000 bytes go out as 65536, 65536 and 18928, and stopping_ is looked at between
        // pieces.
        size_t piece = static_cast<size_t>(std::min<uint64_t>(kSendPiece, to_send - sent));
        std::string bytes = package->Read(first + sent, piece);
        // Content-Length is already out, so a short read can only end the connection.
        if (bytes.size() != piece || !SendAll(fd, bytes)) {
            return false;
        }
        sent += piece;
    }
    return keep_alive && !options_.drop_mid_body;
}

bool DemoServer::AnswerText(int fd, int status, std::string_view text, bool keep_alive) {
    return SendWhole(fd, ResponseHead(status, "text/plain; charset=utf-8", text.size(), keep_alive), text,
                     keep_alive);
}

bool DemoServer::SendWhole(int fd, const std::string& head, std::string_view body, bool keep_alive) {
    if (options_.drop_mid_body && !body.empty()) {
        SendAll(fd, head);
        SendAll(fd, body.substr(0, body.size() / 2));
        return false;
    }
    return SendAll(fd, head) && SendAll(fd, body) && keep_alive;
}
