/*
 * An attribute is a named leaf: its value stays null until one is set, and the calls that would
 * give it children return null. It may be deleted on its own, since its destructor first leaves
 * the map that holds it.
 */
#include <new>

#include "dom_text.h"
#include "qxxml/QXDom.h"

QXAttribute::QXAttribute(QXDocument* document, const char* name)
    : QXNode(ATTRIBUTE_NODE, document), name_(RequiredText(name)) {}

QXAttribute::~QXAttribute() {
    if (map_ != nullptr) {
        map_->Release(this);
    }
}

const char* QXAttribute::getNodeName() const {
    return name_.c_str();
}

const char* QXAttribute::getNodeValue() const {
    return value_ ? value_->c_str() : nullptr;
}

int QXAttribute::setNodeValue(const char* text) {
    if (text == nullptr) {
        return -1;
    }
    value_ = text;
    return 0;
}

QXDocument* QXAttribute::getOwnerDocument() const {
    return owner_document_;
}

QXNode* QXAttribute::insertBefore(QXNode*, QXNode*) {
    return nullptr;
}

QXNode* QXAttribute::replaceChild(QXNode*, QXNode*) {
    return nullptr;
}

QXNode* QXAttribute::appendChild(QXNode*) {
    return nullptr;
}

QXNode* QXAttribute::cloneNode(int) {
    try {
        auto* copy = new QXAttribute(owner_document_, name_.c_str());
        copy->value_ = value_;
        // The flag lets setAttribute accept this copy on an element of another document.
        copy->clone_flag_ = 1;
        return copy;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

QXElement* QXAttribute::getOwnerElement() const {
    return owner_element_;
}
