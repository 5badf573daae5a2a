#include "engine/service/call_deadline.h"

#include <algorithm>
#include <climits>

namespace {

constexpr char kPluginId[] = "patchwell-call-deadline";

// The context's time-out form for `wait`: seconds when positive, microseconds when negative.
int TimeoutFor(std::chrono::steady_clock::duration wait) {
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(wait).count();
    if (micros >= INT_MAX) {
        return static_cast<int>(std::min<long long>(micros / 1000000 + 1, INT_MAX));
    }
    return -static_cast<int>(std::max<long long>(micros, 1));
}

// The stall time-out `configured` (the context's form, 0 for none) shortened to `left`.
int Shortened(int configured, std::chrono::steady_clock::duration left) {
    if (configured != 0) {
        const std::chrono::steady_clock::duration own =
            configured > 0 ? std::chrono::steady_clock::duration(std::chrono::seconds(configured))
                           : std::chrono::steady_clock::duration(std::chrono::microseconds(-configured));
        if (own <= left) {
            return configured;
        }
    }
    return TimeoutFor(left);
}

}  // namespace

void CallDeadline::Install(struct soap* soap) {
    if (soap_register_plugin_arg(soap, &CallDeadline::Create, this) != SOAP_OK) {
        return;
    }
    default_receive_ = soap->frecv;
    default_send_ = soap->fsend;
    soap->frecv = &CallDeadline::Receive;
    soap->fsend = &CallDeadline::Send;
}

void CallDeadline::Start(std::chrono::steady_clock::duration total) {
    deadline_ = std::chrono::steady_clock::now() + total;
    expired_ = false;
}

CallDeadline& CallDeadline::Of(struct soap* soap) {
    return *static_cast<CallDeadline*>(soap_lookup_plugin(soap, kPluginId));
}

int CallDeadline::Create(struct soap*, struct soap_plugin* plugin, void* self) {
    plugin->id = kPluginId;
    plugin->data = self;
    plugin->fcopy = nullptr;
    plugin->fdelete = &CallDeadline::Delete;
    return SOAP_OK;
}

void CallDeadline::Delete(struct soap*, struct soap_plugin*) {
    // The object belongs to its creator.
}

bool CallDeadline::Left(std::chrono::steady_clock::duration& left) {
    left = deadline_ - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) {
        expired_ = true;
        return false;
    }
    return true;
}

size_t CallDeadline::Receive(struct soap* soap, char* bytes, size_t length) {
    CallDeadline& self = Of(soap);
    std::chrono::steady_clock::duration left;
    if (!self.Left(left)) {
        return 0;
    }
    const int configured = soap->recv_timeout;
    soap->recv_timeout = Shortened(configured, left);
    const size_t received = self.default_receive_(soap, bytes, length);
    soap->recv_timeout = configured;
    if (received == 0) {
        self.Left(left);
    }
    return received;
}

int CallDeadline::Send(struct soap* soap, const char* bytes, size_t length) {
    CallDeadline& self = Of(soap);
    std::chrono::steady_clock::duration left;
    if (!self.Left(left)) {
        return soap->error = SOAP_EOF;
    }
    const int configured = soap->send_timeout;
    soap->send_timeout = Shortened(configured, left);
    const int status = self.default_send_(soap, bytes, length);
    soap->send_timeout = configured;
    if (status != SOAP_OK) {
        self.Left(left);
    }
    return status;
}
