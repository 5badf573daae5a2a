/*
 * Elements carry text content, attributes and a doubly linked chain of children. An insertion
 * checks the node with CanLink, takes it out of its old place with Unlink and ties it in with
 * LinkBetween, which also moves it to this document if needed. Nodes taken out are detached but
 * not freed, so the caller then owns them. Destruction and deep copying use loops instead of
 * recursion, so tree depth does not use up the stack.
 */
#include <algorithm>
#include <cstring>
#include <new>

#include "dom_text.h"
#include "qxxml/QXDom.h"
#include "stringutil.h"

namespace {

// A copy of source's name and cloned attributes; with_content adds the content.
std::unique_ptr<QXElement> CopyOf(const QXElement& source, bool with_content) {
    auto copy = std::make_unique<QXElement>(source.getOwnerDocument(), source.getTagName());
    if (with_content && source.getContent() != nullptr) {
        copy->setContent(source.getContent());
    }
    if (const QXNamedNodeMap* map = source.getAttributes()) {
        for (unsigned long i = 0; i < map->getLength(); ++i) {
            std::unique_ptr<QXAttribute> attribute(static_cast<QXAttribute*>(map->item(i)->cloneNode(0)));
            if (!attribute) {
                throw std::bad_alloc();
            }
            // If growing the map throws, the unique_ptr still owns the attribute and frees it.
            // Once the call returns the map owns it, so release comes second.
            copy->setAttribute(attribute.get());
            attribute.release();
        }
    }
    return copy;
}

}  // namespace

QXElement::QXElement(QXDocument* document, const char* name)
    : QXNode(ELEMENT_NODE, document), name_(RequiredText(name)) {}

QXElement::~QXElement() {
    // The parent or document must not keep a pointer to an element that is going away.
    Unlink();
    // Flatten the subtree into one chain so no destructor below recurses.
    QXNode* pending = first_child_;
    first_child_ = nullptr;
    last_child_ = nullptr;
    while (pending != nullptr) {
        QXNode* node = pending;
        pending = node->next_sibling_;
        if (node->first_child_ != nullptr) {
            // Splices the children in front of the waiting siblings. If A has children B and C and
            // is followed by D, the chain becomes B, C, D once A is taken off.
            node->last_child_->next_sibling_ = pending;
            pending = node->first_child_;
            node->first_child_ = nullptr;
            node->last_child_ = nullptr;
        }
        // With its links cleared, the node's own destructor has no parent to update and no
        // children to walk, so it ends at once.
        node->parent_ = nullptr;
        node->previous_sibling_ = nullptr;
        node->next_sibling_ = nullptr;
        delete node;
    }
}

const char* QXElement::getNodeName() const {
    return name_.c_str();
}

const char* QXElement::getNodeValue() const {
    return nullptr;
}

int QXElement::setNodeValue(const char*) {
    // The text is ignored; an element's text goes through setContent.
    return 0;
}

QXDocument* QXElement::getOwnerDocument() const {
    return owner_document_;
}

QXNode* QXElement::insertBefore(QXNode* node, QXNode* ref) {
    if (!CanLink(node)) {
        return nullptr;
    }
    if (ref == nullptr) {
        return appendChild(node);
    }
    if (ref->parent_ != this) {
        return nullptr;
    }
    // Going before itself means no move. Without this test, Unlink would take ref out of the chain
    // before its previous sibling is read.
    if (node == ref) {
        return node;
    }
    auto* element = static_cast<QXElement*>(node);
    // Unlink comes before ref->previous_sibling_ is read, because node may be that sibling. With
    // children A, B and a move of A before B, the previous sibling is null by then, and A is
    // linked as first child.
    element->Unlink();
    LinkBetween(element, ref->previous_sibling_, ref);
    return node;
}

QXNode* QXElement::replaceChild(QXNode* node, QXNode* old) {
    if (old == nullptr || old->parent_ != this) {
        return nullptr;
    }
    // Replacing with null is a plain removal.
    if (node == nullptr) {
        old->DeleteAxis();
        return old;
    }
    if (!CanLink(node)) {
        return nullptr;
    }
    if (node == old) {
        return old;
    }
    auto* element = static_cast<QXElement*>(node);
    // The neighbours of old are read after this, since node may be one of them. Replacing B by A
    // in A, B, C gives previous null and next C, so the result is A, C.
    element->Unlink();
    QXNode* previous = old->previous_sibling_;
    QXNode* next = old->next_sibling_;
    old->DeleteAxis();
    LinkBetween(element, previous, next);
    return old;
}

QXNode* QXElement::appendChild(QXNode* node) {
    if (!CanLink(node)) {
        return nullptr;
    }
    auto* element = static_cast<QXElement*>(node);
    // When node is already the last child, this moves last_child_ back first, so node is not
    // linked to itself.
    element->Unlink();
    LinkBetween(element, last_child_, nullptr);
    return node;
}

QXNode* QXElement::cloneNode(int deep) {
    try {
        // A shallow copy has the name and attributes but neither content nor children.
        std::unique_ptr<QXElement> copy = CopyOf(*this, deep != 0);
        copy->clone_flag_ = 1;
        if (deep == 0) {
            return copy.release();
        }
        // Walk the source in document order; target follows in the copy.
        const QXNode* source = this;
        QXElement* target = copy.get();
        // At the top of each round, target is the copy of source. Both pointers move together, so
        // the copy always grows at the matching place.
        for (;;) {
            QXElement* parent = nullptr;
            if (source->first_child_ != nullptr) {
                source = source->first_child_;
                parent = target;
            } else {
                // Climbs until a next sibling turns up. In A with children B and D, where B holds
                // C, the step after C climbs to B, moves to D, and hangs its copy under the copy
                // of A.
                while (source != this && source->next_sibling_ == nullptr) {
                    source = source->parent_;
                    target = static_cast<QXElement*>(target->parent_);
                }
                if (source == this) {
                    break;
                }
                source = source->next_sibling_;
                parent = static_cast<QXElement*>(target->parent_);
            }
            std::unique_ptr<QXElement> child = CopyOf(*static_cast<const QXElement*>(source), true);
            // Each copied node is flagged, not just the top, so any part can later be moved to
            // another document by itself.
            child->clone_flag_ = 1;
            target = child.get();
            // The fresh child needs no CanLink check. From here the copy owns it, so a later
            // bad_alloc frees the partial tree through copy.
            parent->LinkBetween(child.release(), parent->last_child_, nullptr);
        }
        return copy.release();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

const char* QXElement::getTagName() const {
    return getNodeName();
}

const char* QXElement::getContent() const {
    return content_ ? content_->c_str() : nullptr;
}

void QXElement::setContent(const char* text) {
    // Null leaves the existing content as it is; it does not clear it.
    if (text != nullptr) {
        content_ = text;
    }
}

int QXElement::AppendContent(const char* bytes, size_t length) {
    // An empty piece does not create content, so getContent stays null where it was null.
    if (length == 0) {
        return 0;
    }
    if (bytes == nullptr) {
        return -1;
    }
    try {
        if (!content_) {
            content_.emplace(bytes, length);
        } else {
            content_->append(bytes, length);
        }
    } catch (const std::bad_alloc&) {
        return -1;
    }
    return 0;
}

void QXElement::TrimContent() {
    if (!content_) {
        return;
    }
    // As TrimString on the C string: the text ends at its first NUL.
    std::string& text = *content_;
    // find gives npos when there is no NUL, and min then picks the full size.
    size_t length = std::min(text.size(), text.find('\0'));
    while (length > 0 && IsSpaceChar(static_cast<unsigned char>(text[length - 1])) != 0) {
        --length;
    }
    size_t lead = 0;
    while (lead < length && IsLeadingTrimChar(static_cast<unsigned char>(text[lead])) != 0) {
        ++lead;
    }
    // Nothing is left, so the content becomes null rather than an empty string.
    if (lead == length) {
        content_.reset();
        return;
    }
    // The tail is cut first, while both positions still count from the old start. With length 4
    // and lead 2, characters 2 and 3 remain.
    text.resize(length);
    text.erase(0, lead);
}

QXAttribute* QXElement::getAttributeNode(const char* name) const {
    return attributes_ ? static_cast<QXAttribute*>(attributes_->getNamedItem(name)) : nullptr;
}

const char* QXElement::getAttribute(const char* name) const {
    const QXAttribute* attribute = getAttributeNode(name);
    return attribute != nullptr ? attribute->getNodeValue() : nullptr;
}

QXAttribute* QXElement::setAttribute(QXAttribute* node) {
    if (node == nullptr || node->type_ != ATTRIBUTE_NODE ||
        (node->owner_document_ != owner_document_ && node->clone_flag_ == 0)) {
        return nullptr;
    }
    // The map is made with the first attribute. It needs element_ so that setNamedItem can record
    // the owner element.
    if (!attributes_) {
        attributes_ = std::make_unique<QXNamedNodeMap>();
        attributes_->element_ = this;
    }
    attributes_->setNamedItem(node);
    node->owner_document_ = owner_document_;
    return node;
}

QXAttribute* QXElement::setAttribute(const char* name, const char* value) {
    if (name == nullptr || value == nullptr) {
        return nullptr;
    }
    try {
        auto attribute = std::make_unique<QXAttribute>(owner_document_, name);
        attribute->value_ = value;
        setAttribute(attribute.get());
        return attribute.release();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

QXAttribute* QXElement::removeAttributeNode(QXAttribute* node) {
    if (node == nullptr || !attributes_) {
        return nullptr;
    }
    // The attribute leaves the map undeleted and belongs to the caller; removeAttribute deletes it
    // instead.
    return static_cast<QXAttribute*>(attributes_->removeNamedItem(node->getNodeName()));
}

int QXElement::removeAttribute(const char* name) {
    if (!attributes_) {
        return 0;
    }
    QXNode* attribute = attributes_->removeNamedItem(name);
    if (attribute == nullptr) {
        return 0;
    }
    delete attribute;
    return 1;
}

void QXElement::normalize() {}

QXNodeList* QXElement::getElementsByTagName(const char* name) {
    QXNodeList* list = FreshResultList();
    if (name == nullptr) {
        return list;
    }
    const bool every = std::strcmp(name, "*") == 0;
    // The walk starts at this element, so it can be in its own result. Matches come in document
    // order, and a null name has already returned an empty list.
    for (QXNode* node = this; node != nullptr; node = NextInSubtree(node, this)) {
        if (node->type_ == ELEMENT_NODE && (every || static_cast<QXElement*>(node)->name_ == name)) {
            list->Append(node);
        }
    }
    return list;
}

int QXElement::DeleteNode(QXNode* node) {
    // A node outside the document's tree is left alone, and a detached one is not freed. The
    // result is 0 in both cases.
    if (node != nullptr && ExistInDocument(node)) {
        node->DeleteAxis();
    }
    return 0;
}

void QXElement::Unlink() {
    // An element is held either by a parent or, as root, by a document, and each place has its own
    // link to undo.
    if (parent_ != nullptr) {
        DeleteAxis();
    } else if (root_of_ != nullptr) {
        root_of_->root_ = nullptr;
        root_of_ = nullptr;
    }
}

bool QXElement::ExistInDocument(const QXNode* node) const {
    // Without an owner document, a detached top would compare null with null below and count as
    // found.
    if (owner_document_ == nullptr || node->type_ != ELEMENT_NODE) {
        return false;
    }
    const QXNode* top = node;
    while (top->parent_ != nullptr) {
        top = top->parent_;
    }
    // Being owned by the document is not enough: a removed subtree keeps its owner, but its top is
    // no longer a root. The cast holds because parents are set only by LinkBetween, to elements.
    return static_cast<const QXElement*>(top)->root_of_ == owner_document_;
}

bool QXElement::CanLink(const QXNode* node) const {
    // IsAncestors also counts this element itself, so neither it nor anything above it can become
    // its child.
    return node != nullptr && node->type_ == ELEMENT_NODE && IsAncestors(node) == 0 &&
           (node->owner_document_ == owner_document_ || node->clone_flag_ != 0);
}

// The caller has unlinked node and passes two neighbours that are adjacent; a null one marks that
// end of the chain.
void QXElement::LinkBetween(QXElement* node, QXNode* previous, QXNode* next) {
    node->parent_ = this;
    node->previous_sibling_ = previous;
    node->next_sibling_ = next;
    if (previous != nullptr) {
        previous->next_sibling_ = node;
    } else {
        first_child_ = node;
    }
    if (next != nullptr) {
        next->previous_sibling_ = node;
    } else {
        last_child_ = node;
    }
    if (node->owner_document_ != owner_document_) {
        Adopt(node, owner_document_);
    }
}
