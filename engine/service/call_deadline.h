#pragma once

#include <chrono>
#include <cstddef>

#include "stdsoap2.h"

// Ends a service call that takes longer than its total time, however the peer paces its bytes: the
// context's time-outs bound one stalled read or write, this bounds the whole call. Each read and write
// waits at most until the deadline; once it has passed they fail at once.
// Install() registers the object with the context (a context that cannot take it keeps the stall
// time-outs only); the object must outlive the context's calls.
class CallDeadline {
public:
    void Install(struct soap* soap);

    // Starts a call that may take `total` from now.
    void Start(std::chrono::steady_clock::duration total);
    // True when the call begun by the last Start() ran into its deadline.
    bool Expired() const { return expired_; }

private:
    static CallDeadline& Of(struct soap* soap);
    static int Create(struct soap* soap, struct soap_plugin* plugin, void* self);
    static void Delete(struct soap* soap, struct soap_plugin* plugin);
    static size_t Receive(struct soap* soap, char* bytes, size_t length);
    static int Send(struct soap* soap, const char* bytes, size_t length);

    // The time left, or nothing (and expired_ set) when the deadline has passed.
    bool Left(std::chrono::steady_clock::duration& left);

    size_t (*default_receive_)(struct soap*, char*, size_t) = nullptr;
    int (*default_send_)(struct soap*, const char*, size_t) = nullptr;
    std::chrono::steady_clock::time_point deadline_ = std::chrono::steady_clock::time_point::max();
    bool expired_ = false;
};
