#pragma once

#include <cstddef>
#include <cstdint>

#include "stdsoap2.h"

// Shapes the HTTP requests gSOAP writes into the service's form: no User-Agent line, and nothing after
// the envelope's end tag (gSOAP 2.8 follows it with CR LF; Content-Length is announced without it).
// Install() takes the context's user pointer; the object must outlive the context's calls.
class RequestFraming {
public:
    void Install(struct soap* soap);
    // Forgets a message whose sending broke off; called before each message.
    void Reset();

private:
    static int PostHeader(struct soap* soap, const char* key, const char* value);
    static int Send(struct soap* soap, const char* bytes, size_t length);

    int (*default_post_header_)(struct soap*, const char*, const char*) = nullptr;
    int (*default_send_)(struct soap*, const char*, size_t) = nullptr;

    // The message being sent: its header until the empty line, then body_left_ bytes of the body, then
    // drop_left_ bytes that are not sent.
    bool active_ = false;
    bool in_header_ = false;
    uint32_t header_tail_ = 0;  // the last four header bytes
    uint64_t body_left_ = 0;
    uint64_t drop_left_ = 0;
};
