/*
 * Each operation takes the same path: Refusal checks the context, the objects and the endpoint and
 * starts the deadline, Send makes the generated gSOAP call at most twice, and Finish turns the
 * outcome into the status and fault the caller sees. The steps share one soap context, which holds
 * the connection and the fault texts. Initialise hooks the framing, deadline and reuse helpers
 * into that context before a call can be made; without a context the operations end in Refusal.
 */
#include "engine/service/tav_web_service_soap.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/common/debug_log.h"
#include "engine/service/messages/content_arrival.h"
#include "platform/socket_send.h"

namespace {

constexpr char kGetContentCatalogAction[] = "http://TAV/TAVWebService/GetContentCatalog";
constexpr char kGetTAVVesionAction[] = "http://TAV/TAVWebService/GetTAVVesion";
constexpr char kGetChkContentCatalogAction[] = "http://TAV/TAVWebService/GetChkContentCatalog";
constexpr char kLogInstallationResultAction[] = "http://TAV/TAVWebService/LogInstallationResult";

// Texts pass through as UTF-8 bytes; the connection is kept open when the server agrees. Requests are
// written as a plain tree (no id/href, no xsi:type) in canonical form: no XML declaration, namespaces
// declared where first used, empty elements as a start and an end tag.
constexpr soap_mode kInputMode = SOAP_C_UTFSTRING | SOAP_XML_TREE | SOAP_IO_KEEPALIVE;
constexpr soap_mode kOutputMode = SOAP_C_UTFSTRING | SOAP_XML_TREE | SOAP_XML_CANONICAL | SOAP_IO_KEEPALIVE;

// The status of a received Fault by its code (table prefixes: gSOAP translates the peer's prefix).
int FaultStatus(const char* code) {
    // The SOAP 1.1 names (Server, Client) and their SOAP 1.2 counterparts (Receiver, Sender) give
    // the same status, so callers need not know the version.
    static constexpr struct {
        const char* code;
        int status;
    } kStatuses[] = {
        {"SOAP-ENV:Server", SOAP_SVR_FAULT},
        {"SOAP-ENV:Receiver", SOAP_SVR_FAULT},
        {"SOAP-ENV:Client", SOAP_CLI_FAULT},
        {"SOAP-ENV:Sender", SOAP_CLI_FAULT},
        {"SOAP-ENV:MustUnderstand", SOAP_MUSTUNDERSTAND},
        {"SOAP-ENV:VersionMismatch", SOAP_VERSIONMISMATCH},
    };
    for (const auto& row : kStatuses) {
        if (code != nullptr && std::strcmp(code, row.code) == 0) {
            return row.status;
        }
    }
    // A null code, or one outside the table, stays a plain SOAP_FAULT.
    return SOAP_FAULT;
}

}  // namespace

// A null endpoint becomes an empty text, because std::string cannot be built from null; Refusal
// then turns the calls down.
TAVWebServiceSoap::TAVWebServiceSoap(const char* endpoint, const ServiceOptions& options)
    : endpoint_(endpoint != nullptr ? endpoint : "") {
    Initialise(options);
}

TAVWebServiceSoap::TAVWebServiceSoap() {
    ServiceSettings settings = ReadServiceSettings();
    endpoint_ = AgentEndpoint(settings);
    Initialise(settings.options);
}

TAVWebServiceSoap::~TAVWebServiceSoap() {
    if (soap_ == nullptr) {
        return;
    }
    // The order matters: soap_destroy deletes the C++ objects held by the context, soap_end then
    // frees its remaining data, and soap_free comes last because it releases the context itself.
    // The helper members are destroyed only after this body, so they still exist while the socket
    // closes.
    soap_destroy(soap_);
    soap_end(soap_);
    soap_force_closesock(soap_);
    soap_done(soap_);
    soap_free(soap_);
}

void TAVWebServiceSoap::Initialise(const ServiceOptions& options) {
    soap_ = soap_new2(kInputMode, kOutputMode);
    if (soap_ == nullptr) {
        return;
    }
    soap_set_namespaces(soap_, namespaces);
    // A peer that went away fails the write instead of ending the process with SIGPIPE.
    soap_->socket_flags = platform::SendFlagsWithoutBrokenPipeSignal();
    framing_.Install(soap_);
    deadline_.Install(soap_);
    reuse_.Install(soap_);
    InstallContentArrival(soap_);
    ApplyOptions(options);
}

void TAVWebServiceSoap::ApplyOptions(const ServiceOptions& options) {
    if (soap_ == nullptr) {
        return;
    }
    options_ = options;
    // Connecting may not outlast the whole call: 30 s and 300 s give 30, but a call limit of 10 s
    // gives 10.
    soap_->connect_timeout = std::min(options.connect_timeout_seconds, options.call_timeout_seconds);
    soap_->send_timeout = options.io_timeout_seconds;
    soap_->recv_timeout = options.io_timeout_seconds;
    soap_->recv_maxlength = options.max_response_bytes;
    soap_->maxoccurs = options.max_list_entries;
}

int TAVWebServiceSoap::Refusal(const void* request, const void* response) {
    if (soap_ == nullptr) {
        return SOAP_EOM;
    }
    if (request == nullptr || response == nullptr) {
        return soap_set_sender_error(soap_, "Missing request or response object", nullptr, SOAP_NULL);
    }
    if (!IsValidEndpoint(endpoint_)) {
        return soap_set_sender_error(soap_, "Endpoint refused", nullptr, SOAP_TCP_ERROR);
    }
    // Started last, so only for a call that will be made. Send does not restart it, so a second
    // attempt has to fit in the same time.
    deadline_.Start(std::chrono::seconds(options_.call_timeout_seconds));
    return SOAP_OK;
}

template <typename Call>
int TAVWebServiceSoap::Send(const Call& call) {
    framing_.Reset();
    reuse_.Start();
    int status = call();
    // A second attempt needs a failure, time left and the agreement of reuse_. The old socket is
    // closed first so that the call has to connect afresh.
    if (status != SOAP_OK && !deadline_.Expired() && reuse_.MaySendAgain(status)) {
        soap_force_closesock(soap_);
        framing_.Reset();
        reuse_.Start();
        status = call();
    }
    return Finish(status);
}

int TAVWebServiceSoap::Finish(int status) {
    // A refusal below is told as a fault of this SOAP 1.1 call, also when no envelope was read yet.
    const bool refused = (status != SOAP_OK && deadline_.Expired()) || status == SOAP_OCCURS;
    if (refused && soap_->version == 0) {
        soap_->version = 1;
    }
    // Tested before the other cases, so a late failure is reported as a time-out whatever status
    // it carried. An answer that arrived keeps SOAP_OK even when the time has since run out.
    if (status != SOAP_OK && deadline_.Expired()) {
        const std::string reason = "The service call took longer than " +
                                   std::to_string(options_.call_timeout_seconds) + " s; it was ended";
        DebugLog("[TAVWebServiceSoap] %s", reason.c_str());
        // With keep-alive on, the unread rest of this answer could otherwise be taken for the
        // start of the next one.
        soap_force_closesock(soap_);
        // The reason is copied into the context because the local string ends with this block,
        // while the fault is read later.
        return soap_set_sender_error(soap_, soap_strdup(soap_, reason.c_str()), nullptr, SOAP_EOF);
    }
    if (status == SOAP_OCCURS) {
        const std::string reason = "The answer holds more than " + std::to_string(options_.max_list_entries) +
                                   " entries in one list; it was refused";
        DebugLog("[TAVWebServiceSoap] %s", reason.c_str());
        soap_force_closesock(soap_);
        return soap_set_sender_error(soap_, soap_strdup(soap_, reason.c_str()), nullptr, SOAP_OCCURS);
    }
    // The context's error is set too, so that it agrees with the returned status: SOAP-ENV:Client
    // gives SOAP_CLI_FAULT in both.
    if (status == SOAP_FAULT) {
        // A Fault was received: its code decides the status.
        status = soap_->error = FaultStatus(*soap_faultcode(soap_));
    }
    if (status == SOAP_TCP_ERROR) {
        // No connection was made: a sender-side fault whose reason is the toolkit's message.
        const char* message = soap_fault_detail(soap_);
        if (message == nullptr) {
            message = soap_fault_string(soap_);
        }
        const char* reason = soap_strdup(soap_, message != nullptr ? message : "connection failed");
        if (const char** detail = soap_faultdetail(soap_)) {
            *detail = nullptr;
        }
        soap_set_sender_error(soap_, reason, nullptr, SOAP_TCP_ERROR);
    }
    return status;
}

int TAVWebServiceSoap::GetContentCatalog(_ns1__GetContentCatalog* request,
                                         _ns1__GetContentCatalogResponse* response) {
    if (int status = Refusal(request, response)) {
        return status;
    }
    // The dereference relies on Refusal having ruled out a null response. Capturing by reference
    // works because Send makes its one or two calls before it returns.
    return Send([&] {
        return soap_call___ns2__GetContentCatalog(soap_, endpoint_.c_str(), kGetContentCatalogAction, request,
                                                  *response);
    });
}

int TAVWebServiceSoap::GetTAVVesion(_ns1__GetTAVVesion* request, _ns1__GetTAVVesionResponse* response) {
    if (int status = Refusal(request, response)) {
        return status;
    }
    return Send([&] {
        return soap_call___ns2__GetTAVVesion(soap_, endpoint_.c_str(), kGetTAVVesionAction, request,
                                             *response);
    });
}

int TAVWebServiceSoap::GetChkContentCatalog(_ns1__GetChkContentCatalog* request,
                                            _ns1__GetChkContentCatalogResponse* response) {
    if (int status = Refusal(request, response)) {
        return status;
    }
    return Send([&] {
        return soap_call___ns2__GetChkContentCatalog(soap_, endpoint_.c_str(), kGetChkContentCatalogAction,
                                                     request, *response);
    });
}

// SOAP_OK means that the service answered, not that it reported success; its result is in the
// response object.
int TAVWebServiceSoap::LogInstallationResult(_ns1__LogInstallationResult* request,
                                             _ns1__LogInstallationResultResponse* response) {
    if (int status = Refusal(request, response)) {
        return status;
    }
    return Send([&] {
        return soap_call___ns2__LogInstallationResult(soap_, endpoint_.c_str(), kLogInstallationResultAction,
                                                      request, *response);
    });
}
