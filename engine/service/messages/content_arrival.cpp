#include "engine/service/messages/content_arrival.h"

#include <new>

#include "stdsoap2.h"

namespace {

constexpr char kPluginId[] = "patchwell-content-arrival";

struct Arrival {
    ContentArrivalListener listener = nullptr;
    void* data = nullptr;
};

void DeleteArrival(struct soap*, struct soap_plugin* plugin) {
    delete static_cast<Arrival*>(plugin->data);
}

int CreateArrival(struct soap*, struct soap_plugin* plugin, void*) {
    auto* arrival = new (std::nothrow) Arrival;
    if (arrival == nullptr) {
        return SOAP_EOM;
    }
    plugin->id = kPluginId;
    plugin->data = arrival;
    plugin->fcopy = nullptr;
    plugin->fdelete = &DeleteArrival;
    return SOAP_OK;
}

Arrival* ArrivalOf(struct soap* soap) {
    return static_cast<Arrival*>(soap_lookup_plugin(soap, kPluginId));
}

}  // namespace

bool InstallContentArrival(struct soap* soap) {
    return soap != nullptr && soap_register_plugin_arg(soap, &CreateArrival, nullptr) == SOAP_OK;
}

bool SetContentArrivalListener(struct soap* soap, ContentArrivalListener listener, void* data) {
    Arrival* arrival = soap != nullptr ? ArrivalOf(soap) : nullptr;
    if (arrival == nullptr) {
        return false;
    }
    arrival->listener = listener;
    arrival->data = data;
    return true;
}

void ContentArrived(struct soap* soap, const ns1__Content* content) {
    if (const Arrival* arrival = ArrivalOf(soap); arrival != nullptr && arrival->listener != nullptr) {
        arrival->listener(arrival->data, content);
    }
}
