/*
 * Asks the service for the client updates, turns each record of the answer into an entry of the
 * caller's list and mirrors the records into an XML file in the product folder.
 * QueryClientVersionList supplies the OS type and version and hands over to GetTAVVersion, which
 * builds the request in the proxy's gSOAP context, makes the call and walks the answer once,
 * feeding both the document and the list. The XML file is secondary: when it cannot be built or
 * saved, the list is still filled and the result is still 1.
 */
#include "engine/selfupdate/self_update_list.h"

#include <array>
#include <filesystem>
#include <memory>
#include <optional>

#include "engine/catalog/xml_text.h"
#include "engine/common/debug_log.h"
#include "engine/common/product_paths.h"
#include "engine/common/text_conversion.h"
#include "engine/common/xml_element.h"
#include "engine/inventory/os_version.h"

namespace {

// AppendUpdate pairs these names with kFields by index, so a new field must go into both arrays at
// the same place.
constexpr std::array<const char*, 6> kFieldNames = {
    "UPDATENAME", "UPDATESECTION", "EQUAL_OR_GREATER_THAN", "EQUAL_OR_SMALLER_THAN",
    "CMDLINE",    "DOWNLOADURL"};

// Pointers to members let one loop read all six texts of a record. gSOAP spells an underscore of
// an XML name as "_USCORE" in C++ identifiers, hence the long names of the two bounds.
constexpr std::array<char * ns1__Update::*, 6> kFields = {
    &ns1__Update::UPDATENAME,
    &ns1__Update::UPDATESECTION,
    &ns1__Update::EQUAL_USCOREOR_USCOREGREATER_USCORETHAN,
    &ns1__Update::EQUAL_USCOREOR_USCORESMALLER_USCORETHAN,
    &ns1__Update::CMDLINE,
    &ns1__Update::DOWNLOADURL};

// Keeps a null text away from the "%s" of the log calls.
const char* Text(const char* text) {
    return text != nullptr ? text : "";
}

void LogBanner() {
    const std::string line(62, '-');
    DebugLog("%s", "");
    DebugLog("%s", line.c_str());
    DebugLog("%s", "\tGetTAVVersion");
    DebugLog("%s", line.c_str());
}

// On success `application` points at the element that takes the updates. It lives inside the
// returned document, so it must not be used after the document is gone, nor when the result is
// null.
std::unique_ptr<QXDocument> NewVersionDocument(QXElement*& application) {
    auto document = std::make_unique<QXDocument>();
    QXElement* root = document->createElement("SelfUpdateList");
    if (root == nullptr || document->appendChild(root) == nullptr) {
        // A root that was not linked has no owner yet and is deleted by hand; deleting null does
        // nothing, which covers a failed createElement.
        delete root;
        return nullptr;
    }
    application = AppendChildElement(document.get(), "Application", root, nullptr);
    if (application == nullptr ||
        application->setAttribute("ApplicationName", "NorvanePatchwell") == nullptr) {
        return nullptr;
    }
    return document;
}

void AppendUpdate(QXDocument* document, QXElement* application, const ns1__Update& update) {
    QXElement* element = AppendChildElement(document, "Update", application, nullptr);
    // A record that gets no element is missing from the file only; TakeUpdate still puts it into
    // the list.
    if (element == nullptr) {
        return;
    }
    for (size_t i = 0; i < kFields.size(); ++i) {
        AppendChildElement(document, kFieldNames[i], element, EscapeXmlText(update.*kFields[i]).c_str());
    }
}

// The name or section in the ANSI code page; none for a missing text (the conversion's size 0).
std::optional<std::string> Converted(const char* text) {
    if (text == nullptr) {
        return std::nullopt;
    }
    return Utf8ToAnsi(text);
}

// Only the name and the section go through Utf8ToAnsi; the bounds, the command line and the URL
// enter the entry as they were received.
std::unique_ptr<SelfUpdateEntry> TakeUpdate(int position, const ns1__Update& update) {
    DebugLog("<%d> ", position);
    const std::optional<std::string> name = Converted(update.UPDATENAME);
    const std::optional<std::string> section = Converted(update.UPDATESECTION);
    if (name) {
        DebugLog("\tUPDATENAME : %s ", name->c_str());
    }
    if (section) {
        DebugLog("\tUPDATESECTION : %s ", section->c_str());
    }
    DebugLog("\tEQUAL_OR_GREATER_THAN : %s ", Text(update.EQUAL_USCOREOR_USCOREGREATER_USCORETHAN));
    DebugLog("\tEQUAL_OR_SMALLER_THAN : %s ", Text(update.EQUAL_USCOREOR_USCORESMALLER_USCORETHAN));
    DebugLog("\tCMDLINE : %s ", Text(update.CMDLINE));
    DebugLog("\tDOWNLOADURL : %s ", Text(update.DOWNLOADURL));
    return std::make_unique<SelfUpdateEntry>(
        name ? name->c_str() : nullptr, section ? section->c_str() : nullptr,
        update.EQUAL_USCOREOR_USCOREGREATER_USCORETHAN, update.EQUAL_USCOREOR_USCORESMALLER_USCORETHAN,
        update.CMDLINE, update.DOWNLOADURL);
}

}  // namespace

int GetTAVVersion(CWebServiceClient* client, const char* kind, const char* version,
                  SelfUpdateEntryList& entries) {
    // Emptied before anything can fail, so a 0 from this function never leaves the entries of an
    // earlier call behind.
    entries.RemoveAll();
    TAVWebServiceSoap* proxy = client != nullptr ? client->proxy() : nullptr;
    struct soap* soap = proxy != nullptr ? proxy->context() : nullptr;
    if (soap == nullptr) {
        DebugLog("[GetTAVVersion] Error : %s", GetSoapFaultText(client).c_str());
        return 0;
    }
    // The request, the response and the soap_strdup copies belong to the gSOAP context. Nothing
    // here frees them, and the answer can be read only until the context is cleaned up, which is
    // why the entries take copies.
    _ns1__GetTAVVesion* request = soap_new__ns1__GetTAVVesion(soap);
    _ns1__GetTAVVesionResponse* response = soap_new__ns1__GetTAVVesionResponse(soap);
    if (request == nullptr || response == nullptr) {
        DebugLog("[GetTAVVersion] Error : %s", "out of memory");
        return 0;
    }
    request->kind = kind != nullptr ? soap_strdup(soap, kind) : nullptr;
    request->version = version != nullptr ? soap_strdup(soap, version) : nullptr;
    if (proxy->GetTAVVesion(request, response) != 0) {
        DebugLog("[GetTAVVersion] Error : %s", GetSoapFaultText(client).c_str());
        return 0;
    }
    LogBanner();
    const ns1__SelfUpdateList* list = response->GetTAVVesionResult;
    const ns1__ArrayOfUpdate* updates = list != nullptr ? list->Application : nullptr;
    // An answer without records is a success with an empty list, and a file saved from an earlier
    // answer stays as it is.
    if (updates == nullptr || updates->Update == nullptr || updates->__sizeUpdate <= 0) {
        return 1;
    }
    QXElement* application = nullptr;
    std::unique_ptr<QXDocument> document = NewVersionDocument(application);
    int taken = 0;
    for (int i = 0; i < updates->__sizeUpdate; ++i) {
        const ns1__Update* update = updates->Update[i];
        if (update == nullptr) {
            continue;
        }
        if (document != nullptr) {
            AppendUpdate(document.get(), application, *update);
        }
        // The logged number is the place in the service's array, with null slots counted: when
        // slot 0 is null, the first entry taken is logged as <1>.
        entries.Append(TakeUpdate(i, *update));
        ++taken;
    }
    // With nothing but null slots the document has no updates, so it is not saved over the earlier
    // file.
    if (taken == 0) {
        return 1;
    }
    const std::filesystem::path path = ProductPath(kVersionListFile);
    if (document == nullptr || path.empty() || document->save(path.c_str(), 1) != 0) {
        DebugLog("[GetTAVVersion] cannot save %s", path.c_str());
    }
    return 1;
}

int QueryClientVersionList(CWebServiceClient* client, SelfUpdateEntryList& entries, int& os_type,
                           std::string& os_version) {
    os_version.clear();
    // On this return GetTAVVersion has not run, so `entries` still holds what it held before the
    // call.
    if (GetOsTypeCode(os_type, &os_version) != 1) {
        return 0;
    }
    return GetTAVVersion(client, os_type == 1 ? "1" : "0", os_version.c_str(), entries);
}
