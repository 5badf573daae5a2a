#include "engine/install/install_report.h"

#include <qxxml/QXDom.h>
#include <qxxml/QXParser.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <utility>

#include "engine/catalog/catalog_fields.h"
#include "engine/common/debug_log.h"
#include "engine/common/product_paths.h"
#include "engine/common/text_conversion.h"
#include "engine/common/xml_element.h"
#include "engine/download/xml_text.h"
#include "engine/inventory/machine_identity.h"
#include "engine/inventory/os_version.h"
#include "engine/service/web_service_client.h"
#include "engine/settings/product_settings.h"

namespace {

constexpr char kHistoryRoot[] = "UpdateHistoryView";
constexpr char kHistoryElement[] = "History";
constexpr char kCatalogRoot[] = "DownloadedCatalog";
constexpr char kCatalogItem[] = "Item";
// Pending entries are History elements too; what sets them apart from the install history is this
// root and their own file.
constexpr char kPendingRoot[] = "PendingHistory";
// NOTINSTALLED, CATALOGREMOVED and REPORTED count by presence: their text "1" is not read back, so
// a flag is cleared by leaving its element out. RECORDEDAT carries a text.
constexpr char kNotInstalledElement[] = "NOTINSTALLED";
constexpr char kCatalogRemovedElement[] = "CATALOGREMOVED";
constexpr char kRecordedAtElement[] = "RECORDEDAT";
constexpr char kReportedElement[] = "REPORTED";

// A null list reads as nothing found, and nodes that are not elements are passed over. Callers can
// therefore test for empty and use front() without a cast.
std::vector<QXElement*> Elements(QXNodeList* list) {
    std::vector<QXElement*> elements;
    if (list == nullptr) {
        return elements;
    }
    for (unsigned long i = 0; i < list->getLength(); ++i) {
        if (auto* element = dynamic_cast<QXElement*>(list->item(i))) {
            elements.push_back(element);
        }
    }
    return elements;
}

// The text of the first element `tag` at or below `element`; empty when there is none.
std::string ChildText(QXElement* element, const char* tag) {
    const std::vector<QXElement*> found = Elements(element->getElementsByTagName(tag));
    if (found.empty() || found.front()->getContent() == nullptr) {
        return {};
    }
    return found.front()->getContent();
}

bool HasChild(QXElement* element, const char* tag) {
    return !Elements(element->getElementsByTagName(tag)).empty();
}

// Parses the product document `name`; null when it is absent or cannot be parsed.
QXDocument* LoadDocument(QXParser& parser, const std::filesystem::path& path) {
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
        return nullptr;
    }
    if (parser.loadFile(path.c_str()) != 0) {
        DebugLog("[%s] cannot be parsed", path.filename().c_str());
        return nullptr;
    }
    return parser.getDocument();
}

// False with errno telling why when the document could not be saved.
bool SaveDocument(QXDocument& document, const std::filesystem::path& path) {
    errno = 0;
    if (document.save(path.c_str(), 1) != 0) {
        const int error = errno;
        DebugLog("[%s] cannot be saved", path.filename().c_str());
        errno = error;
        return false;
    }
    return true;
}

// The first element `tag` of `document` whose first ID (unescaped) equals `id`.
QXElement* FindById(QXDocument* document, const char* tag, std::string_view id) {
    for (QXElement* element : Elements(document->getElementsByTagName(tag))) {
        const std::vector<QXElement*> ids = Elements(element->getElementsByTagName("ID"));
        if (ids.empty()) {
            continue;
        }
        const char* text = ids.front()->getContent();
        if (UnescapeDocumentText(text != nullptr ? text : "") == id) {
            return element;
        }
    }
    return nullptr;
}

// The element is freed, so the pointer is dead afterwards and anything needed from it must be read
// before. An element whose parent is not itself an element stays where it is.
void Unlink(QXElement* element) {
    auto* parent = dynamic_cast<QXElement*>(element->getParentNode());
    if (parent != nullptr) {
        parent->DeleteNode(element);
        delete element;
    }
}

// The item texts of an Item, History or pending entry, unescaped.
UpdateItem ItemFromElement(QXElement* element) {
    UpdateItem item;
    item.id = UnescapeDocumentText(ChildText(element, "ID"));
    item.name = UnescapeDocumentText(ChildText(element, "NAME"));
    item.version = UnescapeDocumentText(ChildText(element, "VERSION"));
    item.desc = UnescapeDocumentText(ChildText(element, "DESC"));
    item.kind = UnescapeDocumentText(ChildText(element, "KIND"));
    item.msgkind = UnescapeDocumentText(ChildText(element, "MSGKIND"));
    item.autoinstall = UnescapeDocumentText(ChildText(element, "AUTOINSTALL"));
    item.independentinstall = UnescapeDocumentText(ChildText(element, "INDEPENDENTINSTALL"));
    item.bulletinedate = UnescapeDocumentText(ChildText(element, "BULLETINEDATE"));
    return item;
}

// Appends a History element with the item's texts (each escaped) and, when given, the install date.
QXElement* AppendHistoryElement(QXDocument& document, QXElement* parent, const UpdateItem& item,
                                const std::string* install_date) {
    QXElement* history = AppendChildElement(&document, kHistoryElement, parent, nullptr);
    if (history == nullptr) {
        return nullptr;
    }
    // ID, NAME, VERSION, DESC, KIND, MSGKIND, AUTOINSTALL, INDEPENDENTINSTALL, BULLETINEDATE.
    static constexpr std::array<size_t, 9> kTexts = {0, 1, 2, 3, 4, 6, 7, 8, 18};
    // One index picks both the tag from kItemTextNames and the value from ItemText, which keeps
    // the two paired.
    for (const size_t text : kTexts) {
        AppendChildElement(&document, kItemTextNames[text], history,
                           EscapeDocumentText(ItemText(item, text)).c_str());
    }
    if (install_date != nullptr) {
        AppendChildElement(&document, "INSTALLDATE", history, EscapeDocumentText(*install_date).c_str());
    }
    return history;
}

}  // namespace

int WriteLastUpdateTime() {
    return WriteProductDword(kLastUpdateValue, CurrentTimeStamp());
}

// The pointer leads into the list, which keeps the item, so it is good only while the item stays
// there. With duplicate ids the first item wins.
UpdateItem* FindUpdateItemById(MXPtrList<UpdateItem>* list, std::string_view id) {
    if (list == nullptr) {
        return nullptr;
    }
    for (UpdateItem& item : *list) {
        if (item.id == id) {
            return &item;
        }
    }
    return nullptr;
}

// Returns 1 only when an item was found and the shortened document was saved. Without a match the
// file is not rewritten.
int DeleteItem_DownloadCatalogXML(std::string_view id) {
    if (id.empty()) {
        return 0;
    }
    const std::filesystem::path path = ProductPath(kDownloadedCatalogFile);
    QXParser parser;
    QXDocument* document = LoadDocument(parser, path);
    if (document == nullptr) {
        return 0;
    }
    QXElement* item = FindById(document, kCatalogItem, id);
    if (item == nullptr) {
        return 0;
    }
    Unlink(item);
    return SaveDocument(*document, path) ? 1 : 0;
}

// The result has the item's texts but neither its file size nor its commands; LoadDownloadedItems
// is the one that reads those.
std::optional<UpdateItem> ReadDownloadedCatalogItem(std::string_view id) {
    QXParser parser;
    QXDocument* document = LoadDocument(parser, ProductPath(kDownloadedCatalogFile));
    if (document == nullptr || id.empty()) {
        return std::nullopt;
    }
    QXElement* item = FindById(document, kCatalogItem, id);
    if (item == nullptr) {
        return std::nullopt;
    }
    return ItemFromElement(item);
}

// -1 says that the document is absent or cannot be parsed, 0 that it holds no items. Items are
// appended, so whatever `list` held before stays in it.
int LoadDownloadedItems(MXPtrList<UpdateItem>& list) {
    QXParser parser;
    QXDocument* document = LoadDocument(parser, ProductPath(kDownloadedCatalogFile));
    if (document == nullptr) {
        return -1;
    }
    int count = 0;
    for (QXElement* element : Elements(document->getElementsByTagName(kCatalogItem))) {
        auto item = std::make_unique<UpdateItem>(ItemFromElement(element));
        item->filesize = UnescapeDocumentText(ChildText(element, "FILESIZE"));
        // Being listed in this document is what marks an item as downloaded; no package file is
        // looked for on disk.
        item->downloaded = 1;
        for (QXElement* command : Elements(element->getElementsByTagName("ItemCommand"))) {
            // Commands beyond the limit are left out; the item itself is still loaded.
            if (item->commands.size() == UpdateItem::kMaxCommands) {
                break;
            }
            UpdateCommand& taken = item->commands.emplace_back();
            taken.command = UnescapeDocumentText(ChildText(command, "ITEMCMD"));
            for (std::size_t i = 0; i < taken.args.size(); ++i) {
                // Tags count from 1 and the array from 0, so args[0] comes from ITEMCMDARG1 and
                // args[1] from ITEMCMDARG2.
                const std::string tag = "ITEMCMDARG" + std::to_string(i + 1);
                taken.args[i] = UnescapeDocumentText(ChildText(command, tag.c_str()));
            }
        }
        list.Append(std::move(item));
        ++count;
    }
    return count;
}

DownloadedRebuild RebuildItemListFromDownloaded(
    MXSortedPtrList& list, const std::function<bool(const std::string& id)>& is_selected) {
    list.DeleteAll();
    QXParser parser;
    QXDocument* document = LoadDocument(parser, ProductPath(kDownloadedCatalogFile));
    if (document == nullptr) {
        return DownloadedRebuild::kNotParsed;
    }
    if (document->getDocumentElement() == nullptr) {
        return DownloadedRebuild::kNoDocument;
    }
    static constexpr std::array<const char*, 9> kTexts = {
        "ID", "NAME", "VERSION", "DESC", "KIND", "MSGKIND", "AUTOINSTALL", "INDEPENDENTINSTALL", "FILESIZE"};
    static constexpr std::array<std::string UpdateItem::*, 9> kFields = {
        &UpdateItem::id,      &UpdateItem::name,    &UpdateItem::version,     &UpdateItem::desc,
        &UpdateItem::kind,    &UpdateItem::msgkind, &UpdateItem::autoinstall, &UpdateItem::independentinstall,
        &UpdateItem::filesize};
    for (QXElement* element : Elements(document->getElementsByTagName(kCatalogItem))) {
        auto item = std::make_unique<UpdateItem>();
        for (std::size_t i = 0; i < kTexts.size(); ++i) {
            (*item).*kFields[i] = UnescapeDocumentText(ChildText(element, kTexts[i]));
        }
        const std::vector<QXElement*> commands = Elements(element->getElementsByTagName("ItemCommand"));
        if (!item->SetCommandCount(commands.size())) {
            continue;
        }
        for (std::size_t c = 0; c < commands.size(); ++c) {
            UpdateCommand& slot = item->commands[c];
            slot.command = UnescapeDocumentText(ChildText(commands[c], "ITEMCMD"));
            for (std::size_t a = 0; a < slot.args.size(); ++a) {
                const std::string tag = "ITEMCMDARG" + std::to_string(a + 1);
                slot.args[a] = UnescapeDocumentText(ChildText(commands[c], tag.c_str()));
            }
        }
        item->selected = is_selected && is_selected(item->id) ? 1 : 0;
        list.Insert(std::move(item));
    }
    return DownloadedRebuild::kBuilt;
}

std::string FormatInstallDate(const std::tm& local_time) {
    char text[64];
    // std::tm counts years from 1900 and months from 0, so tm_year 100 prints as 2000 and tm_mon 0
    // as 01. The zero-padded fields run from year to second, which makes the texts sort by time.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", local_time.tm_year + 1900,
                  local_time.tm_mon + 1, local_time.tm_mday, local_time.tm_hour, local_time.tm_min,
                  local_time.tm_sec);
    return text;
}

HistoryWrite MakeUpdateHistoryXML(const UpdateItem* item) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return MakeUpdateHistoryXML(item, local);
}

HistoryWrite MakeUpdateHistoryXML(const UpdateItem* item, const std::tm& completed) {
    return MakeUpdateHistoryXML(item, FormatInstallDate(completed));
}

HistoryWrite MakeUpdateHistoryXML(const UpdateItem* item, const std::string& install_date) {
    if (item == nullptr) {
        return HistoryWrite::kNotWritten;
    }
    const std::filesystem::path path = ProductPath(kUpdateHistoryFile);
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
        QXDocument document;
        QXElement* root = document.createElement(kHistoryRoot);
        if (root == nullptr || document.appendChild(root) == nullptr) {
            delete root;
            return HistoryWrite::kNotSaved;
        }
        AppendHistoryElement(document, root, *item, &install_date);
        return SaveDocument(document, path) ? HistoryWrite::kSaved : HistoryWrite::kNotSaved;
    }
    QXParser parser;
    QXDocument* document = LoadDocument(parser, path);
    if (document == nullptr) {
        return HistoryWrite::kNotWritten;
    }
    const std::vector<QXElement*> roots = Elements(document->getElementsByTagName(kHistoryRoot));
    if (roots.empty()) {
        SaveDocument(*document, path);
        return HistoryWrite::kNotWritten;
    }
    AppendHistoryElement(*document, roots.front(), *item, &install_date);
    return SaveDocument(*document, path) ? HistoryWrite::kSaved : HistoryWrite::kNotSaved;
}

// The entries are cleared first, so a return of 0 leaves none from an earlier call. 1 means the
// document was read, even if it lists nothing.
int ReadUpdateHistory(std::vector<HistoryEntry>& entries) {
    entries.clear();
    QXParser parser;
    QXDocument* document = LoadDocument(parser, ProductPath(kUpdateHistoryFile));
    if (document == nullptr) {
        return 0;
    }
    for (QXElement* element : Elements(document->getElementsByTagName(kHistoryElement))) {
        const UpdateItem item = ItemFromElement(element);
        // The fields are filled by position, so this order has to follow that of HistoryEntry.
        entries.push_back(HistoryEntry{item.id, item.name, item.version, item.desc, item.kind, item.msgkind,
                                       item.autoinstall, item.independentinstall, item.bulletinedate,
                                       UnescapeDocumentText(ChildText(element, "INSTALLDATE"))});
    }
    return 1;
}

// Returns 0 without calling the service when a pointer is null, when the OS or machine lookup
// fails, or when the id converts to empty text. Otherwise the result of GetInstallationResult is
// passed on.
int ReportInstallationResult(ReportContext& context, std::u16string_view id) {
    DebugTrace("[GetInstallationResult] IsBadReadPtr : Success");
    if (context.web_service_client == nullptr || context.machine == nullptr) {
        return 0;
    }
    // The OS is looked up only while the cache holds kOsTypeNotSupported; with any other value the
    // version text already in the context is sent.
    if (context.os_type_cache == kOsTypeNotSupported) {
        context.os_version.clear();
        if (GetOSType(&context.os_version, context.os_type_cache) == 0) {
            return 0;
        }
    }
    DebugTrace("[GetInstallationResult] m_OSType : Success");
    MachineInfo& machine = *context.machine;
    // An empty model stands for a machine not read yet. The serial number is cleared along with
    // it, so that both come from the same read, and a model once filled in spares later reports
    // the lookup.
    if (machine.model.empty()) {
        machine.model.clear();
        machine.serial_number.clear();
        if (ReadModelAndSerial(machine.serial_number, machine.model) == 0) {
            return 0;
        }
    }
    DebugTrace("[GetInstallationResult] m_szModelName : Success");
    int result = 0;
    const std::string code = WideToAnsi(id);
    if (!code.empty()) {
        const char* kind = context.os_type_cache == kOsTypeWindowsVista ? "1" : "0";
        result = GetInstallationResult(context.web_service_client, machine.model.c_str(),
                                       machine.serial_number.c_str(), kind, context.os_version.c_str(),
                                       code.c_str(), context.log);
    }
    DebugTrace("[GetInstallationResult] SEND : Success");
    return result;
}

// Keeps one entry per id by merging the new data with the entry already stored. Flags can only be
// raised: a stored NOTINSTALLED and a new `reported` give an entry with both, and it takes
// RemovePendingItem to drop them. A new recorded_at replaces the stored one unless it is empty.
int StashPendingItem(const PendingItem& pending) {
    const UpdateItem& item = pending.item;
    bool not_installed = pending.not_installed;
    bool catalog_removed = pending.catalog_entry_removed;
    bool reported = pending.reported;
    std::string recorded_at = pending.recorded_at;
    if (item.id.empty()) {
        return 0;
    }
    const std::filesystem::path path = ProductPath(kPendingHistoryFile);
    QXParser parser;
    QXDocument fresh;
    QXDocument* document = LoadDocument(parser, path);
    QXElement* root = nullptr;
    if (document != nullptr) {
        const std::vector<QXElement*> roots = Elements(document->getElementsByTagName(kPendingRoot));
        root = roots.empty() ? nullptr : roots.front();
    }
    // A file that is absent, cannot be parsed or has no such root starts over in `fresh`. That
    // object is declared outside this block because `document` points to it until the save.
    if (root == nullptr) {
        document = &fresh;
        root = fresh.createElement(kPendingRoot);
        if (root == nullptr || fresh.appendChild(root) == nullptr) {
            delete root;
            return 0;
        }
    }
    // Everything to be carried over is read from the old entry before Unlink frees it.
    if (QXElement* old = FindById(document, kHistoryElement, item.id)) {
        not_installed = not_installed || HasChild(old, kNotInstalledElement);
        catalog_removed = catalog_removed || HasChild(old, kCatalogRemovedElement);
        reported = reported || HasChild(old, kReportedElement);
        if (recorded_at.empty()) {
            recorded_at = UnescapeDocumentText(ChildText(old, kRecordedAtElement));
        }
        Unlink(old);
    }
    QXElement* entry = AppendHistoryElement(*document, root, item, nullptr);
    if (entry == nullptr) {
        return 0;
    }
    if (not_installed) {
        AppendChildElement(document, kNotInstalledElement, entry, "1");
    }
    if (catalog_removed) {
        AppendChildElement(document, kCatalogRemovedElement, entry, "1");
    }
    if (!recorded_at.empty()) {
        AppendChildElement(document, kRecordedAtElement, entry, EscapeDocumentText(recorded_at).c_str());
    }
    if (reported) {
        AppendChildElement(document, kReportedElement, entry, "1");
    }
    return SaveDocument(*document, path) ? 1 : 0;
}

std::optional<PendingItem> FindPendingItem(std::string_view id) {
    QXParser parser;
    QXDocument* document = LoadDocument(parser, ProductPath(kPendingHistoryFile));
    if (document == nullptr || id.empty()) {
        return std::nullopt;
    }
    QXElement* entry = FindById(document, kHistoryElement, id);
    if (entry == nullptr) {
        return std::nullopt;
    }
    // Filled by position: the item, not installed, catalog entry removed, recorded time, reported.
    // Each flag is true when its element exists.
    return PendingItem{ItemFromElement(entry), HasChild(entry, kNotInstalledElement),
                       HasChild(entry, kCatalogRemovedElement),
                       UnescapeDocumentText(ChildText(entry, kRecordedAtElement)),
                       HasChild(entry, kReportedElement)};
}

void RemovePendingItem(std::string_view id) {
    const std::filesystem::path path = ProductPath(kPendingHistoryFile);
    QXParser parser;
    QXDocument* document = LoadDocument(parser, path);
    if (document == nullptr) {
        return;
    }
    QXElement* entry = FindById(document, kHistoryElement, id);
    // Without a match the file is neither rewritten nor deleted.
    if (entry == nullptr) {
        return;
    }
    Unlink(entry);
    // Once the last entry is gone the file goes too, so an empty pending list is the same as no
    // file, which FindPendingItem answers with nullopt.
    if (Elements(document->getElementsByTagName(kHistoryElement)).empty()) {
        std::error_code error;
        std::filesystem::remove(path, error);
        return;
    }
    SaveDocument(*document, path);
}
