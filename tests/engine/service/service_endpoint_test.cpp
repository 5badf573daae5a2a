// Where the service is: the built-in endpoints, the registry settings and the override.

#include "engine/service/service_endpoint.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/service/web_service_client.h"
#include "engine/settings/registry.h"
#include "platform/machine_root.h"
#include "platform/registry_store.h"
#include "service_test_helpers.h"

namespace {

using service_test::TempDir;

// A host is accepted as bare dotted labels or as an IPv6 literal in brackets. Ports, paths, user
// names, spaces and non-ASCII bytes are refused, as are empty labels and a hyphen at either end.
// Brackets must be closed and hold an address, so "[]" and "[host]" fail.
TEST(ServiceEndpointTest, HostsAreAPlainNameOrAddress) {
    const struct {
        const char* host;
        bool valid;
    } cases[] = {
        {"tavwebservice.norvane.example", true},
        {"localhost", true},
        {"127.0.0.1", true},
        {"a-b.c1", true},
        {"[::1]", true},
        {"[fe80::1:2]", true},
        {"", false},
        {"host:8080", false},
        {"host/path", false},
        {"user@host", false},
        {"-host", false},
        {"host-", false},
        {"a..b", false},
        {".host", false},
        {"ho st", false},
        {"h\xC3\xB6st", false},
        {"[::1", false},
        {"[]", false},
        {"[host]", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsValidServiceHost(c.host), c.valid) << c.host;
    }
    // A single label may hold 63 characters, the DNS limit, so this pair checks both sides of that
    // edge.
    EXPECT_FALSE(IsValidServiceHost(std::string(64, 'a') + ".example"));
    EXPECT_TRUE(IsValidServiceHost(std::string(63, 'a') + ".example"));
}

TEST(ServiceEndpointTest, EndpointsAreHttpUrlsThatFitTheClientsBuffer) {
    const struct {
        std::string url;
        bool valid;
    } cases[] = {
        {"http://tavwebservice.norvane.example:80/tavwebservice/tavwebservice.asmx", true},
        {"http://tavwebservice.norvane.example/tavwebservice/tavwebservice.asmx", true},
        {"HTTP://127.0.0.1:8080/x?y=1", true},
        {"http://[::1]:8080/x", true},
        {"http://[::1]/x", true},
        {"http://host", true},
        {"https://host/x", false},
        {"ftp://host/x", false},
        {"http://", false},
        {"http://:80/x", false},
        {"http://host:/x", false},
        {"http://host:0/x", false},
        {"http://host:65536/x", false},
        {"http://host:8o/x", false},
        {"http://user@host/x", false},
        {"http://host/a b", false},
        {"http://host/a\tb", false},
        {"http://host/\x7f", false},
        {"http://host/" + std::string(kMaxEndpointLength - 12, 'x'), true},
        {"http://host/" + std::string(kMaxEndpointLength - 11, 'x'), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsValidEndpoint(c.url), c.valid) << c.url;
    }
}

// Puts the current machine under a temporary folder while it lives.
class ScopedMachine {
public:
    // The old root is saved in the initializer list, before the body replaces it. The current root
    // is shared state, so code that looks it up, such as ReadServiceSettings, is redirected too.
    explicit ScopedMachine(const std::filesystem::path& root) : previous_(platform::CurrentMachineRoot()) {
        platform::SetCurrentMachineRoot(platform::MachineRoot::Under(root));
    }
    // Declare this object after the TempDir it points into. Destruction then runs in reverse, and
    // the old root is back before the folder is deleted.
    ~ScopedMachine() { platform::SetCurrentMachineRoot(previous_); }

private:
    platform::MachineRoot previous_;
};

// One registry value in raw form, with its data already encoded as the bytes to be stored for that
// type.
struct StoredValue {
    std::string name;
    uint32_t type;
    std::vector<uint8_t> data;
};

// Splits the number into four bytes, lowest first, as REG_DWORD data is laid out. For example 8080
// is 0x1F90 and becomes 90 1F 00 00.
StoredValue Dword(const std::string& name, uint32_t value) {
    return {name,
            platform::REG_DWORD,
            {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
             static_cast<uint8_t>(value >> 24)}};
}

StoredValue Sz(const std::string& name, const std::u16string& text) {
    return {name, platform::REG_SZ, platform::EncodeRegistryString(text)};
}

// Creates the key even when the list is empty, which is how a case gets a key without values. A
// failed ASSERT here returns from this helper only, and the calling test carries on with its
// failure recorded.
void CreateProductKey(const std::vector<StoredValue>& values) {
    long status = 0;
    auto store = platform::RegistryStore::Open(platform::CurrentMachineRoot().RegistryDatabase(), status);
    ASSERT_NE(store, nullptr);
    platform::RegistryStore::KeyId key = 0;
    ASSERT_EQ(store->CreateKey(platform::RegistryStore::kLocalMachine, kProductKeyPath, key), 0);
    for (const auto& value : values) {
        ASSERT_EQ(store->SetValue(key, value.name, value.type, value.data), 0);
    }
}

TEST(ServiceEndpointTest, SettingsComeFromTheProductKey) {
    const struct {
        const char* name;
        std::optional<std::vector<StoredValue>> values;  // nullopt: no product key
        std::string host;
        int connect_timeout;
        int io_timeout;
        std::optional<uint32_t> port = std::nullopt;
        int call_timeout = 300;
    } cases[] = {
        {"no product key", std::nullopt, std::string(kDefaultServiceHost), 30, 120},
        {"no values", std::vector<StoredValue>{}, std::string(kDefaultServiceHost), 30, 120},
        {"all values",
         std::vector<StoredValue>{Sz(kServiceHostValue, u"update.example"),
                                  Dword(kServiceConnectTimeoutValue, 5), Dword(kServiceIoTimeoutValue, 7),
                                  Dword(kServicePortValue, 8080), Dword(kServiceCallTimeoutValue, 9)},
         "update.example", 5, 7, 8080u, 9},
        {"ports outside 1-65535 are ignored", std::vector<StoredValue>{Dword(kServicePortValue, 65536)},
         std::string(kDefaultServiceHost), 30, 120},
        {"port 0 is ignored", std::vector<StoredValue>{Dword(kServicePortValue, 0)},
         std::string(kDefaultServiceHost), 30, 120},
        {"refused host and out-of-range time-outs",
         std::vector<StoredValue>{
             Sz(kServiceHostValue, u"evil.example/x?"), Dword(kServiceConnectTimeoutValue, 0),
             Dword(kServiceIoTimeoutValue, kMaxTimeoutSeconds + 1), Dword(kServiceCallTimeoutValue, 0)},
         std::string(kDefaultServiceHost), 30, 120},
        {"host with a port is refused",
         std::vector<StoredValue>{Sz(kServiceHostValue, u"update.example:8080")},
         std::string(kDefaultServiceHost), 30, 120},
        {"a value of the wrong type is ignored", std::vector<StoredValue>{Dword(kServiceHostValue, 1)},
         std::string(kDefaultServiceHost), 30, 120},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir root;
        ScopedMachine machine(root.path());
        if (c.values) {
            CreateProductKey(*c.values);
        }
        ServiceSettings settings = ReadServiceSettings();
        EXPECT_EQ(settings.host, c.host);
        EXPECT_EQ(settings.options.connect_timeout_seconds, c.connect_timeout);
        EXPECT_EQ(settings.options.io_timeout_seconds, c.io_timeout);
        EXPECT_EQ(settings.port, c.port);
        EXPECT_EQ(settings.options.call_timeout_seconds, c.call_timeout);
    }
}

// The client endpoint spells out port 80 when no port is configured, while the agent endpoint
// leaves it out. An override replaces both, and clearing it brings the built-in forms back.
TEST(ServiceEndpointTest, BuiltInEndpointsAndTheOverride) {
    TempDir root;
    ScopedMachine machine(root.path());
    CreateProductKey({Sz(kServiceHostValue, u"update.example")});
    ServiceSettings settings = ReadServiceSettings();

    EXPECT_EQ(ClientEndpoint(settings), "http://update.example:80/tavwebservice/tavwebservice.asmx");
    EXPECT_EQ(AgentEndpoint(settings), "http://update.example/tavwebservice/tavwebservice.asmx");
    // Default-constructed clients are given no settings here, yet they pick up the stored host and
    // use the agent form without a port.
    EXPECT_EQ(TAVWebServiceSoap().endpoint(), "http://update.example/tavwebservice/tavwebservice.asmx");
    EXPECT_EQ(CWebServiceClient().endpoint(), "http://update.example/tavwebservice/tavwebservice.asmx");

    const std::string local = "http://127.0.0.1:8080/tavwebservice/tavwebservice.asmx";
    ASSERT_TRUE(SetEndpointOverride(local));
    // A refused override returns false and leaves the earlier one in force, as the next line
    // confirms.
    EXPECT_FALSE(SetEndpointOverride("https://elsewhere/x"));
    EXPECT_EQ(EndpointOverride(), local);
    // The override wins even though this settings object was read before it was set.
    EXPECT_EQ(ClientEndpoint(settings), local);
    EXPECT_EQ(AgentEndpoint(settings), local);
    EXPECT_EQ(CWebServiceClient().endpoint(), local);

    // The override outlives the objects in this test, so it has to be cleared before other tests
    // ask for endpoints.
    ClearEndpointOverride();
    EXPECT_EQ(EndpointOverride(), std::nullopt);
    EXPECT_EQ(ClientEndpoint(settings), "http://update.example:80/tavwebservice/tavwebservice.asmx");

    // A configured port appears in both forms, replacing the client's 80 and being added to the
    // agent's URL.
    settings.port = 8443;
    EXPECT_EQ(ClientEndpoint(settings), "http://update.example:8443/tavwebservice/tavwebservice.asmx");
    EXPECT_EQ(AgentEndpoint(settings), "http://update.example:8443/tavwebservice/tavwebservice.asmx");
}

}  // namespace
