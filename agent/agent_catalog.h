#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <qxxml/QXDom.h>

#include "engine/catalog/catalog_search.h"
#include "engine/catalog/item_list.h"
#include "engine/common/test_mode.h"
#include "engine/service/web_service_client.h"

// The agent's item list and its catalog documents: "SearchedCatalog.xml" (read), "DownloadedCatalog.xml"
// (written, read back, entries removed) and the package files in "Downloads" and "Archives".
namespace agent {

// The main thread's order: AUTOINSTALL descending, then KIND ascending.
int CompareAutoInstallKind(const UpdateItem& a, const UpdateItem& b);
// The per-kind lists' order: INDEPENDENTINSTALL ascending (grouped items before independent ones).
int CompareIndependentInstall(const UpdateItem& a, const UpdateItem& b);

// AUTOINSTALL begins with '1'.
bool IsAutomaticItem(const UpdateItem& item);

// The agent's web-service client: the engine's client and the lists ArrangeItem sorts into.
struct AgentServiceClient {
    // Null: the agent's built-in endpoint.
    explicit AgentServiceClient(const char* endpoint = nullptr);

    std::unique_ptr<CWebServiceClient> service;
    MXSortedPtrList kind5{CompareIndependentInstall};
    MXSortedPtrList kind15{CompareIndependentInstall};
    MXSortedPtrList kind25{CompareIndependentInstall};
    MXPtrList<UpdateItem> plain;

    void ClearLists();
};

// The agent's catalog inquiry: the request values gathered in the agent's form (model and serial read
// also in test mode, the agent's language names), then GetContentCatalog with `client`'s service into
// `context`'s item list, arranged by ArrangeItem. `mode` gives the test flag and the test file's model
// and serial. 1 / 0.
int QueryContentCatalog(AgentServiceClient& client, CatalogSearchContext& context, const TestMode& mode);

// The agent's install order: automatic items of KIND 5, 15, 25 (each kind: its first item first when
// independent, then the grouped ones, then the other independent ones), then the non-automatic items in
// arrival order. Automatic items of any other KIND are dropped (logged).
void ArrangeItem(AgentServiceClient& client, MXSortedPtrList& items);

// Loads the automatic items of "DownloadedCatalog.xml" into `items` (downloaded flag set) and arranges
// them. 1 when the document was read, else 0 (logged).
int MakeDownloadXmlList(AgentServiceClient& client, MXSortedPtrList& items);

// Records the downloaded items of `items` in "DownloadedCatalog.xml".
void DownloadedCatalogxml(const MXSortedPtrList& items);

// 1 when an Item whose ID (unescaped) equals `id` was removed from "DownloadedCatalog.xml", else 0.
int DeleteItem_DownloadCatalogXML(std::string_view id);

// 1 when "SearchedCatalog.xml" cannot be read (logged) or holds no "content" element, else 0.
int SearchedCatalogIsEmpty();

// Deletes "DownloadedCatalog.xml" and, when that succeeded, writes it again with an empty root.
void ResetDownloadedCatalog();

// How DeleteGarbageItemFile judges a file.
enum class GarbageMode {
    kDownloads = 0,  // a file is kept when it is a listed item's download path
    kArchives = 1,   // a file is kept when its folder is, or lies inside, a listed item's archive folder
};

// Deletes what no listed item refers to inside `folder` (which must be the product folder's "Downloads"
// or "Archives"); links are removed, never followed. 1, or 0 for an empty or other folder.
int DeleteGarbageItemFile(const MXSortedPtrList& items, GarbageMode mode, const std::string& folder);

// Deletes "Downloads/<name><extension>" and the files of "Archives/<name>", logging each.
void DeletePackageFiles(const std::string& name, const std::string& extension);
// Deletes the files directly in `target` and then `target`, walking the tree below `root`, logging each.
// 1, or 0 for an empty text or a missing root.
int DeleteArchiveFile(const std::string& root, const std::string& target);

// 1 when some listed item's download path or archive folder equals `path`, else 0.
int IsPathOfListedItem(const MXSortedPtrList& items, std::string_view path);

// The first listed item whose ID equals `id`; null for an empty ID or none.
UpdateItem* FindUpdateItemById(std::string_view id, MXSortedPtrList& items);

// 30, lowered to the MSGKIND (unsigned) of each listed item that is smaller.
int SmallestMsgKind(const MXSortedPtrList& items);

// The MSGKIND of an item as SmallestMsgKind compares it.
unsigned MsgKindOf(const UpdateItem& item);

// Logs the listed items under a "Searched Item" banner.
void LogSearchedItems(const MXSortedPtrList& items);

// The text of the first element `tag` at or below `element` (pre-order); empty when none.
std::string GetChildText(QXElement* element, std::string_view tag);

}  // namespace agent
