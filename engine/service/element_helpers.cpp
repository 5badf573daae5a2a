/*
 * Creates a DOM element, fills it and links it under a parent, with null as the answer when a step
 * fails. A unique_ptr holds the element until Link has appended it, so an early return deletes it,
 * while after a success it belongs to the tree and the caller must not delete it.
 */
#include "engine/service/element_helpers.h"

#include <memory>

namespace {

// Links a new element to `parent`; the element is deleted again when the parent refuses it.
QXElement* Link(std::unique_ptr<QXElement> element, QXNode* parent) {
    if (parent->appendChild(element.get()) == nullptr) {
        return nullptr;
    }
    // Given up only after the append succeeded; releasing earlier would leak an element the parent
    // refused.
    return element.release();
}

}  // namespace

QXElement* AppendElementWithAttribute(const char* tag, QXDocument* document, QXNode* parent, const char* text,
                                      const char* attribute_name, const char* attribute_value) {
    if (tag == nullptr || document == nullptr || parent == nullptr) {
        return nullptr;
    }
    std::unique_ptr<QXElement> element(document->createElement(tag));
    if (element == nullptr) {
        return nullptr;
    }
    if (text != nullptr) {
        element->setContent(text);
    }
    // Set before the element is linked, so a failure here leaves the parent unchanged.
    if (attribute_name != nullptr && element->setAttribute(attribute_name, attribute_value) == nullptr) {
        return nullptr;
    }
    return Link(std::move(element), parent);
}

QXElement* AppendEmptyElement(const char* tag, QXNode* parent, QXDocument* document) {
    if (tag == nullptr || parent == nullptr || document == nullptr) {
        return nullptr;
    }
    std::unique_ptr<QXElement> element(document->createElement(tag));
    if (element == nullptr) {
        return nullptr;
    }
    return Link(std::move(element), parent);
}
