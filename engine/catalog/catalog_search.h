#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include <qxxml/QXDom.h>

#include "engine/catalog/item_list.h"
#include "engine/catalog/machine_probe.h"
#include "engine/inventory/machine_info.h"
#include "engine/service/web_service_client.h"

struct CheckProgress;

// What a catalog search works on; none of it is owned here.
// A document the search could not save: its path and the errno value of the failure (0 when unknown).
struct DocumentSaveFailure {
    std::filesystem::path path;
    int error = 0;
};

struct CatalogSearchContext {
    CWebServiceClient* client = nullptr;
    MXSortedPtrList* items = nullptr;
    MachineInfo* machine = nullptr;
    MachineProbe* probe = nullptr;
    CheckProgress* progress = nullptr;            // may be null
    DocumentSaveFailure* save_failure = nullptr;  // may be null: receives the first document not saved
};

// The documents, in the product folder.
inline constexpr char kContentCatalogFile[] = "ContentCatalog.xml";
inline constexpr char kSearchedCatalogFile[] = "SearchedCatalog.xml";

// An item rejected because its ID cannot serve as a file or queue name.
inline constexpr int kReasonInvalidId = 101;

// Asks the service for this machine's catalog, writes "ContentCatalog.xml", fills the exclusion list and
// runs SearchedCatalog. 0 when the call fails (nothing written), else the result of SearchedCatalog.
int GetContentCatalog(CatalogSearchContext& context, const char* model, const char* serial, const char* kind,
                      const char* version, const char* language, bool test);

// Handles a catalog answer (which may be null): empties the exclusion list, writes "ContentCatalog.xml"
// and fills the exclusion list from every entry, then runs SearchedCatalog. 0 when a document could not be
// saved, else the result of SearchedCatalog.
int HandleCatalogAnswer(CatalogSearchContext& context, const ns1__ContentCatalog* catalog);

// Filters the catalog into the item list and "SearchedCatalog.xml"; a catalog without entries (or
// without a content list) gives an empty list and a document with its root alone. 1; 0 when the document
// could not be saved (the earlier one stays).
int SearchedCatalog(const ns1__ContentCatalog* catalog, CatalogSearchContext& context);

// Whether an entry (its texts copied into `item`) applies to this machine, by the search's tests in order;
// a rejection is logged with its `reason` code.
bool IsApplicable(const ns1__Content& content, const UpdateItem& item, CatalogSearchContext& context,
                  int& reason);

int IsExcludedItem(const CWebServiceClient* client, std::string_view id);
void ClearExclusionList(CWebServiceClient* client);
// 1 when the item's GROUPOS list has an entry whose ITEMOSVERSION equals `version`.
int HasOsVersion(const ns1__Content* item, std::string_view version);
// 1 when the item's GROUPCMD list has a present entry with an ITEMCMD text (an empty text counts).
int HasItemCommand(const ns1__Content* item);

// True for an ID that can become a file and queue name: not empty, at most UpdateItem::kMaxIdBytes bytes,
// no '/', '\', ':', '|', "..", or control character.
bool IsValidCatalogId(std::string_view id);

// The decimal number at the start of a text (optional blanks and sign), 0 when there is none.
int LeadingNumber(std::string_view text);
