#include "engine/catalog/catalog_search.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_set>

#include "engine/catalog/catalog_fields.h"
#include "engine/catalog/catalog_members.h"
#include "engine/catalog/check_progress.h"
#include "engine/catalog/update_conditions.h"
#include "engine/catalog/xml_text.h"
#include "engine/common/debug_log.h"
#include "engine/common/product_paths.h"
#include "engine/common/text_conversion.h"
#include "engine/service/messages/content_arrival.h"
#include "platform/log_sink.h"

namespace {

// Record members can be null, which neither a %s argument nor a std::string accepts.
const char* Text(const char* text) {
    return text != nullptr ? text : "";
}

void LogBanner(const char* title) {
    const std::string line(62, '-');
    DebugLog("%s", "");
    DebugLog("%s", line.c_str());
    DebugLog("%s", title);
    DebugLog("%s", line.c_str());
}

// An ID as it may be logged: control characters shown as \xNN.
std::string Printable(std::string_view text) {
    // A line break in an ID would split the log line: "a", newline, "b" is shown as a\x0Ab. Bytes
    // from 0x80 up pass unchanged, so UTF-8 text stays readable.
    std::string shown;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            shown += hex;
        } else {
            shown += c;
        }
    }
    return shown;
}

std::unique_ptr<QXDocument> NewCatalogDocument() {
    auto document = std::make_unique<QXDocument>();
    QXElement* root = document->createElement("contentCatalog");
    // The document takes over the root only when appendChild succeeds; until then it has to be
    // deleted here. Deleting null does nothing.
    if (root == nullptr || document->appendChild(root) == nullptr) {
        delete root;
        return nullptr;
    }
    return document;
}

void LogContent(int position, const ns1__Content& content) {
    if (!platform::LogSink::TakesRecords()) {
        return;
    }
    DebugLog("< %d >. ITEM", position);
    for (size_t i = 0; i < kItemTextCount; ++i) {
        const char* text = Text(content.*kContentTexts[i]);
        const std::string shown = (i == 1 || i == 3) ? Utf8ToAnsi(text) : std::string(text);
        DebugLog("\t%s : %s ", kItemTextNames[i], shown.c_str());
    }
}

// Writes a catalog document ("contentCatalog" and its "content" entries) element by element as they
// come, so that no tree of them is ever built, through a temporary file that replaces the earlier
// document only when it is complete. After a failed write the rest is skipped.
class CatalogDocumentWriter {
public:
    explicit CatalogDocumentWriter(const char* file)
        : file_(file), path_(ProductPath(file)), document_(NewCatalogDocument()) {
        if (document_ == nullptr) {
            return;
        }
        errno = 0;
        writing_ = !path_.empty() && saver_.Begin(document_.get(), path_.c_str(), 1) == 0;
        error_ = writing_ ? 0 : errno;
    }

    // Starts an element whose children follow, up to the matching Close.
    void Open(const char* name) {
        if (writing_) {
            Check(saver_.OpenElement(name));
        }
    }
    void Close() {
        if (writing_) {
            Check(saver_.CloseElement());
        }
    }
    // An element holding the text, escaped (a null text: empty).
    void Leaf(const char* name, const char* text) {
        if (!writing_) {
            return;
        }
        escaped_.clear();
        if (text != nullptr) {
            AppendEscapedXmlText(escaped_, text);
        }
        Check(saver_.AppendLeaf(name, escaped_));
    }
    // The entry's leaves, in catalog order.
    void ContentLeaves(const ns1__Content& content) {
        for (size_t i = 0; i < kItemTextCount; ++i) {
            Leaf(kItemTextNames[i], content.*kContentTexts[i]);
        }
    }
    void CommandLine(const ns1__ITEMCMDLINE& line) {
        Open("ITEMCMDLINE");
        for (size_t i = 0; i < kCommandTexts.size(); ++i) {
            Leaf(kCommandTextNames[i], line.*kCommandTexts[i]);
        }
        Close();
    }

    // Completes the document: true when it was saved or there was no document. Touches nothing but the
    // file, so it may run on another thread than the rest.
    bool Complete() {
        if (document_ != nullptr && writing_) {
            errno = 0;
            writing_ = saver_.Finish() == 0;
            error_ = writing_ ? 0 : errno;
        }
        return document_ == nullptr || writing_;
    }
    // Logs the completed save and records its failure in the context: when no failure is recorded yet,
    // or over one recorded by a save that began later (`began_first`).
    bool Report(const char* title, CatalogSearchContext& context, bool began_first = false) {
        if (document_ == nullptr) {
            return true;
        }
        DebugLog("%s", "");
        DebugLog("[Save %s] Result(%s) Path(%s)", title, writing_ ? "Success" : "Fail", path_.c_str());
        if (!writing_ && context.save_failure != nullptr &&
            (began_first || context.save_failure->path.empty())) {
            *context.save_failure =
                DocumentSaveFailure{path_.empty() ? std::filesystem::path(file_) : path_, error_};
        }
        return writing_;
    }
    bool Finish(const char* title, CatalogSearchContext& context) {
        Complete();
        return Report(title, context);
    }

private:
    void Check(int result) {
        if (result != 0) {
            writing_ = false;
            error_ = errno;
        }
    }

    const char* file_;
    std::filesystem::path path_;
    std::unique_ptr<QXDocument> document_;
    QXDocumentSaver saver_;
    std::string escaped_;
    bool writing_ = false;
    int error_ = 0;
};

// Returns false so that a failed test can store its reason, log it and leave in a single
// statement.
bool Reject(std::string_view id, int code, const char* message, int& out) {
    out = code;
    DebugTrace("[SearchedCatalog][X] ID(%s) CODE(%d) MSG(%s)", Printable(id).c_str(), code, message);
    return false;
}

using ExclusionSet = std::unordered_set<std::string_view>;

// Where the exclusion test looks: the client's list, a set, or nowhere yet (the caller tests later).
struct ExclusionTest {
    const ExclusionSet* set = nullptr;
    bool later = false;
};

// The search's tests in order.
bool Applicable(const ns1__Content& content, const UpdateItem& item, CatalogSearchContext& context,
                int& reason, ExclusionTest exclusion) {
    reason = kReasonNone;
    if (!IsValidCatalogId(item.id)) {
        return Reject(item.id, kReasonInvalidId, "Invalid item ID", reason);
    }
    const int allos = LeadingNumber(item.allos);
    const int os = LeadingNumber(item.os);
    const MachineInfo& machine = *context.machine;
    if (allos == 0 && os != machine.os_type) {
        return Reject(item.id, kReasonOsType, GetReasonText(kReasonOsType), reason);
    }
    if (allos == 0 && HasOsVersion(&content, machine.os_version) != 1) {
        return Reject(item.id, kReasonOsVersion, GetReasonText(kReasonOsVersion), reason);
    }
    if (allos == 1 && os != machine.os_type) {
        return Reject(item.id, kReasonOsType, GetReasonText(kReasonOsType), reason);
    }
    const bool is_excluded = exclusion.later            ? false
                             : exclusion.set != nullptr ? exclusion.set->count(item.id) != 0
                                                        : IsExcludedItem(context.client, item.id) == 1;
    if (is_excluded) {
        return Reject(item.id, kReasonExcluded, GetReasonText(kReasonExcluded), reason);
    }
    int code = kReasonNone;
    if (CheckUpdateItemKind(&item, code, *context.probe) != 1) {
        return Reject(item.id, code, GetReasonText(code), reason);
    }
    if (HasItemCommand(&content) != 1) {
        return Reject(item.id, kReasonNoCommand, "Invalid item command", reason);
    }
    return true;
}

}  // namespace

bool IsApplicable(const ns1__Content& content, const UpdateItem& item, CatalogSearchContext& context,
                  int& reason) {
    return Applicable(content, item, context, reason, ExclusionTest{});
}

bool IsValidCatalogId(std::string_view id) {
    if (id.empty() || id.size() > UpdateItem::kMaxIdBytes || id.find("..") != std::string_view::npos) {
        return false;
    }
    for (const char c : id) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || c == ':' || c == '|' || byte < 0x20 || byte == 0x7F) {
            return false;
        }
    }
    return true;
}

int LeadingNumber(std::string_view text) {
    return static_cast<int>(std::clamp<long long>(LeadingDecimal(text), std::numeric_limits<int>::min(),
                                                  std::numeric_limits<int>::max()));
}

int IsExcludedItem(const CWebServiceClient* client, std::string_view id) {
    if (client == nullptr) {
        return 0;
    }
    for (const std::string& excluded : client->exclusionList()) {
        if (excluded == id) {
            return 1;
        }
    }
    return 0;
}

void ClearExclusionList(CWebServiceClient* client) {
    if (client != nullptr) {
        client->exclusionList().clear();
    }
}

// Looks for an exact match in the entry's list of versions, so "10" does not match "10.0". A
// missing list gives 0, which means that an item restricted to versions but naming none fits no
// machine.
int HasOsVersion(const ns1__Content* item, std::string_view version) {
    if (item == nullptr || item->GROUPOS == nullptr || item->GROUPOS->ITEMOS == nullptr) {
        return 0;
    }
    for (int i = 0; i < item->GROUPOS->__sizeITEMOS; ++i) {
        const ns1__ITEMOS* entry = item->GROUPOS->ITEMOS[i];
        if (entry != nullptr && entry->ITEMOSVERSION != nullptr && version == entry->ITEMOSVERSION) {
            return 1;
        }
    }
    return 0;
}

// One command line with a non-null ITEMCMD is enough; an empty text counts as present.
int HasItemCommand(const ns1__Content* item) {
    if (item == nullptr || item->GROUPCMD == nullptr || item->GROUPCMD->ITEMCMDLINE == nullptr) {
        return 0;
    }
    for (int i = 0; i < item->GROUPCMD->__sizeITEMCMDLINE; ++i) {
        const ns1__ITEMCMDLINE* entry = item->GROUPCMD->ITEMCMDLINE[i];
        if (entry != nullptr && entry->ITEMCMD != nullptr) {
            return 1;
        }
    }
    return 0;
}

namespace {

// The IDs the entry excludes, appended to `ids`.
void AppendExclusions(const ns1__Content& content, std::vector<std::string>& ids) {
    const ns1__ArrayOfEXCLUEITEM* group = content.GROUPITEM;
    for (int i = 0; group != nullptr && group->EXCLUEITEM != nullptr && i < group->__sizeEXCLUEITEM; ++i) {
        const ns1__EXCLUEITEM* entry = group->EXCLUEITEM[i];
        if (entry != nullptr && entry->EXITEMID != nullptr && entry->EXITEMID[0] != '\0') {
            ids.emplace_back(entry->EXITEMID);
        }
    }
}

// The IDs the answer's entries exclude, into the client's exclusion list.
void CollectExclusions(const ns1__ContentCatalog* catalog, CWebServiceClient* client) {
    const ns1__ArrayOfContent* list = catalog != nullptr ? catalog->ContentList : nullptr;
    const int total = list != nullptr && list->Content != nullptr ? list->__sizeContent : 0;
    for (int index = 0; client != nullptr && index < total; ++index) {
        if (const ns1__Content* content = list->Content[index]) {
            AppendExclusions(*content, client->exclusionList());
        }
    }
}

// A group of entries that hold one text each ("GROUPITEM" of "EXCLUEITEM" with "EXITEMID", ...), logged.
template <typename Entry>
void WriteLeafGroup(CatalogDocumentWriter& writer, const char* group_name, const char* entry_name,
                    const char* leaf_name, Entry* const* entries, int count, char* Entry::*text) {
    writer.Open(group_name);
    DebugLog("\t%s : %d ", group_name, count);
    for (int i = 0; entries != nullptr && i < count; ++i) {
        if (const Entry* entry = entries[i]) {
            writer.Open(entry_name);
            writer.Leaf(leaf_name, entry->*text);
            writer.Close();
            DebugLog("\t\t%s : %s ", leaf_name, Text(entry->*text));
        }
    }
    writer.Close();
}

// Writes one entry of the answer (its position from 1) into "ContentCatalog.xml", logging it.
void WriteContentEntry(CatalogDocumentWriter& writer, int position, const ns1__Content& content) {
    writer.Open("content");
    writer.ContentLeaves(content);
    LogContent(position, content);
    if (content.GROUPITEM != nullptr) {
        WriteLeafGroup(writer, "GROUPITEM", "EXCLUEITEM", "EXITEMID", content.GROUPITEM->EXCLUEITEM,
                       content.GROUPITEM->__sizeEXCLUEITEM, &ns1__EXCLUEITEM::EXITEMID);
    }
    if (content.GROUPOS != nullptr) {
        WriteLeafGroup(writer, "GROUPOS", "ITEMOS", "ITEMOSVERSION", content.GROUPOS->ITEMOS,
                       content.GROUPOS->__sizeITEMOS, &ns1__ITEMOS::ITEMOSVERSION);
    }
    if (content.GROUPCMD != nullptr) {
        const ns1__ArrayOfITEMCMDLINE& group = *content.GROUPCMD;
        writer.Open("GROUPCMD");
        DebugLog("\tGROUPCMD : %d ", group.__sizeITEMCMDLINE);
        for (int i = 0; group.ITEMCMDLINE != nullptr && i < group.__sizeITEMCMDLINE; ++i) {
            const ns1__ITEMCMDLINE* line = group.ITEMCMDLINE[i];
            if (line == nullptr) {
                continue;
            }
            writer.CommandLine(*line);
            DebugLog("\t\tITEMCMD : %s ", Text(line->ITEMCMD));
            for (size_t arg = 1; arg < kCommandTexts.size(); ++arg) {
                DebugLog("\t\tITEMCMDARG%zu : %s ", arg, Text(line->*kCommandTexts[arg]));
            }
        }
        writer.Close();
    }
    writer.Close();
}

// Writes every entry of the answer into "ContentCatalog.xml" (not completed), logging each.
void WriteContentCatalog(const ns1__ContentCatalog* catalog, CatalogDocumentWriter& writer) {
    const ns1__ArrayOfContent* list = catalog != nullptr ? catalog->ContentList : nullptr;
    const int total = list != nullptr && list->Content != nullptr ? list->__sizeContent : 0;
    DebugLog("Total Contents : %d", total);
    for (int index = 0; index < total; ++index) {
        if (const ns1__Content* content = list->Content[index]) {
            WriteContentEntry(writer, index + 1, *content);
        }
    }
}

// Saves "ContentCatalog.xml" from every entry of the answer after collecting the excluded IDs into the
// client's exclusion list: true when saved.
bool SaveContentCatalog(const ns1__ContentCatalog* catalog, CatalogSearchContext& context) {
    CollectExclusions(catalog, context.client);
    CatalogDocumentWriter writer(kContentCatalogFile);
    WriteContentCatalog(catalog, writer);
    return writer.Finish("ContentCatalog", context);
}

}  // namespace

namespace {

// An entry that passed the search's tests, with its item.
struct SearchedEntry {
    const ns1__Content* content = nullptr;
    std::unique_ptr<UpdateItem> item;
};

// The entry's item, its commands in their slots, when it passes the search's tests; null otherwise.
std::unique_ptr<UpdateItem> SearchedItem(const ns1__Content& content, CatalogSearchContext& context,
                                         ExclusionTest exclusion) {
    auto item = std::make_unique<UpdateItem>();
    for (size_t i = 0; i < kItemTextCount; ++i) {
        ItemText(*item, i) = Text(content.*kContentTexts[i]);
    }
    int reason = kReasonNone;
    if (!Applicable(content, *item, context, reason, exclusion)) {
        return nullptr;
    }
    const ns1__ArrayOfITEMCMDLINE* group = content.GROUPCMD;
    if (group != nullptr &&
        !item->SetCommandCount(static_cast<size_t>(std::max(group->__sizeITEMCMDLINE, 0)))) {
        return nullptr;
    }
    DebugTrace("[SearchedCatalog][O] ID(%s) CODE(0) MSG(OK)", item->id.c_str());
    if (group != nullptr) {
        for (int j = 0; group->ITEMCMDLINE != nullptr && j < group->__sizeITEMCMDLINE; ++j) {
            if (const ns1__ITEMCMDLINE* entry = group->ITEMCMDLINE[j]) {
                for (size_t t = 0; t < kCommandTexts.size(); ++t) {
                    CommandText(item->commands[static_cast<size_t>(j)], t) = Text(entry->*kCommandTexts[t]);
                }
            }
        }
    }
    return item;
}

// Lists the accepted entries' items (an automatic item to be installed alone that came first goes to
// the head) and empties the client's exclusion list; the entries keep their contents.
void ListSearched(CatalogSearchContext& context, std::vector<SearchedEntry>& accepted) {
    const UpdateItem* first_alone = nullptr;
    if (!accepted.empty() && accepted.front().item->independentinstall.starts_with('1') &&
        accepted.front().item->autoinstall.starts_with('1')) {
        first_alone = accepted.front().item.get();
    }
    std::vector<std::unique_ptr<UpdateItem>> items;
    items.reserve(accepted.size());
    for (SearchedEntry& entry : accepted) {
        items.push_back(std::move(entry.item));
    }
    context.items->InsertAll(std::move(items));
    if (first_alone != nullptr) {
        context.items->MoveToHead(first_alone);
    }
    ClearExclusionList(context.client);
}

// One accepted entry in "SearchedCatalog.xml": its leaves and its command lines.
void WriteSearchedEntry(CatalogDocumentWriter& writer, const ns1__Content& content) {
    writer.Open("content");
    writer.ContentLeaves(content);
    if (const ns1__ArrayOfITEMCMDLINE* group = content.GROUPCMD) {
        writer.Open("GROUPCMD");
        for (int j = 0; group->ITEMCMDLINE != nullptr && j < group->__sizeITEMCMDLINE; ++j) {
            if (const ns1__ITEMCMDLINE* line = group->ITEMCMDLINE[j]) {
                writer.CommandLine(*line);
            }
        }
        writer.Close();
    }
    writer.Close();
}

// ListSearched, then "SearchedCatalog.xml" of the accepted entries: 1, or 0 when it could not be saved.
int CompleteSearch(CatalogSearchContext& context, std::vector<SearchedEntry> accepted) {
    ListSearched(context, accepted);
    CatalogDocumentWriter writer(kSearchedCatalogFile);
    for (const SearchedEntry& entry : accepted) {
        WriteSearchedEntry(writer, *entry.content);
    }
    return writer.Finish("SearchedCatalog", context) ? 1 : 0;
}

}  // namespace

int SearchedCatalog(const ns1__ContentCatalog* catalog, CatalogSearchContext& context) {
    context.items->DeleteAll();
    LogBanner("\tCreate SearchedCatalog XML");
    const ns1__ArrayOfContent* list = catalog != nullptr ? catalog->ContentList : nullptr;
    const int total = list != nullptr && list->Content != nullptr ? list->__sizeContent : 0;
    ExclusionSet excluded;
    if (context.client != nullptr) {
        excluded.insert(context.client->exclusionList().begin(), context.client->exclusionList().end());
    }
    std::vector<SearchedEntry> accepted;
    for (int index = 0; index < total; ++index) {
        const ns1__Content* content = list->Content[index];
        if (content == nullptr) {
            continue;
        }
        if (std::unique_ptr<UpdateItem> item = SearchedItem(*content, context, ExclusionTest{&excluded})) {
            accepted.push_back(SearchedEntry{content, std::move(item)});
        }
    }
    return CompleteSearch(context, std::move(accepted));
}

int HandleCatalogAnswer(CatalogSearchContext& context, const ns1__ContentCatalog* catalog) {
    LogBanner("\tGetContentCatalog");
    ClearExclusionList(context.client);
    const bool saved = SaveContentCatalog(catalog, context);
    const int searched = SearchedCatalog(catalog, context);
    return saved ? searched : 0;
}

namespace {

// The search run beside the reading of the answer, while nobody reads the log. As soon as each entry is
// read, one thread writes it to "ContentCatalog.xml" and another tests it and writes it to
// "SearchedCatalog.xml", on the guess that no entry is excluded. Once the answer is complete, the
// exclusions are known: when the guess holds, both documents are already in place; when not, the second
// is dropped and written anew.
class SearchBesideReading {
public:
    explicit SearchBesideReading(CatalogSearchContext& context)
        : context_(context), content_writer_(kContentCatalogFile), searched_writer_(kSearchedCatalogFile) {
        try {
            content_thread_ = std::jthread([this] {
                Consume(
                    [this](int position, const ns1__Content& content) {
                        WriteContentEntry(content_writer_, position, content);
                    },
                    [this] { content_writer_.Complete(); }, content_failed_);
            });
            search_thread_ = std::jthread([this] {
                Consume([this](int, const ns1__Content& content) { Search(content); },
                        [this] { CompleteSearched(); }, search_failed_);
            });
        } catch (const std::system_error&) {
            lost_ = true;
        }
    }
    SearchBesideReading(const SearchBesideReading&) = delete;
    SearchBesideReading& operator=(const SearchBesideReading&) = delete;
    // Without Finish, nothing is kept: the documents that were being written are dropped.
    ~SearchBesideReading() { Stop(false); }

    bool Running() const { return !lost_; }

    // The reading's listener: one entry of the content list, in order.
    static void Heard(void* self, const ns1__Content* content) {
        static_cast<SearchBesideReading*>(self)->Take(content);
    }

    // After the answer was read: 1 or 0 as HandleCatalogAnswer, or -1 when the entries heard are not the
    // answer's or a thread failed; nothing is then saved and the caller searches as usual.
    int Finish(const ns1__ContentCatalog* catalog) {
        const ns1__ArrayOfContent* list = catalog != nullptr ? catalog->ContentList : nullptr;
        const int total = list != nullptr && list->Content != nullptr ? list->__sizeContent : 0;
        // Only this thread adds to the arrivals, so it reads them without the lock.
        const bool same =
            !lost_ && arrivals_.size() == static_cast<size_t>(total) &&
            std::equal(arrivals_.begin(), arrivals_.end(), list != nullptr ? list->Content : nullptr);
        Stop(same);
        if (!same || content_failed_ || search_failed_) {
            return -1;
        }
        context_.items->DeleteAll();
        if (searched_written_) {
            ListSearched(context_, tested_);
            const bool saved = content_writer_.Report("ContentCatalog", context_);
            const bool searched = searched_writer_.Report("SearchedCatalog", context_);
            return saved && searched ? 1 : 0;
        }
        const ExclusionSet excluded(exclusions_.begin(), exclusions_.end());
        std::vector<SearchedEntry> accepted;
        accepted.reserve(tested_.size());
        for (SearchedEntry& entry : tested_) {
            int reason = kReasonNone;
            if (excluded.count(entry.item->id) != 0) {
                Reject(entry.item->id, kReasonExcluded, GetReasonText(kReasonExcluded), reason);
            } else {
                accepted.push_back(std::move(entry));
            }
        }
        const int searched = CompleteSearch(context_, std::move(accepted));
        const bool saved = content_writer_.Report("ContentCatalog", context_, true);
        return saved ? searched : 0;
    }

private:
    // On the reading thread. The threads are woken for batches of entries, not for each one.
    void Take(const ns1__Content* content) {
        constexpr size_t kBatch = 64;
        bool wake = false;
        try {
            std::lock_guard lock(mutex_);
            arrivals_.push_back(content);
            wake = arrivals_.size() % kBatch == 0;
        } catch (const std::bad_alloc&) {
            lost_ = true;
        }
        if (wake) {
            arrived_.notify_all();
        }
    }

    // Ends the threads once they have taken every entry heard; `complete` puts the documents in place.
    void Stop(bool complete) {
        {
            std::lock_guard lock(mutex_);
            if (closed_) {
                return;
            }
            closed_ = true;
            complete_ = complete;
        }
        arrived_.notify_all();
        for (std::jthread* thread : {&content_thread_, &search_thread_}) {
            if (thread->joinable()) {
                thread->join();
            }
        }
    }

    // A thread's loop: `examine` for every entry heard (position from 1), in order, until the reading
    // ends; then `complete` when it is to be kept. Running out of memory sets `failed`.
    template <typename Examine, typename Complete>
    void Consume(Examine examine, Complete complete, bool& failed) {
        std::vector<const ns1__Content*> batch;
        size_t taken = 0;
        for (;;) {
            bool keep = false;
            {
                std::unique_lock lock(mutex_);
                arrived_.wait(lock, [this, taken] { return closed_ || arrivals_.size() > taken; });
                batch.assign(arrivals_.begin() + static_cast<std::ptrdiff_t>(taken), arrivals_.end());
                keep = closed_ && complete_;
                if (batch.empty()) {
                    lock.unlock();
                    if (keep && !failed) {
                        complete();
                    }
                    return;
                }
            }
            try {
                for (const ns1__Content* content : batch) {
                    ++taken;
                    if (content != nullptr && !failed) {
                        examine(static_cast<int>(taken), *content);
                    }
                }
            } catch (const std::bad_alloc&) {
                failed = true;
            }
        }
    }

    void Search(const ns1__Content& content) {
        AppendExclusions(content, exclusions_);
        if (std::unique_ptr<UpdateItem> item =
                SearchedItem(content, context_, ExclusionTest{nullptr, true})) {
            WriteSearchedEntry(searched_writer_, content);
            tested_.push_back(SearchedEntry{&content, std::move(item)});
        }
    }

    void CompleteSearched() {
        const ExclusionSet excluded(exclusions_.begin(), exclusions_.end());
        const bool none_excluded = std::none_of(
            tested_.begin(), tested_.end(),
            [&excluded](const SearchedEntry& entry) { return excluded.count(entry.item->id) != 0; });
        searched_written_ = none_excluded && searched_writer_.Complete();
    }

    CatalogSearchContext& context_;
    CatalogDocumentWriter content_writer_;
    CatalogDocumentWriter searched_writer_;
    bool lost_ = false;  // an entry could not be passed on

    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<const ns1__Content*> arrivals_;
    bool closed_ = false;
    bool complete_ = false;

    // The threads' results, read once they have ended.
    bool content_failed_ = false;
    std::vector<std::string> exclusions_;
    std::vector<SearchedEntry> tested_;
    bool search_failed_ = false;
    bool searched_written_ = false;  // "SearchedCatalog.xml" holds every entry tested and is in place

    std::jthread content_thread_;
    std::jthread search_thread_;
};

// Passes the entries of one reading to a search beside it; the listener is gone with the guard.
class ArrivalListening {
public:
    ArrivalListening(struct soap* soap, SearchBesideReading* search)
        : soap_(soap),
          listening_(search != nullptr && search->Running() &&
                     SetContentArrivalListener(soap, &SearchBesideReading::Heard, search)) {}
    ArrivalListening(const ArrivalListening&) = delete;
    ArrivalListening& operator=(const ArrivalListening&) = delete;
    ~ArrivalListening() {
        if (listening_) {
            SetContentArrivalListener(soap_, nullptr, nullptr);
        }
    }
    bool listening() const { return listening_; }

private:
    struct soap* soap_;
    bool listening_;
};

}  // namespace

int GetContentCatalog(CatalogSearchContext& context, const char* model, const char* serial, const char* kind,
                      const char* version, const char* language, bool test) {
    TAVWebServiceSoap* proxy = context.client != nullptr ? context.client->proxy() : nullptr;
    struct soap* soap = proxy != nullptr ? proxy->context() : nullptr;
    if (soap == nullptr) {
        DebugLog("[GetContentCatalog] Error : %s", GetSoapFaultText(context.client).c_str());
        return 0;
    }
    _ns1__GetContentCatalog* request = soap_new__ns1__GetContentCatalog(soap);
    _ns1__GetContentCatalogResponse* response = soap_new__ns1__GetContentCatalogResponse(soap);
    if (request == nullptr || response == nullptr) {
        DebugLog("[GetContentCatalog] Error : %s", "out of memory");
        return 0;
    }
    auto copy = [soap](const char* text) { return text != nullptr ? soap_strdup(soap, text) : nullptr; };
    request->model = copy(model);
    request->serial = copy(serial);
    request->kind = copy(kind);
    request->version = copy(version);
    request->language = copy(language);
    request->test = copy(test ? "1" : "0");
    std::unique_ptr<SearchBesideReading> beside;
    if (!platform::LogSink::TakesRecords()) {
        beside = std::make_unique<SearchBesideReading>(context);
    }
    bool heard = false;
    {
        const ArrivalListening listening(soap, beside.get());
        heard = listening.listening();
        if (proxy->GetContentCatalog(request, response) != 0) {
            DebugLog("[GetContentCatalog] Error : %s", GetSoapFaultText(context.client).c_str());
            return 0;
        }
    }
    if (heard) {
        ClearExclusionList(context.client);
        const int searched = beside->Finish(response->GetContentCatalogResult);
        if (searched >= 0) {
            return searched;
        }
    }
    beside.reset();
    return HandleCatalogAnswer(context, response->GetContentCatalogResult);
}
