// Feeds arbitrary answers to the web-service proxy: the first byte picks the operation, the rest is what
// the service sends back (HTTP head and body). No socket is opened.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/service/web_service_client.h"

namespace {

// Cursor over the bytes still to be served as the answer. Receive is what moves offset, by no more
// than what remains, so offset never passes size. It does not own data, which is the fuzzer's
// buffer and is good for one run.
struct Input {
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t offset = 0;
};

Input g_input;

// Any non-negative number stands for the connection; nothing ever touches it as a descriptor.
constexpr SOAP_SOCKET kFakeSocket = 1 << 20;

// Reports a connection at once for whatever host and port are asked for, so the proxy goes on to
// send its request and read the answer.
SOAP_SOCKET Open(struct soap*, const char*, const char*, int) {
    return kFakeSocket;
}
int Close(struct soap*) {
    return SOAP_OK;
}
int CloseSocket(struct soap*, SOAP_SOCKET) {
    return SOAP_OK;
}
int ShutdownSocket(struct soap*, SOAP_SOCKET, int) {
    return SOAP_OK;
}
int Poll(struct soap*) {
    return SOAP_OK;
}
// Drops the request and reports it as sent, since the answer does not depend on it.
int Send(struct soap*, const char*, size_t) {
    return SOAP_OK;
}

// Serves the next piece of the input. With 200 bytes the reads give 97, 97 and 6, then 0, which
// gSOAP takes as the end of the data.
size_t Receive(struct soap*, char* buffer, size_t length) {
    // Small pieces, so the reader also meets texts cut across reads.
    size_t n = std::min({length, g_input.size - g_input.offset, size_t{97}});
    std::memcpy(buffer, g_input.data + g_input.offset, n);
    g_input.offset += n;
    return n;
}

// Reads a string up to its NUL, so that a sanitizer build notices text that is unterminated or
// already freed. An absent element, which is a null pointer, counts as 0.
size_t Touch(const char* text) {
    return text != nullptr ? std::strlen(text) : 0;
}

// Reads every string reachable from one catalog item and returns their summed length. The sum has
// no meaning of its own; it ties the reads to a result that the entry point keeps.
size_t Walk(const ns1__Content* item) {
    if (item == nullptr) {
        return 0;
    }
    size_t total = Touch(item->ID) + Touch(item->NAME) + Touch(item->VERSION) + Touch(item->DESC) +
                   Touch(item->KIND) + Touch(item->ALLOS) + Touch(item->MSGKIND) + Touch(item->AUTOINSTALL) +
                   Touch(item->INDEPENDENTINSTALL) + Touch(item->DOWNLOADURL) + Touch(item->FILESIZE) +
                   Touch(item->CHKKIND) + Touch(item->CHKARG1) + Touch(item->CHKARG2) + Touch(item->CHKARG3) +
                   Touch(item->CHKARG4) + Touch(item->CHKARG5) + Touch(item->STATUS) +
                   Touch(item->BULLETINEDATE) + Touch(item->OS);
    if (item->GROUPITEM != nullptr) {
        // The group and each of its entries are checked for null separately, because an answer may
        // leave out either one.
        for (int i = 0; i < item->GROUPITEM->__sizeEXCLUEITEM; ++i) {
            if (const ns1__EXCLUEITEM* entry = item->GROUPITEM->EXCLUEITEM[i]) {
                total += Touch(entry->EXITEMID);
            }
        }
    }
    if (item->GROUPOS != nullptr) {
        for (int i = 0; i < item->GROUPOS->__sizeITEMOS; ++i) {
            if (const ns1__ITEMOS* entry = item->GROUPOS->ITEMOS[i]) {
                total += Touch(entry->ITEMOSVERSION);
            }
        }
    }
    if (item->GROUPCMD != nullptr) {
        for (int i = 0; i < item->GROUPCMD->__sizeITEMCMDLINE; ++i) {
            if (const ns1__ITEMCMDLINE* entry = item->GROUPCMD->ITEMCMDLINE[i]) {
                total += Touch(entry->ITEMCMD) + Touch(entry->ITEMCMDARG1) + Touch(entry->ITEMCMDARG2) +
                         Touch(entry->ITEMCMDARG3) + Touch(entry->ITEMCMDARG4) + Touch(entry->ITEMCMDARG5);
            }
        }
    }
    return total;
}

size_t Walk(const ns1__Update* entry) {
    if (entry == nullptr) {
        return 0;
    }
    return Touch(entry->UPDATENAME) + Touch(entry->UPDATESECTION) +
           Touch(entry->EQUAL_USCOREOR_USCOREGREATER_USCORETHAN) +
           Touch(entry->EQUAL_USCOREOR_USCORESMALLER_USCORETHAN) + Touch(entry->CMDLINE) +
           Touch(entry->DOWNLOADURL);
}

// Runs one proxy operation and walks what it returned. The remainder by 4 makes every byte valid:
// 6 gives 2 and so GetChkContentCatalog. Requests and responses come from soap_new_ functions, so
// the context owns them and nothing is deleted here.
size_t Call(TAVWebServiceSoap& proxy, uint8_t operation) {
    struct soap* soap = proxy.context();
    size_t total = 0;
    switch (operation % 4) {
        case 0: {
            auto* response = soap_new__ns1__GetContentCatalogResponse(soap);
            // The result is looked at only after SOAP_OK, and its nested pointers are tested from
            // the outside in before the list is used.
            if (proxy.GetContentCatalog(soap_new__ns1__GetContentCatalog(soap), response) == SOAP_OK &&
                response->GetContentCatalogResult != nullptr &&
                response->GetContentCatalogResult->ContentList != nullptr) {
                const ns1__ArrayOfContent* items = response->GetContentCatalogResult->ContentList;
                for (int i = 0; i < items->__sizeContent; ++i) {
                    total += Walk(items->Content[i]);
                }
            }
            break;
        }
        case 1: {
            auto* response = soap_new__ns1__GetTAVVesionResponse(soap);
            if (proxy.GetTAVVesion(soap_new__ns1__GetTAVVesion(soap), response) == SOAP_OK &&
                response->GetTAVVesionResult != nullptr &&
                response->GetTAVVesionResult->Application != nullptr) {
                const ns1__ArrayOfUpdate* entries = response->GetTAVVesionResult->Application;
                for (int i = 0; i < entries->__sizeUpdate; ++i) {
                    total += Walk(entries->Update[i]);
                }
            }
            break;
        }
        case 2: {
            auto* response = soap_new__ns1__GetChkContentCatalogResponse(soap);
            if (proxy.GetChkContentCatalog(soap_new__ns1__GetChkContentCatalog(soap), response) == SOAP_OK) {
                // This result is a plain value rather than a tree, so adding it to the total is
                // enough to read it.
                total += static_cast<size_t>(response->GetChkContentCatalogResult);
            }
            break;
        }
        // Reached only by remainder 3.
        default: {
            auto* response = soap_new__ns1__LogInstallationResultResponse(soap);
            if (proxy.LogInstallationResult(soap_new__ns1__LogInstallationResult(soap), response) ==
                SOAP_OK) {
                total += static_cast<size_t>(response->LogInstallationResultResult);
            }
            break;
        }
    }
    return total;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Without a first byte there is no operation to pick, and size - 1 below would wrap around.
    if (size == 0) {
        return 0;
    }
    // Starts the cursor afresh, so nothing carries over from the previous input. A one-byte input
    // leaves an empty answer.
    g_input = Input{data + 1, size - 1, 0};
    ServiceOptions options;
    options.max_response_bytes = 1024 * 1024;
    CWebServiceClient client("http://fuzz.invalid/tavwebservice/tavwebservice.asmx", options);
    struct soap* soap = client.proxy()->context();
    if (soap == nullptr) {
        return 0;
    }
    // The callbacks must be in place before Call, otherwise gSOAP would use its own and try a real
    // connection.
    soap->fopen = Open;
    soap->fclose = Close;
    soap->fclosesocket = CloseSocket;
    soap->fshutdownsocket = ShutdownSocket;
    soap->fpoll = Poll;
    soap->fsend = Send;
    soap->frecv = Receive;
    // The volatile store keeps the compiler from dropping the walk as unused work.
    volatile size_t total = Call(*client.proxy(), data[0]);
    (void)total;
    // Runs after the call and while the client still exists, so the fault text is also built for
    // answers that failed to parse.
    volatile size_t fault = GetSoapFaultText(&client).size();
    (void)fault;
    return 0;
}
