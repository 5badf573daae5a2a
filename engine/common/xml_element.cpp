/*
 * Builds an XML element and appends it to a parent, with a unique_ptr holding it until the append
 * succeeds, so that an early return deletes it.
 */
#include "engine/common/xml_element.h"

#include <memory>

QXElement* AppendChildElement(QXDocument* document, const char* tag_name, QXNode* parent, const char* text) {
    if (document == nullptr || parent == nullptr || tag_name == nullptr) {
        return nullptr;
    }
    std::unique_ptr<QXElement> element(document->createElement(tag_name));
    if (!element) {
        return nullptr;
    }
    if (text != nullptr) {
        element->setContent(text);
    }
    if (parent->appendChild(element.get()) == nullptr) {
        return nullptr;
    }
    return element.release();
}
