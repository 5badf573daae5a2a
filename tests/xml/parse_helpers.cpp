/*
 * Turns a parse into text that tests can compare as one string, either as a trace of handler
 * events or as a dump of the finished tree. RecordingHandler appends entries through Add and joins
 * neighbouring text with a flag that lasts across calls. DumpTree reads the document after parsing
 * and keeps its place through parent and sibling links alone.
 */
#include "tests/xml/parse_helpers.h"

#include "qxxml/QXDom.h"
#include "xml/src/pebble_hashtable.h"
#include "xml/src/scanner_reference.h"

namespace qxxml_test {

void RecordingHandler::Add(const std::string& entry) {
    if (!trace_.empty()) {
        trace_ += '|';
    }
    trace_ += entry;
    // An entry ends the current text run, so characters must set the flag after its own Add call.
    // Set before, it would be cleared here, and "ab" sent in two calls would give "T:a|T:b"
    // instead of "T:ab".
    in_text_ = false;
}

int RecordingHandler::startDocument() {
    Add("S");
    return 0;
}

int RecordingHandler::startElement(const char* name, PebbleHashtable* attributes) {
    std::string entry = std::string("<") + name;
    std::vector<const char*> keys(static_cast<size_t>(HashtableCount(attributes)));
    HashtableKeys(attributes, keys.data());
    for (const char* key : keys) {
        entry += std::string(" ") + key + "=" + HashtableGet(attributes, key);
    }
    Add(entry + ">");
    return 0;
}

int RecordingHandler::characters(char* buffer, int start, int length) {
    if (!in_text_) {
        Add("T:");
        in_text_ = true;
    }
    trace_.append(buffer + start, static_cast<size_t>(length));
    return 0;
}

int RecordingHandler::endElement(const char* name) {
    Add(std::string("</") + name + ">");
    return 0;
}

int RecordingHandler::endDocument() {
    Add("E");
    return 0;
}

int ScanByteByByte(const std::string& input, const QXHandlerTable* handler) {
    return ScanEachByte(reinterpret_cast<const unsigned char*>(input.data()), input.size(), *handler);
}

std::string DumpTree(QXDocument* document) {
    QXNode* root = document->getDocumentElement();
    if (root == nullptr) {
        return "-";
    }
    std::string out;
    QXNode* node = root;
    // For a root a with children b and c this writes "a(b", then ",c"; c has no next sibling, so
    // the climb adds ")" and stops at the root.
    while (node != nullptr) {
        auto* element = static_cast<QXElement*>(node);
        out += element->getTagName();
        if (QXNamedNodeMap* map = element->getAttributes()) {
            for (unsigned long i = 0; i < map->getLength(); ++i) {
                QXNode* attribute = map->item(i);
                out += std::string(" ") + attribute->getNodeName() + "=" + attribute->getNodeValue();
            }
        }
        if (element->getContent() != nullptr) {
            out += std::string("{") + element->getContent() + "}";
        }
        if (node->getFirstChild() != nullptr) {
            out += "(";
            node = node->getFirstChild();
            continue;
        }
        // Climb until a node with a next sibling, closing the brackets on the way.
        while (node != nullptr && node != root && node->getNextSibling() == nullptr) {
            node = node->getParentNode();
            out += ")";
        }
        if (node == nullptr || node == root) {
            break;
        }
        out += ",";
        node = node->getNextSibling();
    }
    return out;
}

}  // namespace qxxml_test
