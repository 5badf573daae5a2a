#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/download/http_fetcher.h"
#include "platform/disk_space.h"

// How the loopback server misbehaves.
struct ServerFaults {
    bool honourRange = true;
    int status = 0;  // not 0: every answer has this status and a short body
    bool omitContentLength = false;
    std::optional<std::size_t> shortBodyAt;  // sends this many body bytes, then closes
    std::optional<std::size_t> stallAt;      // sends this many body bytes, then waits for ReleaseStall()
    std::optional<std::uint64_t> contentRangeStart;      // claimed start of a 206
    std::optional<std::uint64_t> contentRangeTotal;      // claimed full length of a 206
    std::optional<std::uint64_t> announcedLength;        // claimed Content-Length of a 200
    std::optional<std::string> redirectTo;               // answers 302 with this Location
    std::optional<std::chrono::milliseconds> bytePause;  // sends the body one byte at a time
};

struct RecordedRequest {
    std::string requestLine;
    std::vector<std::string> headerLines;  // as they arrived, without CR LF
    // The value of the first header of that name (case ignored), or nullopt.
    std::optional<std::string> Header(const std::string& name) const;
};

// An HTTP/1.1 server on 127.0.0.1 that serves its files, one connection at a time.
class TestHttpServer {
public:
    TestHttpServer();
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;
    ~TestHttpServer();

    std::string Url(const std::string& path) const;
    void SetFile(const std::string& path, std::string body);
    void SetFaults(const ServerFaults& faults);
    void ReleaseStall();
    std::vector<RecordedRequest> Requests() const;
    // True once a connection is waiting in a stall.
    bool Stalled() const { return stalled_.load(); }

private:
    void Serve();
    void Answer(int connection);

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> release_{false};
    std::atomic<bool> stalled_{false};
    mutable std::mutex mutex_;
    std::map<std::string, std::string> files_;
    ServerFaults faults_;
    std::vector<RecordedRequest> requests_;
    std::thread thread_;
};

// Fetch settings for loopback tests: no proxy, short time-outs.
FetchOptions LoopbackFetchOptions();

// A ZIP archive with the files stored as they are.
std::string StoredZip(const std::vector<std::pair<std::string, std::string>>& files);

// `size` bytes of a pattern that shows misplaced offsets.
std::string PatternBytes(std::size_t size);

std::string ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, const std::string& bytes);

// Free space that tests choose; nullopt is a failing query.
class FixedDiskSpace final : public platform::DiskSpace {
public:
    explicit FixedDiskSpace(std::optional<std::uint64_t> bytes) : bytes_(bytes) {}
    std::optional<std::uint64_t> AvailableBytes(const std::filesystem::path&) const override {
        return bytes_;
    }

private:
    std::optional<std::uint64_t> bytes_;
};
