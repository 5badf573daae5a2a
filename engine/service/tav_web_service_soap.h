#pragma once

#include <string>

#include "engine/service/call_deadline.h"
#include "engine/service/connection_reuse.h"
#include "engine/service/request_framing.h"
#include "engine/service/service_endpoint.h"
#include "soapH.h"

// The proxy of the update web service: one SOAP context and the endpoint it sends to, over the SOAP 1.1
// binding.
//
// Request and response objects are made in context() (soap_new__ns1__GetContentCatalog(context()), ...)
// and stay there, with every text and array a response brought, until the proxy is destroyed. Each
// operation returns 0 when the response object holds the service's answer, SOAP_EOM (20) at once when
// there is no context, else the toolkit's status of the failed step (a received Fault gives
// SOAP_CLI_FAULT, SOAP_SVR_FAULT, SOAP_MUSTUNDERSTAND, SOAP_VERSIONMISMATCH or SOAP_FAULT by its code).
// One thread at a time.
class TAVWebServiceSoap {
public:
    // Sends to `endpoint` (copied). An endpoint IsValidEndpoint refuses makes every call fail with
    // SOAP_TCP_ERROR before anything is sent.
    explicit TAVWebServiceSoap(const char* endpoint, const ServiceOptions& options = ServiceOptions{});
    // Sends to the agent's built-in endpoint, with the registry's host and time-outs.
    TAVWebServiceSoap();
    TAVWebServiceSoap(const TAVWebServiceSoap&) = delete;
    TAVWebServiceSoap& operator=(const TAVWebServiceSoap&) = delete;
    virtual ~TAVWebServiceSoap();

    virtual int GetContentCatalog(_ns1__GetContentCatalog* request,
                                  _ns1__GetContentCatalogResponse* response);
    virtual int GetTAVVesion(_ns1__GetTAVVesion* request, _ns1__GetTAVVesionResponse* response);
    virtual int GetChkContentCatalog(_ns1__GetChkContentCatalog* request,
                                     _ns1__GetChkContentCatalogResponse* response);
    virtual int LogInstallationResult(_ns1__LogInstallationResult* request,
                                      _ns1__LogInstallationResultResponse* response);

    // Null when the context could not be allocated.
    struct soap* context() const {
        return soap_;
    }
    const std::string& endpoint() const { return endpoint_; }

    // Time-outs and the answer limits of the following calls.
    void ApplyOptions(const ServiceOptions& options);

private:
    void Initialise(const ServiceOptions& options);
    // The status of a call that cannot be made (no context, refused endpoint, missing objects), or 0 (and
    // the call's deadline started).
    int Refusal(const void* request, const void* response);
    // Makes the call (a callable returning the toolkit's status), once more on a new connection when a
    // reused one ended before its answer, and returns Finish's status.
    template <typename Call>
    int Send(const Call& call);
    // The status of a call made; a connection that could not be made, a call past its deadline and an
    // answer over the list limit are reported as sender faults.
    int Finish(int status);

    struct soap* soap_ = nullptr;
    std::string endpoint_;
    RequestFraming framing_;
    CallDeadline deadline_;
    ConnectionReuse reuse_;
    ServiceOptions options_;
};
