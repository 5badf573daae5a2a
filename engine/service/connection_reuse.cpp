#include "engine/service/connection_reuse.h"

namespace {

constexpr char kPluginId[] = "patchwell-connection-reuse";

}  // namespace

void ConnectionReuse::Install(struct soap* soap) {
    if (soap_register_plugin_arg(soap, &ConnectionReuse::Create, this) != SOAP_OK) {
        return;
    }
    // The toolkit asks the poll whether a kept-alive connection is still usable; only then is it reused.
    default_poll_ = soap->fpoll;
    default_receive_ = soap->frecv;
    if (default_poll_ != nullptr) {
        soap->fpoll = &ConnectionReuse::Poll;
    }
    soap->frecv = &ConnectionReuse::Receive;
}

void ConnectionReuse::Start() {
    reused_ = false;
    answered_ = false;
}

bool ConnectionReuse::MaySendAgain(int status) const {
    return status == SOAP_EOF && reused_ && !answered_;
}

ConnectionReuse& ConnectionReuse::Of(struct soap* soap) {
    return *static_cast<ConnectionReuse*>(soap_lookup_plugin(soap, kPluginId));
}

int ConnectionReuse::Create(struct soap*, struct soap_plugin* plugin, void* self) {
    plugin->id = kPluginId;
    plugin->data = self;
    plugin->fcopy = nullptr;
    plugin->fdelete = &ConnectionReuse::Delete;
    return SOAP_OK;
}

void ConnectionReuse::Delete(struct soap*, struct soap_plugin*) {
    // The object belongs to its creator.
}

int ConnectionReuse::Poll(struct soap* soap) {
    ConnectionReuse& self = Of(soap);
    const int status = self.default_poll_(soap);
    self.reused_ = status == SOAP_OK;
    return status;
}

size_t ConnectionReuse::Receive(struct soap* soap, char* bytes, size_t length) {
    ConnectionReuse& self = Of(soap);
    const size_t received = self.default_receive_(soap, bytes, length);
    if (received > 0) {
        self.answered_ = true;
    }
    return received;
}
