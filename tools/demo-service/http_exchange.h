#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The HTTP/1.x side of the demo service: reading one request at a time from a connection and writing
// answers.

struct HttpRequest {
    std::string method;
    std::string target;                                        // as sent, with any query
    std::string version;                                       // "HTTP/1.1"
    std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
    std::string body;

    // The first header of that (lower-case) name, or null.
    const std::string* Header(std::string_view name) const;
    // HTTP/1.1 unless "Connection: close"; HTTP/1.0 only with "Connection: keep-alive".
    bool KeepAlive() const;
};

enum class ReadResult { kRequest, kClosed, kBadRequest, kTooLarge };

// Reads the next request from `fd`. `pending` carries bytes read past the previous request. Waits at
// most `timeout_ms` for each piece; a stall, EOF or an error before a whole request is kClosed.
ReadResult ReadHttpRequest(int fd, std::string& pending, HttpRequest& request, int timeout_ms);

// The status line and headers of an answer, with Content-Length and Connection.
std::string ResponseHead(int status, std::string_view content_type, size_t content_length, bool keep_alive,
                         const std::vector<std::pair<std::string, std::string>>& extra_headers = {});

// Writes all bytes (no SIGPIPE); false when the peer went away.
bool SendAll(int fd, std::string_view bytes);
