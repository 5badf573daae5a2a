#pragma once

#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/catalog/item_list.h"
#include "engine/inventory/machine_info.h"
#include "engine/service/web_service_client.h"

class CWebServiceClient;

// Documents of the product folder the installation side reads and writes.
inline constexpr char kUpdateHistoryFile[] = "UpdateHistory.xml";
inline constexpr char kDownloadedCatalogFile[] = "DownloadedCatalog.xml";
// Items whose commands span a restart or whose completion is under way, kept until it has ended.
inline constexpr char kPendingHistoryFile[] = "PendingHistory.xml";

// One History element of UpdateHistory.xml, texts as they were before escaping.
struct HistoryEntry {
    std::string id;
    std::string name;
    std::string version;
    std::string desc;
    std::string kind;
    std::string msgkind;
    std::string autoinstall;
    std::string independentinstall;
    std::string bulletinedate;
    std::string installdate;
};

// "Last Update" = CurrentTimeStamp(): 1, or 0 when the product key cannot be opened or written.
int WriteLastUpdateTime();

// The first item of `list` whose ID equals `id` exactly; null when there is none or no list.
UpdateItem* FindUpdateItemById(MXPtrList<UpdateItem>* list, std::string_view id);

// Removes the first Item of DownloadedCatalog.xml whose first ID (unescaped) equals `id`: 1 when one was
// removed and the document saved, else 0 (the file is then not rewritten).
int DeleteItem_DownloadCatalogXML(std::string_view id);

// The texts of the first DownloadedCatalog.xml Item whose ID equals `id` (unescaped); none when there is
// no such Item or the document cannot be read.
std::optional<UpdateItem> ReadDownloadedCatalogItem(std::string_view id);

// Rebuilds every Item of DownloadedCatalog.xml (texts and commands unescaped, downloaded flag set) at the
// tail of `list`, in document order; at most UpdateItem::kMaxCommands commands per item. The number of
// items, or -1 when the document is absent or cannot be parsed.
int LoadDownloadedItems(MXPtrList<UpdateItem>& list);

// What a rebuild of the item list from DownloadedCatalog.xml found.
enum class DownloadedRebuild {
    kNotParsed,   // the document is absent or cannot be parsed: the list is left empty
    kNoDocument,  // parsed, but without a root element: the list is left empty
    kBuilt,       // the list holds the document's items
};

// Empties `list` and rebuilds it from DownloadedCatalog.xml for an installation: one item per Item in
// the list's order (ID, NAME, VERSION, DESC, KIND, MSGKIND, AUTOINSTALL, INDEPENDENTINSTALL, FILESIZE and
// the commands, unescaped; every other field and flag zero), selected when `is_selected` says so for its
// ID. An Item with more than UpdateItem::kMaxCommands commands is refused with a log line.
DownloadedRebuild RebuildItemListFromDownloaded(
    MXSortedPtrList& list, const std::function<bool(const std::string& id)>& is_selected);

// "%04d-%02d-%02d %02d:%02d:%02d" of a local time.
std::string FormatInstallDate(const std::tm& local_time);

// What became of a History entry.
enum class HistoryWrite {
    kSaved,       // the document holding the entry is on disk
    kNotWritten,  // a null item, or a document that cannot be parsed: nothing was written
    kNotSaved,    // the document could not be saved (a full disk, say; errno tells): the entry is not on disk
};

// Appends the item's History entry to UpdateHistory.xml, creating the document on first use; every text
// is escaped. A null item, or a document that cannot be parsed, writes nothing.
HistoryWrite MakeUpdateHistoryXML(const UpdateItem* item);
HistoryWrite MakeUpdateHistoryXML(const UpdateItem* item, const std::tm& completed);
HistoryWrite MakeUpdateHistoryXML(const UpdateItem* item, const std::string& install_date);

// The entries of UpdateHistory.xml, oldest first, texts unescaped: 1, or 0 when the document is absent or
// cannot be parsed.
int ReadUpdateHistory(std::vector<HistoryEntry>& entries);

// What the report sends besides the item: the machine record (model and serial read on first use) and
// the OS type cache of the session (kOsTypeNotSupported until the first report fills it).
struct ReportContext {
    CWebServiceClient* web_service_client = nullptr;
    MachineInfo* machine = nullptr;
    int os_type_cache = kOsTypeNotSupported;
    std::string os_version;
    // Where the report call writes its lines (the agent's: DebugLog).
    ServiceLog log = ServiceLog::kTrace;
};

// Reports the installation of the item `id` to the web service: the report call's result, 0 when the
// OS data or the machine's model cannot be gathered or there is no client.
int ReportInstallationResult(ReportContext& context, std::u16string_view id);

// An item of PendingHistory.xml.
struct PendingItem {
    UpdateItem item;                     // the History texts
    bool not_installed = false;          // one of its programs could not be started
    bool catalog_entry_removed = false;  // its DownloadedCatalog.xml entry went at a restart command
    std::string recorded_at;             // the install date of the History entry its completion writes
    bool reported = false;               // its completion has reported it
};

// Records the entry (replacing one of the same ID; the marks and the install date of an earlier entry are
// kept). 1 when saved.
int StashPendingItem(const PendingItem& pending);
// The entry for `id`, or none.
std::optional<PendingItem> FindPendingItem(std::string_view id);
// Removes the entry for `id`; the file goes when it holds no entry any more.
void RemovePendingItem(std::string_view id);
