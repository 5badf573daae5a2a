#include "engine/service/service_endpoint.h"

#include <mutex>

#include "engine/common/debug_log.h"
#include "engine/common/text_conversion.h"
#include "engine/settings/registry.h"

namespace {

// Longest "Service Host" text read from the registry, in UTF-16 units with the terminator.
constexpr size_t kHostCapacityUnits = 256;

struct OverrideState {
    std::mutex mutex;
    std::optional<std::string> url;
};

// The function-local static is built on first use, so it is ready even for a call made during
// another file's static initialisation.
OverrideState& Override() {
    static OverrideState state;
    return state;
}

bool IsAsciiAlnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool IsValidHostName(std::string_view host) {
    if (host.empty() || host.size() > 253) {
        return false;
    }
    size_t label = 0;
    // The loop runs one step past the end so that the last label is checked like the others: for
    // "a.bc" the checks fall at i = 1 and i = 4. A trailing dot leaves an empty label there and is
    // refused. Testing label == 0 first also keeps host[i - 1] from being read at i = 0.
    for (size_t i = 0; i <= host.size(); ++i) {
        if (i == host.size() || host[i] == '.') {
            // Empty labels, and labels that begin or end with '-', are not host names.
            if (label == 0 || label > 63 || host[i - 1] == '-' || host[i - label] == '-') {
                return false;
            }
            label = 0;
        } else if (IsAsciiAlnum(host[i]) || host[i] == '-') {
            ++label;
        } else {
            return false;
        }
    }
    return true;
}

// A check of characters, not a parse of the address: inside the brackets there must be a colon,
// and otherwise only hex digits and dots. The shortest text let through is as long as "[::]"; a
// zone such as "%eth0" is refused.
bool IsValidBracketedIpv6(std::string_view host) {
    if (host.size() < 4 || host.front() != '[' || host.back() != ']') {
        return false;
    }
    std::string_view inner = host.substr(1, host.size() - 2);
    bool colon = false;
    for (char c : inner) {
        if (c == ':') {
            colon = true;
        } else if (!IsHexDigit(c) && c != '.') {
            return false;
        }
    }
    return colon;
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
        char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] - 'A' + 'a') : b[i];
        if (x != y) {
            return false;
        }
    }
    return true;
}

// Leaves `seconds` as it was when the value is absent, unreadable or out of range. The range is
// tested on the unsigned value, so the cast to int cannot overflow.
void ReadTimeout(CRegistry& registry, const char* name, int& seconds) {
    uint32_t value = 0;
    if (!registry.ReadDword(name, value)) {
        return;
    }
    if (value < kMinTimeoutSeconds || value > kMaxTimeoutSeconds) {
        DebugLog("[ServiceSettings] %s ignored: %u", name, value);
        return;
    }
    seconds = static_cast<int>(value);
}

std::string BuiltInEndpoint(const ServiceSettings& settings, bool with_port) {
    // Taken as one copy under the lock, so a change by another thread cannot fall between the test
    // and the use.
    if (auto url = EndpointOverride()) {
        return *url;
    }
    std::string url = "http://" + settings.host;
    if (settings.port) {
        url += ":" + std::to_string(*settings.port);
    } else if (with_port) {
        url += ":80";
    }
    url += kServicePath;
    return url;
}

}  // namespace

ServiceSettings ReadServiceSettings() {
    ServiceSettings settings;
    CRegistry registry;
    if (!registry.Open(kProductKeyPath)) {
        return settings;
    }
    std::u16string host;
    if (registry.ReadString(kServiceHostValue, host, kHostCapacityUnits)) {
        std::string text = WideToAnsi(host);
        if (IsValidServiceHost(text)) {
            settings.host = text;
        } else {
            DebugLog("[ServiceSettings] %s refused: %s", kServiceHostValue, text.c_str());
        }
    }
    uint32_t port = 0;
    if (registry.ReadDword(kServicePortValue, port)) {
        if (port >= 1 && port <= 65535) {
            settings.port = port;
        } else {
            DebugLog("[ServiceSettings] %s ignored: %u", kServicePortValue, port);
        }
    }
    ReadTimeout(registry, kServiceConnectTimeoutValue, settings.options.connect_timeout_seconds);
    ReadTimeout(registry, kServiceIoTimeoutValue, settings.options.io_timeout_seconds);
    ReadTimeout(registry, kServiceCallTimeoutValue, settings.options.call_timeout_seconds);
    return settings;
}

std::string ClientEndpoint(const ServiceSettings& settings) {
    return BuiltInEndpoint(settings, true);
}

std::string AgentEndpoint(const ServiceSettings& settings) {
    return BuiltInEndpoint(settings, false);
}

bool SetEndpointOverride(std::string_view url) {
    if (!IsValidEndpoint(url)) {
        return false;
    }
    OverrideState& state = Override();
    std::lock_guard lock(state.mutex);
    state.url = std::string(url);
    return true;
}

void ClearEndpointOverride() {
    OverrideState& state = Override();
    std::lock_guard lock(state.mutex);
    state.url.reset();
}

// Returns a copy: a reference would be read after the lock is released.
std::optional<std::string> EndpointOverride() {
    OverrideState& state = Override();
    std::lock_guard lock(state.mutex);
    return state.url;
}

bool IsValidServiceHost(std::string_view host) {
    return IsValidHostName(host) || IsValidBracketedIpv6(host);
}

bool IsValidEndpoint(std::string_view url) {
    constexpr std::string_view kScheme = "http://";
    if (url.size() > kMaxEndpointLength || url.size() <= kScheme.size() ||
        !EqualsIgnoringAsciiCase(url.substr(0, kScheme.size()), kScheme)) {
        return false;
    }
    for (char c : url) {
        // Where char is signed, bytes from 0x80 up are negative and fail the first test; where it
        // is unsigned, the second test catches them.
        if (c <= ' ' || c >= 0x7f) {
            return false;
        }
    }
    std::string_view rest = url.substr(kScheme.size());
    // Without a '/' the whole rest is the authority. A '?' or '@' before the first '/' ends up in
    // the host or the port, whose checks refuse it.
    std::string_view authority = rest.substr(0, rest.find('/'));
    std::string_view host = authority;
    std::string_view port;
    size_t colon = authority.rfind(':');
    // The last colon starts a port unless a ']' follows it: in "[::1]" it belongs to the address,
    // in "[::1]:8080" it precedes the port.
    if (colon != std::string_view::npos && authority.find(']', colon) == std::string_view::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
        // At most five digits keep `value` at 99999 or less, so the sum cannot overflow before the
        // range test.
        if (port.empty() || port.size() > 5) {
            return false;
        }
        unsigned value = 0;
        for (char c : port) {
            if (c < '0' || c > '9') {
                return false;
            }
            value = value * 10 + static_cast<unsigned>(c - '0');
        }
        if (value == 0 || value > 65535) {
            return false;
        }
    }
    return IsValidServiceHost(host);
}
