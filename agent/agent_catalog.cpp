#include "agent/agent_catalog.h"

#include <qxxml/QXParser.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/catalog/check_worker.h"
#include "engine/catalog/xml_text.h"
#include "engine/common/debug_log.h"
#include "engine/common/product_paths.h"
#include "engine/download/downloaded_catalog.h"
#include "engine/download/package_files.h"
#include "engine/download/package_name.h"
#include "engine/install/install_report.h"
#include "engine/install/install_session.h"

namespace fs = std::filesystem;

namespace agent {
namespace {

constexpr const char kBannerLine[] = "--------------------------------------------------------------";

// Positive when `a` is the smaller, the reverse of strcmp: in the comparators below, a positive
// result means the first argument comes first.
int CompareNumbers(long long a, long long b) {
    return a < b ? 1 : (a > b ? -1 : 0);
}

MXSortedPtrList* KindList(AgentServiceClient& client, int kind) {
    switch (kind) {
        case 5:
            return &client.kind5;
        case 15:
            return &client.kind15;
        case 25:
            return &client.kind25;
        default:
            return nullptr;
    }
}

// True when `path` is `folder` or lies below it, compared by whole components.
bool IsAtOrBelow(const fs::path& path, const fs::path& folder) {
    const fs::path normal_path = path.lexically_normal();
    const fs::path normal_folder = folder.lexically_normal();
    // Walks both paths together: folder /p/a accepts /p/a/sub but not /p/ab, which a plain prefix
    // test would accept.
    auto it = normal_path.begin();
    for (const fs::path& component : normal_folder) {
        if (component.empty()) {
            continue;  // a trailing separator
        }
        if (it == normal_path.end() || *it != component) {
            return false;
        }
        ++it;
    }
    // An empty folder has no component that could differ, so without this test it would contain
    // every path.
    return !normal_folder.empty();
}

bool LiesInListedArchive(const MXSortedPtrList& items, const fs::path& folder) {
    for (const UpdateItem& item : items) {
        if (!item.archive_folder.empty() && IsAtOrBelow(folder, item.archive_folder)) {
            return true;
        }
    }
    return false;
}

// Appending an empty component gives both sides a trailing separator, so "Downloads" and
// "Downloads/" compare equal.
bool IsSameFolder(const fs::path& a, const fs::path& b) {
    return (a.lexically_normal() / "").native() == (b.lexically_normal() / "").native();
}

void SweepFolder(const MXSortedPtrList& items, GarbageMode mode, const fs::path& folder) {
    std::vector<fs::directory_entry> entries;
    std::error_code error;
    // Entries are gathered before anything is deleted, because it is unspecified what an open
    // directory iterator returns for files removed meanwhile. A folder that cannot be opened
    // yields no entries.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        entries.push_back(*it);
    }
    for (const fs::directory_entry& entry : entries) {
        const fs::path& path = entry.path();
        // The status is that of the link itself, so a link to a folder is not entered but handled
        // as a file below, where only the link is removed.
        const bool is_folder = fs::symlink_status(path, error).type() == fs::file_type::directory;
        if (is_folder) {
            SweepFolder(items, mode, path);
            if (IsPathOfListedItem(items, path.string()) == 1 ||
                (mode == GarbageMode::kArchives && LiesInListedArchive(items, path))) {
                continue;
            }
            // The recursion has already deleted the unlisted contents. Only an empty folder can be
            // removed, so one that still holds a kept file survives and is logged as a failure.
            if (fs::remove(path, error)) {
                DebugLog("[DeleteGarbageItemFile] RemoveDirectory (%s)", path.c_str());
            } else {
                DebugLog("[DeleteGarbageItemFile] Fail to RemoveDirectory(%s). %s", path.c_str(),
                         error.message().c_str());
            }
            continue;
        }
        // Downloads are judged by the file's own path, archives by the folder holding the file.
        // With archive folder Archives/p1, Archives/p1/sub/x is tested as Archives/p1/sub and
        // kept, while Archives/p2/y is deleted.
        const fs::path tested = mode == GarbageMode::kDownloads ? path : path.parent_path();
        if (IsPathOfListedItem(items, tested.string()) == 1 ||
            (mode == GarbageMode::kArchives && LiesInListedArchive(items, tested))) {
            continue;
        }
        if (fs::remove(path, error)) {
            DebugLog("[DeleteGarbageItemFile] DeleteFile (%s)", path.c_str());
        } else {
            DebugLog("[DeleteGarbageItemFile] Fail to DeleteFile(%s). %s", path.c_str(),
                     error.message().c_str());
        }
    }
}

// Reads a document's events without building its tree and notes whether any element is named "content".
class ContentElementScan final : public QXParser {
public:
    bool found() const { return found_; }

protected:
    int startDocument() override { return 0; }
    int startElement(const char* name, PebbleHashtable*) override {
        found_ = found_ || std::strcmp(name, "content") == 0;
        return 0;
    }
    int characters(char*, int, int) override { return 0; }
    int endElement(const char*) override { return 0; }
    int endDocument() override { return 0; }

private:
    bool found_ = false;
};

}  // namespace

int CompareAutoInstallKind(const UpdateItem& a, const UpdateItem& b) {
    // Swapped arguments make the order descending: AUTOINSTALL 1 against 0 calls CompareNumbers(0,
    // 1), which gives 1. Empty or non-numeric text counts as 0.
    const int by_auto = CompareNumbers(std::atol(b.autoinstall.c_str()), std::atol(a.autoinstall.c_str()));
    if (by_auto != 0) {
        return by_auto;
    }
    return CompareNumbers(std::atol(a.kind.c_str()), std::atol(b.kind.c_str()));
}

int CompareIndependentInstall(const UpdateItem& a, const UpdateItem& b) {
    return CompareNumbers(std::atol(a.independentinstall.c_str()), std::atol(b.independentinstall.c_str()));
}

bool IsAutomaticItem(const UpdateItem& item) {
    return !item.autoinstall.empty() && item.autoinstall.front() == '1';
}

AgentServiceClient::AgentServiceClient(const char* endpoint)
    : service(endpoint != nullptr ? std::make_unique<CWebServiceClient>(endpoint)
                                  : std::make_unique<CWebServiceClient>()) {}

void AgentServiceClient::ClearLists() {
    kind5.DeleteAll();
    kind15.DeleteAll();
    kind25.DeleteAll();
    plain.DeleteAll();
}

int QueryContentCatalog(AgentServiceClient& client, CatalogSearchContext& context, const TestMode& mode) {
    // The context keeps this borrowed pointer after the return, so `client` must outlive any
    // further use of it.
    context.client = client.service.get();
    CatalogQueryOptions options;
    options.readModelInTestMode = true;
    options.languages = LanguageTable::kAgent;
    if (context.items == nullptr || ::QueryContentCatalog(context, &mode, options) != 1) {
        return 0;
    }
    ArrangeItem(client, *context.items);
    return 1;
}

void ArrangeItem(AgentServiceClient& client, MXSortedPtrList& items) {
    client.ClearLists();
    struct KindHead {
        bool seen = false;
        const UpdateItem* independent = nullptr;
    };
    KindHead heads[3];
    // The items of each kind list, inserted in one batch each.
    std::vector<std::unique_ptr<UpdateItem>> arriving[3];
    for (const UpdateItem& item : items) {
        auto copy = std::make_unique<UpdateItem>(item);
        if (!IsAutomaticItem(item)) {
            client.plain.Append(std::move(copy));
            continue;
        }
        const int kind = static_cast<int>(std::atol(item.kind.c_str()));
        MXSortedPtrList* list = KindList(client, kind);
        if (list == nullptr) {
            DebugLog("[ArrangeItem] Unknown Kind.. ID(%s)", item.id.c_str());
            continue;
        }
        KindHead& head = heads[kind / 10];
        if (!head.seen) {
            head.seen = true;
            if (IsIndependentItem(item)) {
                head.independent = copy.get();
            }
        }
        arriving[kind / 10].push_back(std::move(copy));
    }
    items.DeleteAll();
    for (int index = 0; index < 3; ++index) {
        MXSortedPtrList* list = KindList(client, index * 10 + 5);
        list->InsertAll(std::move(arriving[index]));
        if (heads[index].independent != nullptr) {
            list->MoveToHead(heads[index].independent);
        }
        for (const UpdateItem& item : *list) {
            items.Append(std::make_unique<UpdateItem>(item));
        }
    }
    for (const UpdateItem& item : client.plain) {
        items.Append(std::make_unique<UpdateItem>(item));
    }
    client.ClearLists();
}

int MakeDownloadXmlList(AgentServiceClient& client, MXSortedPtrList& items) {
    MXPtrList<UpdateItem> loaded;
    const int count = LoadDownloadedItems(loaded);
    if (count < 0) {
        DebugLog("[MakeDownloadXmlList] file not found : %s", DownloadedCatalogPath().c_str());
        return 0;
    }
    std::vector<std::unique_ptr<UpdateItem>> automatic;
    while (UpdateItem* item = loaded.Head()) {
        std::unique_ptr<UpdateItem> taken = loaded.Remove(item);
        if (IsAutomaticItem(*taken)) {
            automatic.push_back(std::move(taken));
        }
    }
    items.InsertAll(std::move(automatic));
    ArrangeItem(client, items);
    if (count > 0) {
        LogSearchedItems(items);
    }
    return 1;
}

void DownloadedCatalogxml(const MXSortedPtrList& items) {
    const fs::path path = DownloadedCatalogPath();
    std::error_code error;
    // An existing document that cannot be parsed stops the recording, while a missing one does
    // not.
    if (fs::exists(path, error)) {
        QXParser parser;
        if (parser.loadFile(path.c_str()) != 0) {
            DebugLog("[DownloadedCatalogxml] file not found : %s", path.c_str());
            return;
        }
    }
    ::DownloadedCatalogxml(items);
}

int DeleteItem_DownloadCatalogXML(std::string_view id) {
    return ::DeleteItem_DownloadCatalogXML(id);
}

int SearchedCatalogIsEmpty() {
    const fs::path path = ProductPath(kSearchedCatalogFile);
    ContentElementScan scan;
    if (scan.loadFile(path.c_str()) != 0) {
        DebugLog("file not found (%s)", path.c_str());
        return 1;
    }
    return scan.found() ? 0 : 1;
}

void ResetDownloadedCatalog() {
    const fs::path path = DownloadedCatalogPath();
    std::error_code error;
    // False also when there was no file, so a missing document is not created here.
    if (fs::remove(path, error)) {
        WriteEmptyDownloadedCatalog();
    }
}

int DeleteGarbageItemFile(const MXSortedPtrList& items, GarbageMode mode, const std::string& folder) {
    if (folder.empty()) {
        return 0;
    }
    // Only the two package folders are swept: a wrong argument must not empty another folder.
    const fs::path expected = mode == GarbageMode::kDownloads ? DownloadsFolder() : ArchivesFolder();
    if (!IsSameFolder(folder, expected)) {
        DebugLog("[DeleteGarbageItemFile] not a package folder (%s)", folder.c_str());
        return 0;
    }
    std::error_code error;
    // A missing folder counts as success with nothing to sweep. A link in its place is left alone
    // too, as its own status is not that of a directory.
    if (fs::symlink_status(folder, error).type() != fs::file_type::directory) {
        return 1;
    }
    SweepFolder(items, mode, fs::path(folder));
    return 1;
}

void DeletePackageFiles(const std::string& name, const std::string& extension) {
    ::DeletePackageFiles(name, extension, DeletionLog::kAgent);
}

int DeleteArchiveFile(const std::string& root, const std::string& target) {
    return ::DeleteArchiveFile(root, target, DeletionLog::kAgent);
}

// Compares exact text without normalising, so `path` must be spelled as the items record it. The
// empty checks keep an item without files from matching an empty path.
int IsPathOfListedItem(const MXSortedPtrList& items, std::string_view path) {
    for (const UpdateItem& item : items) {
        if ((!item.downloaded_file.empty() && item.downloaded_file == path) ||
            (!item.archive_folder.empty() && item.archive_folder == path)) {
            return 1;
        }
    }
    return 0;
}

UpdateItem* FindUpdateItemById(std::string_view id, MXSortedPtrList& items) {
    return ::FindUpdateItemById(&items, id);
}

// Empty text gives 0, the lowest level. A negative number wraps to a huge unsigned one and so does
// not lower a minimum.
unsigned MsgKindOf(const UpdateItem& item) {
    return static_cast<unsigned>(std::atol(item.msgkind.c_str()));
}

int SmallestMsgKind(const MXSortedPtrList& items) {
    unsigned smallest = 30;
    for (const UpdateItem& item : items) {
        if (MsgKindOf(item) < smallest) {
            smallest = MsgKindOf(item);
        }
    }
    return static_cast<int>(smallest);
}

void LogSearchedItems(const MXSortedPtrList& items) {
    DebugLog("%s", "");
    DebugLog("%s", kBannerLine);
    DebugLog("%s", "\tSearched Item");
    DebugLog("%s", kBannerLine);
    for (const UpdateItem& item : items) {
        DebugLog(
            "[UPDATE_ITEM] ID(%s) KIND(%s) MSGKIND(%s) AUTOINSTALL(%s) INDEPENDENTINSTALL(%s) FILESIZE(%s)",
            item.id.c_str(), item.kind.c_str(), item.msgkind.c_str(), item.autoinstall.c_str(),
            item.independentinstall.c_str(), item.filesize.c_str());
    }
    DebugLog("%s", "");
}

std::string GetChildText(QXElement* element, std::string_view tag) {
    if (element == nullptr) {
        return {};
    }
    // The parser takes a C string, and a string_view need not end in a null character.
    const std::string name(tag);
    QXNodeList* found = element->getElementsByTagName(name.c_str());
    if (found == nullptr || found->getLength() == 0) {
        return {};
    }
    const char* text = static_cast<QXElement*>(found->item(0ul))->getContent();
    return text != nullptr ? std::string(text) : std::string();
}

}  // namespace agent
