#include "engine/download/http_fetcher.h"

#include <curl/curl.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>
#include <string_view>

#include "platform/checked_file.h"
#include "platform/file_content.h"
#include "platform/file_modes.h"
#include "platform/unique_fd.h"

namespace {

class CurlGlobal {
public:
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
    ~CurlGlobal() { curl_global_cleanup(); }
};

void EnsureCurlGlobal() {
    // A function-local static is initialised once, even when several threads arrive together, and
    // is cleaned up at program exit.
    static CurlGlobal global;
}

using CurlHandle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using HeaderList = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

std::string ErrnoText(const char* what, int error = errno) {
    return std::string(what) + ": " + std::strerror(error);
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        // Folds ASCII letters only, so the result does not depend on the locale.
        const auto lower = [](char c) {
            return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        };
        if (lower(text[i]) != lower(prefix[i])) {
            return false;
        }
    }
    return true;
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    // Header lines arrive from curl with their line ending, which is removed here along with the
    // blanks.
    while (!text.empty() &&
           (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n')) {
        text.remove_suffix(1);
    }
    return text;
}

// A whole decimal number, nothing else.
std::optional<std::uint64_t> ParseDecimal(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // "12x", "-1", "*", an empty text and a number beyond 64 bits all give nullopt.
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

enum class RequestKind {
    kProbe,   // learn the length, read no body
    kFresh,   // 200 only, the file from 0
    kResume,  // 206 at the offset, or 200 from 0
};

// One request: the headers of its last answer and what it wrote.
class Exchange {
public:
    // `offset` and `total` of a resume: the file's size and the length the first answer announced.
    Exchange(const FetchOptions& options, const std::filesystem::path& target, RequestKind kind,
             std::uint64_t offset = 0, std::uint64_t total = 0)
        : options_(options), target_(target), kind_(kind), offset_(offset), total_(total) {}

    FetchResult Run(const std::string& url);
    std::optional<std::uint64_t> ContentLength() const { return content_length_; }

private:
    static size_t OnHeader(char* data, size_t size, size_t count, void* self);
    static size_t OnBody(char* data, size_t size, size_t count, void* self);
    static int OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t);

    void Header(std::string_view line);
    // Checks the answer's headers once, before its first body byte; false (with failure_ set) refuses it.
    bool Accept();
    bool Write(const char* data, std::size_t length);
    bool StopAsked() const { return options_.stop && options_.stop(); }
    void Fail(FetchStatus status, std::string error) {
        failure_ = status;
        error_ = std::move(error);
    }
    std::uint64_t CurrentFileSize() const;

    // Options and target are held by reference, so both must outlive the Exchange.
    const FetchOptions& options_;
    const std::filesystem::path& target_;
    const RequestKind kind_;
    const std::uint64_t offset_;
    const std::uint64_t total_;

    long status_ = 0;
    std::optional<std::uint64_t> content_length_;
    std::optional<std::uint64_t> range_start_;
    std::optional<std::uint64_t> range_total_;  // unset for "*"

    bool accepted_ = false;
    bool probe_done_ = false;
    bool stopped_ = false;
    std::optional<FetchStatus> failure_;
    std::string error_;
    UniqueFd file_;
    // Offset in the file of the next byte to write; it does not exceed end_, the full length
    // expected.
    std::uint64_t position_ = 0;
    std::uint64_t end_ = 0;
};

size_t Exchange::OnHeader(char* data, size_t size, size_t count, void* self) {
    static_cast<Exchange*>(self)->Header(std::string_view(data, size * count));
    return size * count;
}

size_t Exchange::OnBody(char* data, size_t size, size_t count, void* self) {
    auto& exchange = *static_cast<Exchange*>(self);
    const std::size_t length = size * count;
    if (!exchange.accepted_ && !exchange.Accept()) {
        return 0;
    }
    // The probe is an ordinary GET that is broken off at the first body byte. By then the headers
    // are accepted, and returning 0 makes curl end the transfer.
    if (exchange.kind_ == RequestKind::kProbe) {
        exchange.probe_done_ = true;
        return 0;
    }
    if (!exchange.Write(data, length)) {
        return 0;
    }
    // Asked after the block is written, so a later resume can use it. A stop on the very last
    // block still gives kStopped; the next call then finds the full length and reports
    // kAlreadyComplete.
    if (exchange.StopAsked()) {
        exchange.stopped_ = true;
        return 0;
    }
    return length;
}

// curl calls this also while no data arrives, so a stop takes effect on a stalled connection. A
// nonzero return ends the transfer with CURLE_ABORTED_BY_CALLBACK.
int Exchange::OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto& exchange = *static_cast<Exchange*>(self);
    if (exchange.StopAsked()) {
        exchange.stopped_ = true;
        return 1;
    }
    return 0;
}

void Exchange::Header(std::string_view line) {
    if (StartsWithNoCase(line, "HTTP/")) {
        // A new answer (after a redirect or an interim one): forget the previous headers.
        status_ = 0;
        // Without the reset, the Content-Length of a redirect page could be taken for that of the
        // file.
        content_length_.reset();
        range_start_.reset();
        range_total_.reset();
        const auto space = line.find(' ');
        if (space != std::string_view::npos) {
            // From "HTTP/1.1 206 Partial Content" this takes "206"; a code that is not a number
            // becomes 0, which Accept refuses.
            const auto code = Trim(line.substr(space + 1)).substr(0, 3);
            status_ = static_cast<long>(ParseDecimal(code).value_or(0));
        }
        return;
    }
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) {
        return;
    }
    const auto name = Trim(line.substr(0, colon));
    const auto value = Trim(line.substr(colon + 1));
    // The prefix test together with the size amounts to an equality test that ignores case.
    if (StartsWithNoCase(name, "content-length") && name.size() == 14) {
        content_length_ = ParseDecimal(value);
    } else if (StartsWithNoCase(name, "content-range") && name.size() == 13) {
        // "bytes <first>-<last>/<total>"
        if (StartsWithNoCase(value, "bytes ")) {
            const auto range = Trim(value.substr(6));
            range_start_ = ParseDecimal(range.substr(0, range.find('-')));
            const auto slash = range.find('/');
            if (slash != std::string_view::npos) {
                range_total_ = ParseDecimal(range.substr(slash + 1));
            }
        }
    }
}

bool Exchange::Accept() {
    accepted_ = true;
    const bool fresh_answer = status_ == 200;
    // The rest of the same file: from the offset, of the length announced before.
    const bool resumed_answer = kind_ == RequestKind::kResume && status_ == 206 && range_start_ == offset_ &&
                                (!range_total_ || range_total_ == total_);
    if (!fresh_answer && !resumed_answer) {
        Fail(FetchStatus::kBadStatus, "HTTP status " + std::to_string(status_));
        return false;
    }
    if (!content_length_) {
        Fail(FetchStatus::kNoLength, "no Content-Length");
        return false;
    }
    if (kind_ == RequestKind::kProbe) {
        return true;
    }
    position_ = resumed_answer ? offset_ : 0;
    if (*content_length_ > UINT64_MAX - position_) {
        Fail(FetchStatus::kBadStatus, "length out of range");
        return false;
    }
    end_ = position_ + *content_length_;
    file_ = platform::OpenForWriting(target_, !resumed_answer, platform::kFileMode);
    if (!file_.Valid()) {
        Fail(FetchStatus::kFileError, ErrnoText("open"));
        return false;
    }
    // The package's mode whatever the umask.
    if (const int error = platform::SetMode(file_.Get(), platform::kFileMode); error != 0) {
        Fail(FetchStatus::kFileError, ErrnoText("fchmod", error));
        return false;
    }
    if (resumed_answer) {
        const std::optional<platform::FileStatus> info = platform::StatusOf(file_.Get());
        if (!info || info->size < offset_) {
            Fail(FetchStatus::kFileError, "the partial file changed");
            return false;
        }
        // Whatever lies beyond the offset is replaced by the answer.
        if (const int error = platform::Truncate(file_.Get(), offset_); error != 0) {
            Fail(FetchStatus::kFileError, ErrnoText("ftruncate", error));
            return false;
        }
    }
    return true;
}

bool Exchange::Write(const char* data, std::size_t length) {
    if (length > end_ - position_) {
        Fail(FetchStatus::kTransferFailed, "more data than announced");
        return false;
    }
    if (const int error = platform::WriteAllAt(file_.Get(), position_, data, length); error != 0) {
        Fail(FetchStatus::kFileError, ErrnoText("write", error));
        return false;
    }
    position_ += length;
    if (options_.progress) {
        options_.progress(position_, end_);
    }
    return true;
}

std::uint64_t Exchange::CurrentFileSize() const {
    const std::optional<platform::FileStatus> info =
        platform::StatusOfPath(target_, platform::FinalLink::kFollow);
    return info ? info->size : 0;
}

FetchResult Exchange::Run(const std::string& url) {
    FetchResult result;
    CurlHandle curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl) {
        result.status = FetchStatus::kSessionFailed;
        result.error = "curl_easy_init failed";
        return result;
    }
    HeaderList headers(nullptr, &curl_slist_free_all);
    if (kind_ == RequestKind::kResume) {
        const std::string range = "Range:bytes=" + std::to_string(offset_) + "-";
        headers.reset(curl_slist_append(nullptr, range.c_str()));
        if (!headers) {
            result.status = FetchStatus::kSessionFailed;
            result.error = "out of memory";
            return result;
        }
    }
    char error_buffer[CURL_ERROR_SIZE] = {};
    CURL* handle = curl.get();
    bool set_up = true;
    const auto set = [&set_up](CURLcode code) { set_up = set_up && code == CURLE_OK; };
    set(curl_easy_setopt(handle, CURLOPT_URL, url.c_str()));
    set(curl_easy_setopt(handle, CURLOPT_USERAGENT, options_.userAgent.c_str()));
    set(curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https"));
    set(curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https"));
    set(curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L));
    set(curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 10L));
    set(curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L));
    set(curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS,
                         static_cast<long>(options_.connectTimeout.count())));
    set(curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, options_.lowSpeedLimit));
    set(curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options_.lowSpeedTime.count())));
    set(curl_easy_setopt(handle, CURLOPT_BUFFERSIZE, static_cast<long>(options_.blockSize)));
    set(curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &Exchange::OnHeader));
    set(curl_easy_setopt(handle, CURLOPT_HEADERDATA, this));
    set(curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &Exchange::OnBody));
    set(curl_easy_setopt(handle, CURLOPT_WRITEDATA, this));
    set(curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L));
    set(curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &Exchange::OnProgress));
    set(curl_easy_setopt(handle, CURLOPT_XFERINFODATA, this));
    set(curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_buffer));
    if (headers) {
        set(curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get()));
    }
    if (options_.noProxy) {
        set(curl_easy_setopt(handle, CURLOPT_NOPROXY, options_.noProxy->c_str()));
    }
    if (!set_up) {
        result.status = FetchStatus::kSessionFailed;
        result.error = "cannot set up the transfer";
        return result;
    }

    const CURLcode code = StopAsked() ? CURLE_ABORTED_BY_CALLBACK : curl_easy_perform(handle);
    if (code == CURLE_ABORTED_BY_CALLBACK && !accepted_) {
        stopped_ = true;
    }
    if (code == CURLE_OK && !accepted_) {
        // An answer without a body.
        Accept();
    }
    const int close_error = file_.Close();
    result.httpStatus = status_;
    const auto finish = [&](FetchStatus status, std::string error) {
        result.status = status;
        result.error = std::move(error);
        result.size = kind_ == RequestKind::kProbe ? 0 : CurrentFileSize();
        return result;
    };
    if (failure_) {
        return finish(*failure_, error_);
    }
    if (stopped_) {
        return finish(FetchStatus::kStopped, "stopped");
    }
    if (kind_ == RequestKind::kProbe && probe_done_) {
        return finish(FetchStatus::kComplete, "");
    }
    const std::string curl_error = error_buffer[0] != '\0' ? error_buffer : curl_easy_strerror(code);
    if (code != CURLE_OK) {
        return finish(accepted_ ? FetchStatus::kTransferFailed : FetchStatus::kConnectFailed, curl_error);
    }
    if (close_error != 0) {
        return finish(FetchStatus::kFileError, ErrnoText("close", close_error));
    }
    if (kind_ != RequestKind::kProbe && position_ != end_) {
        return finish(FetchStatus::kTransferFailed, "short body");
    }
    return finish(FetchStatus::kComplete, "");
}

}  // namespace

bool IsFetchableUrl(const std::string& url) {
    return StartsWithNoCase(url, "http://") || StartsWithNoCase(url, "https://");
}

std::optional<std::string> UrlServer(const std::string& url) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), &curl_url_cleanup);
    char* host = nullptr;
    char* port = nullptr;
    std::optional<std::string> server;
    if (parsed && curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0) == CURLUE_OK &&
        curl_url_get(parsed.get(), CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
        std::string text = std::string(host) + ":" + port;
        for (char& c : text) {
            if (c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c - 'A' + 'a');
            }
        }
        server = std::move(text);
    }
    curl_free(host);
    curl_free(port);
    return server;
}

FetchResult FetchToFile(const std::string& url, const std::filesystem::path& target,
                        const FetchOptions& options) {
    if (!IsFetchableUrl(url)) {
        FetchResult refused;
        refused.status = FetchStatus::kBadUrl;
        refused.error = "only http and https are fetched";
        return refused;
    }
    EnsureCurlGlobal();

    const std::optional<platform::FileStatus> info =
        platform::StatusOfPath(target, platform::FinalLink::kRefuse);
    if (!info) {
        if (errno != ENOENT) {
            FetchResult failed;
            failed.status = FetchStatus::kFileError;
            failed.error = ErrnoText("stat");
            return failed;
        }
        return Exchange(options, target, RequestKind::kFresh).Run(url);
    }
    if (!info->regular) {
        FetchResult refused;
        refused.status = FetchStatus::kFileError;
        refused.error = "not a regular file";
        return refused;
    }
    const std::uint64_t have = info->size;

    Exchange probe(options, target, RequestKind::kProbe);
    FetchResult probed = probe.Run(url);
    if (!probed.ok()) {
        probed.size = have;
        return probed;
    }
    const std::uint64_t length = *probe.ContentLength();
    if (have == length) {
        probed.status = FetchStatus::kAlreadyComplete;
        probed.size = have;
        return probed;
    }
    // A file longer than the server's is not this package: fetch it again.
    if (have > length) {
        return Exchange(options, target, RequestKind::kFresh).Run(url);
    }
    return Exchange(options, target, RequestKind::kResume, have, length).Run(url);
}
