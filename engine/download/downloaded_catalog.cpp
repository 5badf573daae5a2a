/*
 * Keeps the XML record of downloaded packages in step with the item list. RecordDownloadedItems
 * builds a new document or loads the present one, takes out the entries that are outdated, appends
 * the current ones and saves the whole file again. Texts are escaped when written, so IDs read
 * back are unescaped before they are compared. The clearing functions replace the document with a
 * bare root and do not read the old content.
 */
#include "engine/download/downloaded_catalog.h"

#include <qxxml/QXParser.h>

#include <array>
#include <string_view>
#include <system_error>
#include <vector>

#include "engine/catalog/catalog_fields.h"
#include "engine/catalog/xml_text.h"
#include "engine/common/product_paths.h"
#include "engine/common/xml_element.h"

namespace {

constexpr const char* kRootTag = "DownloadedCatalog";
constexpr const char* kItemTag = "Item";

// Looks at direct children only and returns the content of the first match, or nullptr when there
// is none. The tag comparison is case sensitive.
const char* ChildText(QXElement* parent, std::string_view tag) {
    for (QXNode* node = parent->getFirstChild(); node != nullptr; node = node->getNextSibling()) {
        if (node->getNodeType() == QXNode::ELEMENT_NODE && tag == node->getNodeName()) {
            return static_cast<QXElement*>(node)->getContent();
        }
    }
    return nullptr;
}

void AppendText(QXDocument& document, QXElement* parent, const char* tag, const std::string& text) {
    AppendChildElement(&document, tag, parent, EscapeXmlText(text).c_str());
}

void AppendItem(QXDocument& document, QXElement* root, const UpdateItem& item) {
    QXElement* element = AppendChildElement(&document, kItemTag, root, nullptr);
    if (element == nullptr) {
        return;
    }
    // ID, NAME, VERSION, DESC, KIND, MSGKIND, AUTOINSTALL, INDEPENDENTINSTALL, FILESIZE.
    static constexpr std::array<size_t, 9> kTexts = {0, 1, 2, 3, 4, 6, 7, 8, 10};
    // One index selects both the tag in kItemTextNames and the value from ItemText, so the two
    // must keep the same numbering. Indices 5 and 9 are skipped.
    for (const size_t text : kTexts) {
        AppendText(document, element, kItemTextNames[text], ItemText(item, text));
    }
    for (const UpdateCommand& command : item.commands) {
        QXElement* command_element = AppendChildElement(&document, "ItemCommand", element, nullptr);
        if (command_element == nullptr) {
            // Only this command is left out; the item and its other commands are still written.
            continue;
        }
        AppendText(document, command_element, "ITEMCMD", command.command);
        static constexpr std::array<const char*, 5> kArgumentTags = {
            "ITEMCMDARG1", "ITEMCMDARG2", "ITEMCMDARG3", "ITEMCMDARG4", "ITEMCMDARG5"};
        // All five arguments get an element, empty ones too, so command.args must hold at least
        // five entries.
        for (std::size_t i = 0; i < kArgumentTags.size(); ++i) {
            AppendText(document, command_element, kArgumentTags[i], command.args[i]);
        }
    }
}

// Drops the Items of `root` whose ID is in `ids`.
void DropItems(QXElement* root, const std::set<std::string>& ids) {
    // Matches are collected first and removed afterwards, since removing a node during the walk
    // would break the sibling chain that the loop follows.
    std::vector<QXNode*> doomed;
    for (QXNode* node = root->getFirstChild(); node != nullptr; node = node->getNextSibling()) {
        if (node->getNodeType() != QXNode::ELEMENT_NODE ||
            std::string_view(node->getNodeName()) != kItemTag) {
            continue;
        }
        const char* id = ChildText(static_cast<QXElement*>(node), "ID");
        // An Item without an ID child is kept. If several Items share a listed ID, all of them go.
        if (id != nullptr && ids.count(UnescapeXmlText(id)) != 0) {
            doomed.push_back(node);
        }
    }
    for (QXNode* node : doomed) {
        // removeChild only detaches the node and hands it back, so it is deleted here.
        delete root->removeChild(node);
    }
}

void Save(QXDocument& document) {
    document.save(DownloadedCatalogPath().c_str(), 1);
}

bool Exists(const std::filesystem::path& path) {
    // The overload with an error code reports a failed lookup without throwing.
    std::error_code error;
    return std::filesystem::exists(path, error);
}

}  // namespace

std::filesystem::path DownloadedCatalogPath() {
    return ProductPath("DownloadedCatalog.xml");
}

void DownloadedCatalogxml(const MXPtrList<UpdateItem>& list) {
    RecordDownloadedItems(list, {});
}

void RecordDownloadedItems(const MXPtrList<UpdateItem>& list, const std::set<std::string>& removedIds) {
    // Downloaded items join the removed ones here because their old entries must go before new
    // ones are appended. With "A" removed and "B" downloaded, the old entries of both are dropped
    // and only "B" is written again.
    std::set<std::string> replaced = removedIds;
    for (const UpdateItem& item : list) {
        if (item.downloaded == 1) {
            replaced.insert(item.id);
        }
    }
    const std::filesystem::path path = DownloadedCatalogPath();
    if (!Exists(path)) {
        // Only an empty list stops here. A list with items of which none is downloaded still
        // creates a document with a bare root.
        if (list.IsEmpty()) {
            return;
        }
        QXDocument document;
        QXElement* root = document.createElement(kRootTag);
        if (root == nullptr || document.appendChild(root) == nullptr) {
            // The document did not take the element over, so it is freed here; deleting a null
            // pointer does nothing.
            delete root;
            return;
        }
        for (const UpdateItem& item : list) {
            if (item.downloaded == 1) {
                AppendItem(document, root, item);
            }
        }
        Save(document);
        return;
    }
    QXParser parser;
    if (parser.loadFile(path.c_str()) != 0) {
        return;
    }
    QXDocument* document = parser.getDocument();
    QXNodeList* roots = document->getElementsByTagName(kRootTag);
    QXElement* root =
        roots != nullptr && roots->getLength() > 0 ? static_cast<QXElement*>(roots->item(0ul)) : nullptr;
    if (root != nullptr) {
        // Must run before the append loop, because `replaced` also holds the IDs of the new
        // entries and would drop them again.
        DropItems(root, replaced);
        for (const UpdateItem& item : list) {
            if (item.downloaded == 1) {
                AppendItem(*document, root, item);
            }
        }
    }
    Save(*document);
}

void ClearDownloadedCatalog() {
    // Without a document nothing is created, unlike a direct call of WriteEmptyDownloadedCatalog.
    if (Exists(DownloadedCatalogPath())) {
        WriteEmptyDownloadedCatalog();
    }
}

void WriteEmptyDownloadedCatalog() {
    QXDocument document;
    QXElement* root = document.createElement(kRootTag);
    if (root == nullptr || document.appendChild(root) == nullptr) {
        delete root;
        return;
    }
    Save(document);
}
