// Feeds arbitrary bytes, read as UTF-16LE units, to the language-file reader; checks that a load that
// succeeds gives a tree within the reader's limits, and that the table takes every entry of it whole.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ui/text/message_contents.h"
#include "ui/text/xml_dom_document.h"

namespace {

void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// Walks the tree below `node`, `depth` elements deep counting `node`.
void Check(const CXMLDOMNode* node, std::size_t depth) {
    Require(depth <= CXMLDOMDocument::kMaxOpenElements);
    Require(node->GetName().size() <= CXMLDOMDocument::kMaxTokenUnits);
    Require(node->GetText().size() <= CXMLDOMDocument::kMaxTokenUnits);
    Require(node->HasText() || node->GetText().empty());
    std::size_t count = 0;
    const CXMLDOMNode* previous = nullptr;
    for (const CXMLDOMNode* child = node->GetFirstChild(); child != nullptr;
         child = child->GetNextSibling()) {
        Require(child->GetPreviousSibling() == previous);
        Check(child, depth + 1);
        previous = child;
        ++count;
    }
    Require(previous == node->GetLastChild());
    Require(count == node->GetChildCount());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::u16string text(u"\uFEFF");
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        text.push_back(static_cast<char16_t>(data[i] | data[i + 1] << 8));
    }
    CXMLDOMDocument document;
    if (document.Parse(text) != 0) {
        Require(document.GetRoot() == nullptr && !document.GetError().empty());
        return 0;
    }
    if (const CXMLDOMNode* root = document.GetRoot()) {
        Check(root, 1);
        // Every text the reader gives fits the table.
        MessageContents table(1);
        Require(table.AddEntry(root->GetName(), root->GetText()));
    }
    return 0;
}
