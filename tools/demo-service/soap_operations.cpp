/*
 * Answers one SOAP request held in memory, with no socket. ServeSoapRequest sets up a gSOAP
 * context whose input and output callbacks work on an Exchange reached through soap->user, and
 * soap_serve parses the body and calls one of the __ns2__ functions. These return the injected
 * fault if one is configured; otherwise they fill the response from an XML file, a constant, or
 * the configured result once a report line is written. Documents read from files live in a second
 * context, which must last until the answer has been written.
 */
#include "soap_operations.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <sstream>

#include "engine/common/product_paths.h"
#include "soapH.h"

namespace {

constexpr soap_mode kInputMode = SOAP_C_UTFSTRING | SOAP_ENC_PLAIN;
// SOAP_XML_TREE writes the answer as a plain tree, without id and href links between elements.
constexpr soap_mode kOutputMode = SOAP_C_UTFSTRING | SOAP_XML_TREE | SOAP_ENC_PLAIN;

// One request: its body, the answer written so far, and a second context for the documents the answer
// is read from (their objects stay valid until the answer has been written).
struct Exchange {
    const ServiceData* data = nullptr;
    // A view of the caller's body, which must stay alive until soap_serve returns.
    std::string_view input;
    // Bytes of `input` already handed to gSOAP; never more than its size.
    size_t offset = 0;
    std::string output;
    // Made by the first ReadDocument that finds its file; stays null for operations that read
    // none.
    struct soap* documents = nullptr;
};

Exchange& ExchangeOf(struct soap* soap) {
    return *static_cast<Exchange*>(soap->user);
}

// Hands out the body piece by piece. With a 10-byte body and room for 4, the calls return 4, 4, 2
// and then 0, which gSOAP takes as the end of the input.
size_t ReceiveBody(struct soap* soap, char* buffer, size_t length) {
    Exchange& exchange = ExchangeOf(soap);
    size_t n = std::min(length, exchange.input.size() - exchange.offset);
    std::memcpy(buffer, exchange.input.data() + exchange.offset, n);
    exchange.offset += n;
    return n;
}

int SendAnswer(struct soap* soap, const char* bytes, size_t length) {
    ExchangeOf(soap).output.append(bytes, length);
    return SOAP_OK;
}

// The order matters: soap_destroy deletes the C++ objects, soap_end the remaining data, and
// soap_free the context itself. Null is accepted because an exchange may never have needed its
// document context.
void FreeContext(struct soap* soap) {
    if (soap != nullptr) {
        soap_destroy(soap);
        soap_end(soap);
        soap_free(soap);
    }
}

std::optional<std::string> ReadTextFile(const std::filesystem::path& path) {
    // O_NOFOLLOW refuses a link as the last part of the path, and O_NONBLOCK keeps the open of a
    // FIFO from hanging.
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return std::nullopt;
    }
    std::string text;
    char buffer[16 * 1024];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    // `n` still holds the last read: 0 at the end of the file, negative on an error, in which case
    // the partial text is dropped.
    if (n < 0) {
        return std::nullopt;
    }
    return text;
}

// Reads the document at `path` (placeholders filled in) as a T into the exchange's document context.
// Null with `missing` set when there is no such file; null otherwise when it does not parse.
template <typename T, T* (*New)(struct soap*, int), int (*Reader)(struct soap*, T*)>
T* ReadDocument(struct soap* soap, const std::filesystem::path& path, bool& missing) {
    Exchange& exchange = ExchangeOf(soap);
    auto text = ReadTextFile(path);
    // Set by any failure to open or read, a symbolic link included, and not just by an absent
    // file. Callers then fall back to another answer, whereas a parse failure becomes a fault.
    missing = !text.has_value();
    if (missing) {
        return nullptr;
    }
    // One context serves all documents of the exchange, so a second read adds to it and leaves the
    // first one's objects valid.
    if (exchange.documents == nullptr) {
        exchange.documents = soap_new1(SOAP_C_UTFSTRING);
        if (exchange.documents == nullptr) {
            return nullptr;
        }
        soap_set_namespaces(exchange.documents, namespaces);
    }
    std::istringstream in(FillPlaceholders(*text, *exchange.data));
    exchange.documents->is = &in;
    T* document = New(exchange.documents, -1);
    int status = document != nullptr ? Reader(exchange.documents, document) : SOAP_EOM;
    // `in` ends with this call, so the longer-lived context must not keep its address.
    exchange.documents->is = nullptr;
    if (status != SOAP_OK) {
        fprintf(stderr, "patchwell-demo-service: %s does not parse (gSOAP status %d)\n", path.c_str(),
                status);
        return nullptr;
    }
    return document;
}

ns1__ContentCatalog* ReadCatalog(struct soap* soap, const std::filesystem::path& path, bool& missing) {
    return ReadDocument<ns1__ContentCatalog, soap_new_ns1__ContentCatalog, soap_read_ns1__ContentCatalog>(
        soap, path, missing);
}

ns1__SelfUpdateList* ReadClientUpdates(struct soap* soap, const std::filesystem::path& path, bool& missing) {
    return ReadDocument<ns1__SelfUpdateList, soap_new_ns1__SelfUpdateList, soap_read_ns1__SelfUpdateList>(
        soap, path, missing);
}

// The injected Fault, or SOAP_OK.
int InjectedFault(struct soap* soap) {
    // Each operation asks this first, so a configured fault stops it before a file is read or a
    // report is written.
    const std::string& code = ExchangeOf(soap).data->options->fault_code;
    if (code.empty()) {
        return SOAP_OK;
    }
    *soap_faultcode(soap) = soap_strdup(soap, code.c_str());
    *soap_faultstring(soap) = "Fault sent by the demo service";
    return SOAP_FAULT;
}

// Control characters and tabs in a report field become '?', so one report stays one line.
std::string ReportField(const char* text) {
    // A null field becomes empty, so the columns of the report keep their places.
    std::string field = text != nullptr ? text : "";
    for (char& c : field) {
        // Without the cast, UTF-8 bytes would be negative where char is signed and would be
        // replaced too.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            c = '?';
        }
    }
    return field;
}

// The mutex lets one thread at a time write its line. A short write counts as failure, and so does
// a failed close, which is called first so that it runs in either case.
bool AppendReport(const ServiceData& data, const std::string& line) {
    std::lock_guard lock(*data.report_mutex);
    int fd =
        open(data.options->reports.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    bool written = write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    return close(fd) == 0 && written;
}

}  // namespace

// Works in one pass from left to right and does not scan inserted values again. In
// "a{{SIZE:x.zip}}b" open_at is 1 and close_at 13, the key is "SIZE:x.zip", and copying goes on at
// 15; for a 12-byte package the result is "a12b".
std::string FillPlaceholders(std::string_view text, const ServiceData& data) {
    std::string out;
    size_t at = 0;
    for (;;) {
        size_t open_at = text.find("{{", at);
        size_t close_at = open_at == std::string_view::npos ? open_at : text.find("}}", open_at + 2);
        // With no "{{" left, or one that is never closed, the rest is copied as it stands.
        if (close_at == std::string_view::npos) {
            out.append(text.substr(at));
            return out;
        }
        out.append(text.substr(at, open_at - at));
        std::string_view key = text.substr(open_at + 2, close_at - open_at - 2);
        std::optional<std::string> value;
        if (key == "BASE_URL") {
            value = data.base_url;
        } else if (key.substr(0, 5) == "SIZE:") {
            if (auto size = data.packages->Size(key.substr(5))) {
                value = std::to_string(*size);
            }
        }
        out.append(value ? *value : std::string(text.substr(open_at, close_at + 2 - open_at)));
        at = close_at + 2;
    }
}

SoapAnswer ServeSoapRequest(const ServiceData& data, std::string_view body) {
    SoapAnswer answer;
    struct soap* soap = soap_new2(kInputMode, kOutputMode);
    if (soap == nullptr) {
        answer.fault = true;
        return answer;
    }
    soap_set_namespaces(soap, namespaces);
    Exchange exchange;
    exchange.data = &data;
    exchange.input = body;
    soap->user = &exchange;
    soap->frecv = ReceiveBody;
    soap->fsend = SendAnswer;
    soap->max_keep_alive = 0;
    // For a failed operation soap_serve writes the Fault through SendAnswer as well, so `xml`
    // holds it and the flag tells it from a normal answer.
    answer.fault = soap_serve(soap) != SOAP_OK;
    answer.xml = std::move(exchange.output);
    // The response can point to objects of the document context, so both contexts are freed only
    // after serializing is done.
    FreeContext(soap);
    FreeContext(exchange.documents);
    return answer;
}

int __ns2__GetContentCatalog(struct soap* soap, _ns1__GetContentCatalog* request,
                             _ns1__GetContentCatalogResponse& response) {
    if (int fault = InjectedFault(soap)) {
        return fault;
    }
    const std::filesystem::path catalogs = ExchangeOf(soap).data->options->data / "catalogs";
    std::string model = request != nullptr && request->model != nullptr ? request->model : "";
    bool missing = true;
    ns1__ContentCatalog* catalog = nullptr;
    // The model comes from the request and becomes part of a path. A refused name leaves `missing`
    // true and gets the default catalog.
    if (IsSafeFileName(model + ".xml")) {
        catalog = ReadCatalog(soap, catalogs / (model + ".xml"), missing);
    }
    if (missing) {
        catalog = ReadCatalog(soap, catalogs / "default.xml", missing);
    }
    // Reached when the default is missing as well: the answer is then an empty catalog, not a
    // fault. A model's own file that does not parse gives a fault and does not fall back to the
    // default.
    if (missing) {
        catalog = soap_new_ns1__ContentCatalog(soap);
        catalog->ContentList = soap_new_ns1__ArrayOfContent(soap);
    } else if (catalog == nullptr) {
        return soap_receiver_fault(soap, "The catalog file does not parse", nullptr);
    }
    response.GetContentCatalogResult = catalog;
    return SOAP_OK;
}

int __ns2__GetTAVVesion(struct soap* soap, _ns1__GetTAVVesion*, _ns1__GetTAVVesionResponse& response) {
    if (int fault = InjectedFault(soap)) {
        return fault;
    }
    bool missing = true;
    ns1__SelfUpdateList* list =
        ReadClientUpdates(soap, ExchangeOf(soap).data->options->data / "client-updates.xml", missing);
    // No file means no updates, answered with an empty list.
    if (missing) {
        list = soap_new_ns1__SelfUpdateList(soap);
        list->Application = soap_new_ns1__ArrayOfUpdate(soap);
    } else if (list == nullptr) {
        return soap_receiver_fault(soap, "The client-update file does not parse", nullptr);
    }
    response.GetTAVVesionResult = list;
    return SOAP_OK;
}

int __ns2__GetChkContentCatalog(struct soap* soap, _ns1__GetChkContentCatalog*,
                                _ns1__GetChkContentCatalogResponse& response) {
    if (int fault = InjectedFault(soap)) {
        return fault;
    }
    response.GetChkContentCatalogResult = 0;
    return SOAP_OK;
}

int __ns2__LogInstallationResult(struct soap* soap, _ns1__LogInstallationResult* request,
                                 _ns1__LogInstallationResultResponse& response) {
    if (int fault = InjectedFault(soap)) {
        return fault;
    }
    const ServiceData& data = *ExchangeOf(soap).data;
    std::string line;
    // One line holds five tab-separated columns; ReportField has already replaced tabs inside the
    // values. Without a request the line stays empty and nothing is appended.
    if (request != nullptr) {
        line = ReportField(request->model) + "\t" + ReportField(request->serial) + "\t" +
               ReportField(request->kind) + "\t" + ReportField(request->version) + "\t" +
               ReportField(request->code) + "\n";
    }
    if (!AppendReport(data, line)) {
        return soap_receiver_fault(soap, "The report cannot be written", nullptr);
    }
    // The configured result is sent only after the line has been written.
    response.LogInstallationResultResult = data.options->report_result;
    return SOAP_OK;
}
