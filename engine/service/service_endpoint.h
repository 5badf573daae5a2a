#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Where the update web service is and how long a call may take.
//
// The built-in endpoint is "http://HOST:80/tavwebservice/tavwebservice.asmx" for the client and
// "http://HOST/tavwebservice/tavwebservice.asmx" for the agent. HOST is the REG_SZ value "Service Host"
// under the product key, kDefaultServiceHost when that value is absent or not a plain host name; the
// REG_DWORD "Service Port" (1-65535), when set, is the port of both. A process-wide override (the
// harness's --endpoint, the agent's test-mode URL) replaces the whole URL.

inline constexpr std::string_view kServicePath = "/tavwebservice/tavwebservice.asmx";
inline constexpr std::string_view kDefaultServiceHost = "tavwebservice.norvane.example";

// Values under the product key.
inline constexpr char kServiceHostValue[] = "Service Host";                       // REG_SZ
inline constexpr char kServicePortValue[] = "Service Port";                       // REG_DWORD
inline constexpr char kServiceConnectTimeoutValue[] = "Service Connect Timeout";  // REG_DWORD, seconds
inline constexpr char kServiceIoTimeoutValue[] = "Service IO Timeout";            // REG_DWORD, seconds
inline constexpr char kServiceCallTimeoutValue[] = "Service Call Timeout";        // REG_DWORD, seconds

// Endpoint texts longer than this are refused rather than cut (the client's buffer holds 259 bytes).
inline constexpr size_t kMaxEndpointLength = 259;

// Most entries one list of an answer may hold (catalog items, a GROUPCMD's lines, client updates): far
// above any real catalog (dozens of items), and low enough that a check stays below 1 GB.
inline constexpr size_t kMaxAnswerListEntries = 50000;

struct ServiceOptions {
    int connect_timeout_seconds = 30;
    int io_timeout_seconds = 120;    // longest stall of a send or a receive
    int call_timeout_seconds = 300;  // longest a whole call may take, however the bytes are paced
    uint64_t max_response_bytes = 64ull * 1024 * 1024;
    size_t max_list_entries = kMaxAnswerListEntries;
};

// Time-outs outside this range are ignored in the registry; 0 would mean "wait for ever".
inline constexpr uint32_t kMinTimeoutSeconds = 1;
inline constexpr uint32_t kMaxTimeoutSeconds = 3600;

struct ServiceSettings {
    std::string host = std::string(kDefaultServiceHost);
    std::optional<uint32_t> port;
    ServiceOptions options;
};

// The settings from the registry of the current machine root; defaults for what is absent or refused.
ServiceSettings ReadServiceSettings();

// The built-in endpoints for `settings`, or the override when one is set.
std::string ClientEndpoint(const ServiceSettings& settings);
std::string AgentEndpoint(const ServiceSettings& settings);

// Sets the process-wide endpoint override; false (and nothing changed) for a URL IsValidEndpoint refuses.
bool SetEndpointOverride(std::string_view url);
void ClearEndpointOverride();
std::optional<std::string> EndpointOverride();

// A host name, an IPv4 address or a bracketed IPv6 address; no port, user or path.
bool IsValidServiceHost(std::string_view host);

// "http://" (any letter case), a valid host, an optional port 1-65535, then nothing or a path starting
// with '/'; printable ASCII without blanks; at most kMaxEndpointLength bytes.
bool IsValidEndpoint(std::string_view url);
