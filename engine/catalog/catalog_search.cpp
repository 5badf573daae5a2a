#include "engine/catalog/catalog_search.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <limits>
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
#include "platform/log_sink.h"

namespace {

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
    // Ends the save as failed with that error; the earlier document stays.
    void Fail(int error) {
        writing_ = false;
        error_ = error;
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

bool Reject(std::string_view id, int code, const char* message, int& out) {
    out = code;
    DebugTrace("[SearchedCatalog][X] ID(%s) CODE(%d) MSG(%s)", Printable(id).c_str(), code, message);
    return false;
}

using ExclusionSet = std::unordered_set<std::string_view>;

// The search's tests in order; `excluded` null: the client's list is searched.
bool Applicable(const ns1__Content& content, const UpdateItem& item, CatalogSearchContext& context,
                int& reason, const ExclusionSet* excluded) {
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
    const bool is_excluded =
        excluded != nullptr ? excluded->count(item.id) != 0 : IsExcludedItem(context.client, item.id) == 1;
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
    return Applicable(content, item, context, reason, nullptr);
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

// The IDs the answer's entries exclude, into the client's exclusion list.
void CollectExclusions(const ns1__ContentCatalog* catalog, CWebServiceClient* client) {
    const ns1__ArrayOfContent* list = catalog != nullptr ? catalog->ContentList : nullptr;
    const int total = list != nullptr && list->Content != nullptr ? list->__sizeContent : 0;
    for (int index = 0; client != nullptr && index < total; ++index) {
        const ns1__Content* content = list->Content[index];
        const ns1__ArrayOfEXCLUEITEM* group = content != nullptr ? content->GROUPITEM : nullptr;
        for (int i = 0; group != nullptr && group->EXCLUEITEM != nullptr && i < group->__sizeEXCLUEITEM;
             ++i) {
            const ns1__EXCLUEITEM* entry = group->EXCLUEITEM[i];
            if (entry != nullptr && entry->EXITEMID != nullptr && entry->EXITEMID[0] != '\0') {
                client->exclusionList().emplace_back(entry->EXITEMID);
            }
        }
    }
}

// Writes every entry of the answer into "ContentCatalog.xml" (not completed), logging each.
void WriteContentCatalog(const ns1__ContentCatalog* catalog, CatalogDocumentWriter& writer) {
    const ns1__ArrayOfContent* list = catalog != nullptr ? catalog->ContentList : nullptr;
    const int total = list != nullptr && list->Content != nullptr ? list->__sizeContent : 0;
    DebugLog("Total Contents : %d", total);
    for (int index = 0; index < total; ++index) {
        const ns1__Content* content = list->Content[index];
        if (content == nullptr) {
            continue;
        }
        writer.Open("content");
        writer.ContentLeaves(*content);
        LogContent(index + 1, *content);
        if (content->GROUPITEM != nullptr) {
            const ns1__ArrayOfEXCLUEITEM& group = *content->GROUPITEM;
            writer.Open("GROUPITEM");
            DebugLog("\tGROUPITEM : %d ", group.__sizeEXCLUEITEM);
            for (int i = 0; group.EXCLUEITEM != nullptr && i < group.__sizeEXCLUEITEM; ++i) {
                const ns1__EXCLUEITEM* entry = group.EXCLUEITEM[i];
                if (entry == nullptr) {
                    continue;
                }
                writer.Open("EXCLUEITEM");
                writer.Leaf("EXITEMID", entry->EXITEMID);
                writer.Close();
                DebugLog("\t\tEXITEMID : %s ", Text(entry->EXITEMID));
            }
            writer.Close();
        }
        if (content->GROUPOS != nullptr) {
            const ns1__ArrayOfITEMOS& group = *content->GROUPOS;
            writer.Open("GROUPOS");
            DebugLog("\tGROUPOS : %d ", group.__sizeITEMOS);
            for (int i = 0; group.ITEMOS != nullptr && i < group.__sizeITEMOS; ++i) {
                const ns1__ITEMOS* entry = group.ITEMOS[i];
                if (entry == nullptr) {
                    continue;
                }
                writer.Open("ITEMOS");
                writer.Leaf("ITEMOSVERSION", entry->ITEMOSVERSION);
                writer.Close();
                DebugLog("\t\tITEMOSVERSION : %s ", Text(entry->ITEMOSVERSION));
            }
            writer.Close();
        }
        if (content->GROUPCMD != nullptr) {
            const ns1__ArrayOfITEMCMDLINE& group = *content->GROUPCMD;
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

int SearchedCatalog(const ns1__ContentCatalog* catalog, CatalogSearchContext& context) {
    context.items->DeleteAll();
    LogBanner("\tCreate SearchedCatalog XML");
    const ns1__ArrayOfContent* list = catalog != nullptr ? catalog->ContentList : nullptr;
    const int total = list != nullptr && list->Content != nullptr ? list->__sizeContent : 0;
    ExclusionSet excluded;
    if (context.client != nullptr) {
        excluded.insert(context.client->exclusionList().begin(), context.client->exclusionList().end());
    }
    const UpdateItem* first_alone = nullptr;
    std::vector<std::unique_ptr<UpdateItem>> accepted;
    std::vector<const ns1__Content*> accepted_contents;
    for (int index = 0; index < total; ++index) {
        const ns1__Content* content = list->Content[index];
        if (content == nullptr) {
            continue;
        }
        auto item = std::make_unique<UpdateItem>();
        for (size_t i = 0; i < kItemTextCount; ++i) {
            ItemText(*item, i) = Text(content->*kContentTexts[i]);
        }
        int reason = kReasonNone;
        if (!Applicable(*content, *item, context, reason, &excluded)) {
            continue;
        }
        const ns1__ArrayOfITEMCMDLINE* group = content->GROUPCMD;
        if (group != nullptr &&
            !item->SetCommandCount(static_cast<size_t>(std::max(group->__sizeITEMCMDLINE, 0)))) {
            continue;
        }
        DebugTrace("[SearchedCatalog][O] ID(%s) CODE(0) MSG(OK)", item->id.c_str());
        if (group != nullptr) {
            for (int j = 0; group->ITEMCMDLINE != nullptr && j < group->__sizeITEMCMDLINE; ++j) {
                if (const ns1__ITEMCMDLINE* entry = group->ITEMCMDLINE[j]) {
                    for (size_t t = 0; t < kCommandTexts.size(); ++t) {
                        CommandText(item->commands[static_cast<size_t>(j)], t) =
                            Text(entry->*kCommandTexts[t]);
                    }
                }
            }
        }
        accepted_contents.push_back(content);
        if (accepted.empty() && item->independentinstall.starts_with('1') &&
            item->autoinstall.starts_with('1')) {
            first_alone = item.get();
        }
        accepted.push_back(std::move(item));
    }
    context.items->InsertAll(std::move(accepted));
    if (first_alone != nullptr) {
        context.items->MoveToHead(first_alone);
    }
    ClearExclusionList(context.client);
    CatalogDocumentWriter writer(kSearchedCatalogFile);
    for (const ns1__Content* content : accepted_contents) {
        writer.Open("content");
        writer.ContentLeaves(*content);
        if (const ns1__ArrayOfITEMCMDLINE* group = content->GROUPCMD) {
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
    return writer.Finish("SearchedCatalog", context) ? 1 : 0;
}

int HandleCatalogAnswer(CatalogSearchContext& context, const ns1__ContentCatalog* catalog) {
    LogBanner("\tGetContentCatalog");
    ClearExclusionList(context.client);
    if (platform::LogSink::TakesRecords()) {
        // The log tells of one document after the other.
        const bool saved = SaveContentCatalog(catalog, context);
        const int searched = SearchedCatalog(catalog, context);
        return saved ? searched : 0;
    }
    // Nobody reads the log: "ContentCatalog.xml" is written on a thread of its own while the search
    // runs. Both only read the answer; the writer touches nothing but its file.
    CollectExclusions(catalog, context.client);
    CatalogDocumentWriter content_writer(kContentCatalogFile);
    const auto write_content = [&content_writer, catalog] {
        try {
            WriteContentCatalog(catalog, content_writer);
            content_writer.Complete();
        } catch (const std::bad_alloc&) {
            content_writer.Fail(ENOMEM);
        }
    };
    int searched = 0;
    {
        std::jthread content_thread;
        try {
            content_thread = std::jthread(write_content);
        } catch (const std::system_error&) {
            write_content();
        }
        searched = SearchedCatalog(catalog, context);
    }
    const bool saved = content_writer.Report("ContentCatalog", context, true);
    return saved ? searched : 0;
}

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
    if (proxy->GetContentCatalog(request, response) != 0) {
        DebugLog("[GetContentCatalog] Error : %s", GetSoapFaultText(context.client).c_str());
        return 0;
    }
    return HandleCatalogAnswer(context, response->GetContentCatalogResult);
}
