#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

// One resumable HTTP download into a file, shared by every download of the system.
//
// A file that does not exist is fetched from 0. A file that exists is first compared with the
// server's Content-Length: the same length is complete and fetched no further; a shorter file is
// continued with "Range:bytes=<size>-" and a 206 whose Content-Range starts at that size, or started
// again from 0 when the server answers 200. Only http and https are followed, also on redirects.

struct FetchOptions {
    std::string userAgent = "TAVBackGround";
    std::chrono::milliseconds connectTimeout{30000};
    // The transfer ends when fewer than lowSpeedLimit bytes a second arrive for lowSpeedTime: a peer that
    // trickles its bytes cannot keep a download alive.
    std::chrono::seconds lowSpeedTime{60};
    long lowSpeedLimit = 1024;
    // Most bytes read and written at once.
    std::size_t blockSize = 64 * 1024;
    // Asked between blocks (and while waiting for data); true stops the download, the partial file stays.
    std::function<bool()> stop;
    // Told the file's size and the full length after each block written.
    std::function<void(std::uint64_t written, std::uint64_t total)> progress;
    // Hosts that bypass the proxy; unset, the usual environment variables decide (http_proxy,
    // https_proxy, no_proxy).
    std::optional<std::string> noProxy;
};

enum class FetchStatus {
    kComplete,         // the file now has the announced length
    kAlreadyComplete,  // the file had the announced length; nothing was fetched
    kStopped,          // the stop predicate ended it; the partial file stays
    kBadUrl,           // not an http or https URL
    kSessionFailed,    // the transfer could not be set up
    kConnectFailed,    // no answer (refused, timed out, bad redirect)
    kBadStatus,        // a status other than 200, or a 206 at the wrong offset
    kNoLength,         // no Content-Length
    kFileError,        // the file could not be created, measured, positioned or written
    kTransferFailed,   // the connection broke or stalled before the announced length
};

struct FetchResult {
    FetchStatus status = FetchStatus::kSessionFailed;
    std::uint64_t size = 0;  // the file's size afterwards
    long httpStatus = 0;     // of the last answer, 0 when there was none
    std::string error;       // what went wrong, for log lines
    bool ok() const { return status == FetchStatus::kComplete || status == FetchStatus::kAlreadyComplete; }
};

// True for an http:// or https:// URL (letter case ignored in the scheme).
bool IsFetchableUrl(const std::string& url);

// The server a URL names, as "host:port" in lower case with the scheme's port when none is given;
// nullopt when the URL does not parse.
std::optional<std::string> UrlServer(const std::string& url);

// Downloads `url` into `target` as described above.
FetchResult FetchToFile(const std::string& url, const std::filesystem::path& target,
                        const FetchOptions& options);
