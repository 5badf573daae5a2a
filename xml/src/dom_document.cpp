/*
 * Implements the document node, whose single possible child, the root element, is kept in root_
 * and not in the child links that other nodes use. Child queries are answered from root_, and
 * appendChild is how a root gets in; the insert, replace and remove calls return null and change
 * nothing. Elements and attributes created here carry this document as their owner but belong to
 * the caller until they are linked.
 */
#include <new>

#include "qxxml/QXDom.h"

QXDocument::QXDocument() : QXNode(DOCUMENT_NODE, nullptr) {}

QXDocument::~QXDocument() {
    if (root_ != nullptr) {
        QXElement* root = root_;
        // Both ends of the link are cut before the delete, so that Unlink in the element's
        // destructor does not reach back into this half-destroyed document.
        root_ = nullptr;
        root->document_root_ = false;
        delete root;
    }
}

const char* QXDocument::getNodeName() const {
    return "#document";
}

const char* QXDocument::getNodeValue() const {
    return nullptr;
}

int QXDocument::setNodeValue(const char*) {
    return -1;
}

QXNode* QXDocument::getParentNode() const {
    return nullptr;
}

QXNodeList* QXDocument::getChildNodes() {
    QXNodeList* list = FreshResultList();
    if (root_ != nullptr) {
        list->Append(root_);
    }
    return list;
}

QXNode* QXDocument::getFirstChild() const {
    return root_;
}

QXNode* QXDocument::getLastChild() const {
    return root_;
}

QXNode* QXDocument::getPreviousSibling() const {
    return nullptr;
}

QXNode* QXDocument::getNextSibling() const {
    return nullptr;
}

QXNamedNodeMap* QXDocument::getAttributes() const {
    return nullptr;
}

QXDocument* QXDocument::getOwnerDocument() const {
    return nullptr;
}

QXNode* QXDocument::insertBefore(QXNode*, QXNode*) {
    return nullptr;
}

QXNode* QXDocument::replaceChild(QXNode*, QXNode*) {
    return nullptr;
}

QXNode* QXDocument::removeChild(QXNode*) {
    return nullptr;
}

QXNode* QXDocument::appendChild(QXNode* node) {
    // A second root is refused, and so is appending the current root again. A node of another
    // document gets in if it is marked as a clone.
    if (node == nullptr || node->type_ != ELEMENT_NODE || root_ != nullptr ||
        (node->owner_document_ != this && node->clone_flag_ == 0)) {
        return nullptr;
    }
    auto* element = static_cast<QXElement*>(node);
    // Unlink finds the old document through owner_document_, so it has to run before contextChange
    // overwrites that field.
    element->Unlink();
    root_ = element;
    element->document_root_ = true;
    if (element->owner_document_ != this) {
        contextChange(element);
    }
    return node;
}

int QXDocument::hasChildNodes() const {
    return root_ != nullptr ? 1 : 0;
}

QXNode* QXDocument::cloneNode(int deep) {
    try {
        auto copy = std::make_unique<QXDocument>();
        copy->clone_flag_ = 1;
        if (root_ != nullptr) {
            // Even a shallow copy of the document gets a root element, with name and attributes
            // but without content or children.
            QXNode* root = root_->cloneNode(deep);
            if (root == nullptr) {
                return nullptr;
            }
            // The cloned root still names the source document as owner; its clone_flag_ lets it
            // pass the check, and appendChild then moves it over.
            copy->appendChild(root);
        }
        return copy.release();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

QXElement* QXDocument::createElement(const char* name) {
    if (name == nullptr) {
        return nullptr;
    }
    try {
        return new QXElement(this, name);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

QXAttribute* QXDocument::createAttribute(const char* name) {
    if (name == nullptr) {
        return nullptr;
    }
    try {
        return new QXAttribute(this, name);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

QXNode* QXDocument::createTextNode(const char*) {
    return nullptr;
}

QXNode* QXDocument::createComment(const char*) {
    return nullptr;
}

QXNode* QXDocument::createCDATASection(const char*) {
    return nullptr;
}

QXNode* QXDocument::createEntityReference(const char*) {
    return nullptr;
}

QXNode* QXDocument::createProcessingInstruction(const char*, const char*) {
    return nullptr;
}

QXNode* QXDocument::createDocumentFragment() {
    return nullptr;
}

QXNode* QXDocument::getDoctype() {
    return nullptr;
}

QXDOMImplementation* QXDocument::getImplementation() {
    return nullptr;
}

QXElement* QXDocument::getDocumentElement() const {
    return root_;
}

QXNodeList* QXDocument::getElementsByTagName(const char* name) {
    // The list belongs to the root element, so the next list query on that element refills it. The
    // result is null without a root, but an empty list for a null name.
    return root_ != nullptr ? root_->getElementsByTagName(name) : nullptr;
}

void QXDocument::contextChange(QXNode* node) {
    Adopt(node, this);
}
