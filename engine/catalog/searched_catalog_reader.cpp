#include "engine/catalog/searched_catalog_reader.h"

#include <array>
#include <cstring>
#include <string_view>

#include <qxxml/QXParser.h>

#include "engine/catalog/catalog_fields.h"
#include "engine/catalog/catalog_search.h"
#include "engine/catalog/xml_text.h"
#include "engine/common/debug_log.h"
#include "engine/common/product_paths.h"

namespace {

// Child nodes can be text or comments as well as elements, so the type is tested before the
// downcast; null comes back as null.
QXElement* AsElement(QXNode* node) {
    return node != nullptr && node->getNodeType() == QXNode::ELEMENT_NODE ? static_cast<QXElement*>(node)
                                                                          : nullptr;
}

bool Named(const QXElement* element, const char* name) {
    return std::strcmp(element->getNodeName(), name) == 0;
}

std::string ContentOf(const QXElement* element) {
    const char* content = element->getContent();
    return content != nullptr ? UnescapeXmlText(content) : std::string();
}

// The child of `parent` named `name`, or null.
QXElement* Child(const QXElement* parent, const char* name) {
    for (QXNode* node = parent->getFirstChild(); node != nullptr; node = node->getNextSibling()) {
        QXElement* element = AsElement(node);
        if (element != nullptr && Named(element, name)) {
            return element;
        }
    }
    return nullptr;
}

// The first child element of `parent` named after each of `names` (null where there is none), from one
// walk over the children; a child in its expected place is matched at the first comparison.
template <size_t N>
std::array<const QXElement*, N> FirstChildren(const QXElement* parent,
                                              const std::array<const char*, N>& names) {
    std::array<const QXElement*, N> found{};
    size_t expected = 0;
    for (QXNode* node = parent->getFirstChild(); node != nullptr; node = node->getNextSibling()) {
        const QXElement* element = AsElement(node);
        if (element == nullptr) {
            continue;
        }
        for (size_t tried = 0; tried < N; ++tried) {
            const size_t i = (expected + tried) % N;
            if (Named(element, names[i])) {
                if (found[i] == nullptr) {
                    found[i] = element;
                }
                expected = i + 1;
                break;
            }
        }
    }
    return found;
}

std::unique_ptr<UpdateItem> ReadItem(const QXElement& content) {
    auto item = std::make_unique<UpdateItem>();
    const auto leaves = FirstChildren(&content, kItemTextNames);
    for (size_t i = 0; i < kItemTextCount; ++i) {
        if (leaves[i] != nullptr) {
            ItemText(*item, i) = ContentOf(leaves[i]);
        }
    }
    if (!IsValidCatalogId(item->id)) {
        DebugLog("[SearchedCatalog] an entry with an invalid ID is left out");
        return nullptr;
    }
    const QXElement* group = Child(&content, "GROUPCMD");
    if (group == nullptr) {
        return item;
    }
    std::vector<UpdateCommand> commands;
    for (QXNode* node = group->getFirstChild(); node != nullptr; node = node->getNextSibling()) {
        const QXElement* line = AsElement(node);
        if (line == nullptr || !Named(line, "ITEMCMDLINE")) {
            continue;
        }
        UpdateCommand command;
        const auto leaves = FirstChildren(line, kCommandTextNames);
        for (size_t t = 0; t < kCommandTextNames.size(); ++t) {
            if (leaves[t] != nullptr) {
                CommandText(command, t) = ContentOf(leaves[t]);
            }
        }
        commands.push_back(std::move(command));
    }
    if (!item->SetCommandCount(commands.size())) {
        return nullptr;
    }
    item->commands = std::move(commands);
    return item;
}

}  // namespace

int ReadSearchedCatalog(const std::filesystem::path& path, std::vector<std::unique_ptr<UpdateItem>>& items) {
    QXParser parser;
    parser.setIgnoreWhitespaces(0);
    if (parser.loadFile(path.c_str()) != 0) {
        return 0;
    }
    const QXElement* root = parser.getDocument()->getDocumentElement();
    if (root == nullptr) {
        return 0;
    }
    for (QXNode* node = root->getFirstChild(); node != nullptr; node = node->getNextSibling()) {
        const QXElement* content = AsElement(node);
        if (content == nullptr || !Named(content, "content")) {
            continue;
        }
        if (std::unique_ptr<UpdateItem> item = ReadItem(*content)) {
            items.push_back(std::move(item));
        }
    }
    return 1;
}

int LoadSearchedCatalog(MXSortedPtrList& list) {
    list.DeleteAll();
    std::vector<std::unique_ptr<UpdateItem>> items;
    if (ReadSearchedCatalog(ProductPath(kSearchedCatalogFile), items) != 1) {
        return 0;
    }
    const UpdateItem* first_alone = nullptr;
    if (!items.empty() && items.front()->independentinstall.starts_with('1') &&
        items.front()->autoinstall.starts_with('1')) {
        first_alone = items.front().get();
    }
    list.InsertAll(std::move(items));
    if (first_alone != nullptr) {
        list.MoveToHead(first_alone);
    }
    return 1;
}
