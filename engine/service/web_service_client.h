#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/service/service_endpoint.h"
#include "engine/service/tav_web_service_soap.h"

// The engine's web-service client: the proxy on a copy of the endpoint, and the exclusion list the
// catalog search fills and empties. One thread at a time.
class CWebServiceClient {
public:
    // Copies `endpoint`; an endpoint longer than kMaxEndpointLength bytes is refused (logged): the proxy
    // then has no endpoint and every call fails without sending.
    explicit CWebServiceClient(const char* endpoint, const ServiceOptions& options = ServiceOptions{});
    // The agent's form: the proxy on the agent's built-in endpoint.
    CWebServiceClient();
    CWebServiceClient(const CWebServiceClient&) = delete;
    CWebServiceClient& operator=(const CWebServiceClient&) = delete;

    // Null only when it could not be allocated.
    TAVWebServiceSoap* proxy() const { return proxy_.get(); }
    // Identifiers of the items the last catalog excluded.
    std::vector<std::string>& exclusionList() { return exclusion_list_; }
    const std::vector<std::string>& exclusionList() const { return exclusion_list_; }
    const std::string& endpoint() const { return endpoint_; }

private:
    std::unique_ptr<TAVWebServiceSoap> proxy_;
    std::vector<std::string> exclusion_list_;
    std::string endpoint_;
};

// The fault text of the last failed call of the client's proxy, on one line:
// "SOAP 1.<v> fault: <code> [<subcode>]"<reason>"Detail: <detail>" ("Error <status>" in place of the
// version when no envelope was involved), or "Error: soap struct not initialized" without a context.
// Empty when the last call succeeded. Line breaks in the service's texts become blanks; the text is never
// cut.
std::string GetSoapFaultText(const CWebServiceClient* client);

// Where GetInstallationResult writes its lines: DebugTrace (the client) or DebugLog (the agent).
enum class ServiceLog { kTrace, kLog };

// Reports one installed item (`code` = its ID) with LogInstallationResult. 1 when the service answered
// (its result is logged as Success, Fail or an invalid value), 0 when the call failed (logged with the
// fault text). The texts stay the caller's.
int GetInstallationResult(CWebServiceClient* client, const char* model, const char* serial, const char* kind,
                          const char* version, const char* code, ServiceLog log = ServiceLog::kTrace);
