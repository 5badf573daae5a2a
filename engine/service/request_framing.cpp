#include "engine/service/request_framing.h"

#include <strings.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>

namespace {

// gSOAP 2.8 writes CR LF after the envelope.
constexpr uint64_t kTrailerLength = 2;
// The CR LF CR LF that closes a header, with the first byte on top: 0x0D0A0D0A.
constexpr uint32_t kHeaderEnd = ('\r' << 24) | ('\n' << 16) | ('\r' << 8) | '\n';

RequestFraming& FramingOf(struct soap* soap) {
    return *static_cast<RequestFraming*>(soap->user);
}

}  // namespace

void RequestFraming::Install(struct soap* soap) {
    soap->user = this;
    // The defaults are saved before they are replaced, as both hooks forward to them. Installing
    // twice on one context would save the hooks themselves, and they would then call themselves
    // without end.
    default_post_header_ = soap->fposthdr;
    default_send_ = soap->fsend;
    soap->fposthdr = PostHeader;
    soap->fsend = Send;
}

void RequestFraming::Reset() {
    active_ = false;
    in_header_ = false;
    header_tail_ = 0;
    body_left_ = 0;
    drop_left_ = 0;
}

int RequestFraming::PostHeader(struct soap* soap, const char* key, const char* value) {
    RequestFraming& framing = FramingOf(soap);
    if (key != nullptr && strcasecmp(key, "User-Agent") == 0) {
        return SOAP_OK;
    }
    if (key != nullptr && value != nullptr && strcasecmp(key, "Content-Length") == 0 && soap->version != 0) {
        uint64_t length = 0;
        const char* end = value + std::strlen(value);
        auto parsed = std::from_chars(value, end, length);
        if (parsed.ec == std::errc() && parsed.ptr == end && length >= kTrailerLength) {
            framing.active_ = true;
            framing.in_header_ = true;
            framing.header_tail_ = 0;
            // A value of "500" gives 498 bytes to announce and forward and 2 to drop.
            framing.body_left_ = length - kTrailerLength;
            framing.drop_left_ = kTrailerLength;
            std::string shortened = std::to_string(framing.body_left_);
            return framing.default_post_header_(soap, key, shortened.c_str());
        }
    }
    return framing.default_post_header_(soap, key, value);
}

int RequestFraming::Send(struct soap* soap, const char* bytes, size_t length) {
    RequestFraming& framing = FramingOf(soap);
    if (!framing.active_) {
        return framing.default_send_(soap, bytes, length);
    }
    size_t keep = 0;
    while (framing.in_header_ && keep < length) {
        // The tail is kept between calls, so an empty line split over two buffers is still
        // recognised.
        framing.header_tail_ = (framing.header_tail_ << 8) | static_cast<unsigned char>(bytes[keep++]);
        framing.in_header_ = framing.header_tail_ != kHeaderEnd;
    }
    size_t dropped = 0;
    if (!framing.in_header_) {
        // With 10 body bytes left and 12 in the buffer, 10 are forwarded and 2 dropped. When the
        // last two bytes come in a call of their own, the body count is already 0 and both are
        // dropped there.
        uint64_t body = std::min<uint64_t>(length - keep, framing.body_left_);
        framing.body_left_ -= body;
        keep += static_cast<size_t>(body);
        dropped = static_cast<size_t>(std::min<uint64_t>(length - keep, framing.drop_left_));
        framing.drop_left_ -= dropped;
        framing.active_ = framing.drop_left_ != 0;
    }
    if (keep > 0) {
        if (int status = framing.default_send_(soap, bytes, keep)) {
            return status;
        }
    }
    // Bytes behind the dropped ones are forwarded unchanged.
    if (keep + dropped < length) {
        return framing.default_send_(soap, bytes + keep + dropped, length - keep - dropped);
    }
    return SOAP_OK;
}
