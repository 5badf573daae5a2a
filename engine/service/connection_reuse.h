#pragma once

#include <cstddef>

#include "stdsoap2.h"

// Knows whether a failed call may be sent once more. A peer may close a kept-alive connection at any time
// after an answer, so a request written into a reused connection can meet a reset or an end before any
// byte of its answer; such a call is sent again on a new connection. A call on a connection opened for it,
// or one that received part of its answer, is never sent again.
// Install() registers the object with the context; the object must outlive the context's calls.
class ConnectionReuse {
public:
    void Install(struct soap* soap);

    // A call begins.
    void Start();
    // True when the call that ended with `status` went into a reused connection that ended before any
    // byte of the answer came.
    bool MaySendAgain(int status) const;

private:
    static ConnectionReuse& Of(struct soap* soap);
    static int Create(struct soap* soap, struct soap_plugin* plugin, void* self);
    static void Delete(struct soap* soap, struct soap_plugin* plugin);
    static int Poll(struct soap* soap);
    static size_t Receive(struct soap* soap, char* bytes, size_t length);

    int (*default_poll_)(struct soap*) = nullptr;
    size_t (*default_receive_)(struct soap*, char*, size_t) = nullptr;
    bool reused_ = false;
    bool answered_ = false;
};
