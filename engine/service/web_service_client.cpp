/*
 * Wraps the service proxy for the engine, turns the proxy's last error into one line of text and
 * reports installation results. The constructors tolerate a failed allocation by leaving the proxy
 * null, and the functions here accept a null client, proxy or context. GetInstallationResult
 * passes its request through the proxy and, on failure, logs what GetSoapFaultText reads from the
 * same context, so no other call may come between the two.
 */
#include "engine/service/web_service_client.h"

#include <new>

#include "engine/common/debug_log.h"

namespace {

void WriteLine(ServiceLog log, const std::string& text) {
    if (log == ServiceLog::kLog) {
        // The text goes in as an argument, not as the format, since a fault text from the service
        // may hold '%'.
        DebugLog("%s", text.c_str());
    } else {
        DebugTrace("%s", text.c_str());
    }
}

}  // namespace

CWebServiceClient::CWebServiceClient(const char* endpoint, const ServiceOptions& options)
    : endpoint_(endpoint != nullptr ? endpoint : "") {
    if (endpoint_.size() > kMaxEndpointLength) {
        DebugLog("[CWebServiceClient] Endpoint refused: %zu bytes, at most %zu", endpoint_.size(),
                 kMaxEndpointLength);
        // A length of 259 bytes still passes; from 260 on the proxy gets an empty endpoint, which
        // it refuses at each call.
        endpoint_.clear();
    }
    proxy_.reset(new (std::nothrow) TAVWebServiceSoap(endpoint_.c_str(), options));
}

CWebServiceClient::CWebServiceClient() {
    proxy_.reset(new (std::nothrow) TAVWebServiceSoap());
    if (proxy_ != nullptr) {
        // Copied back from the proxy, which worked the address out, so both report the same
        // endpoint.
        endpoint_ = proxy_->endpoint();
    }
}

std::string GetSoapFaultText(const CWebServiceClient* client) {
    struct soap* soap =
        client != nullptr && client->proxy() != nullptr ? client->proxy()->context() : nullptr;
    if (soap_check_state(soap)) {
        return "Error: soap struct not initialized";
    }
    if (soap->error == SOAP_OK) {
        return {};
    }
    const char** code = soap_faultcode(soap);
    // Failures such as a time-out may set just the error number. soap_set_fault then derives code
    // and reason from it, and the code has to be fetched again.
    if (*code == nullptr) {
        soap_set_fault(soap);
        code = soap_faultcode(soap);
    }
    const char* subcode = soap->version == 2 ? soap_fault_subcode(soap) : nullptr;
    const char* reason = soap_fault_string(soap);
    const char* detail = soap_fault_detail(soap);

    std::string text;
    if (soap->version != 0) {
        text += "SOAP 1." + std::to_string(soap->version);
    } else {
        text += "Error " + std::to_string(soap->error);
    }
    // With version 1, code SOAP-ENV:Server and reason busy the result is: SOAP 1.1 fault:
    // SOAP-ENV:Server [no subcode]"busy"Detail: [no detail]
    text += " fault: ";
    text += *code != nullptr ? *code : "";
    text += " [";
    text += subcode != nullptr ? subcode : "no subcode";
    text += "]\"";
    text += reason != nullptr ? reason : "[no reason]";
    text += "\"Detail: ";
    text += detail != nullptr ? detail : "[no detail]";
    // One line, also when the service's texts hold line breaks.
    for (char& c : text) {
        if (c == '\r' || c == '\n') {
            c = ' ';
        }
    }
    return text;
}

int GetInstallationResult(CWebServiceClient* client, const char* model, const char* serial, const char* kind,
                          const char* version, const char* code, ServiceLog log) {
    TAVWebServiceSoap* proxy = client != nullptr ? client->proxy() : nullptr;
    struct soap* soap = proxy != nullptr ? proxy->context() : nullptr;
    int status = SOAP_EOM;
    _ns1__LogInstallationResultResponse* response = nullptr;
    if (proxy != nullptr) {
        _ns1__LogInstallationResult* request = nullptr;
        if (soap != nullptr) {
            request = soap_new__ns1__LogInstallationResult(soap);
            response = soap_new__ns1__LogInstallationResultResponse(soap);
        }
        // The casts are there because the generated fields are plain char*. The request borrows
        // the caller's strings, which must stay valid during the call.
        if (request != nullptr) {
            request->model = const_cast<char*>(model);
            request->serial = const_cast<char*>(serial);
            request->kind = const_cast<char*>(kind);
            request->version = const_cast<char*>(version);
            request->code = const_cast<char*>(code);
        }
        // Null objects are passed on deliberately: the proxy refuses them and records a fault that
        // the error line can show.
        status = proxy->LogInstallationResult(request, response);
    }
    if (status != SOAP_OK) {
        WriteLine(log, "[GetInstallationResult] Error : " + GetSoapFaultText(client));
        return 0;
    }

    // `response` cannot be null here, since the proxy returns an error for a null response.
    int result = response->LogInstallationResultResult;
    if (result == 0) {
        WriteLine(log, "[GetInstallationResult] Result : Success");
    } else if (result == 1) {
        WriteLine(log, "[GetInstallationResult] Result : Fail");
    } else {
        WriteLine(log, "[GetInstallationResult] Result : " + std::to_string(result) +
                           ",  Error (invalid result value)");
    }
    // 1 means that the service answered, even when its answer was Fail or an invalid value.
    return 1;
}
