/*
 * Implements elements: their place in the tree, their text, their attributes and their copies.
 * Tree edits follow one path: CanLink checks, Unlink takes the node from its old place, and
 * LinkBetween sets the new links and changes the owner document if it differs. The text is either
 * a heap buffer of the element's own, with a non-zero content_capacity_, or text held elsewhere,
 * with capacity 0, and code that frees or moves text depends on that distinction. Nodes with
 * clone_flag_ set may cross from one document to another.
 */
#include <algorithm>
#include <cstring>
#include <new>

#include "dom_text.h"
#include "element_name.h"
#include "node_arena.h"
#include "parsed_element.h"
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
            // The unique_ptr holds the clone until setAttribute has returned, so a bad_alloc
            // thrown before the map has it frees it.
            std::unique_ptr<QXAttribute> attribute(static_cast<QXAttribute*>(map->item(i)->cloneNode(0)));
            if (!attribute) {
                throw std::bad_alloc();
            }
            copy->setAttribute(attribute.get());
            attribute.release();
        }
    }
    return copy;
}

}  // namespace

QXElement::QXElement(QXDocument* document, const char* name)
    : QXNode(ELEMENT_NODE, document), name_(HeapName(RequiredName(name))) {}

const char* QXElement::getNodeName() const {
    return name_;
}

const char* QXElement::getNodeValue() const {
    return nullptr;
}

int QXElement::setNodeValue(const char*) {
    return 0;
}

QXDocument* QXElement::getOwnerDocument() const {
    return owner_document_;
}

QXNode* QXElement::insertBefore(QXNode* node, QXNode* ref) {
    // The check comes before any change, so a refused node stays where it was.
    if (!CanLink(node)) {
        return nullptr;
    }
    if (ref == nullptr) {
        return appendChild(node);
    }
    if (ref->parent_ != this) {
        return nullptr;
    }
    // Unlinking would clear the very sibling links that are read from ref below.
    if (node == ref) {
        return node;
    }
    auto* element = static_cast<QXElement*>(node);
    // Must come before ref's neighbour is read. With children a, b, c, moving b before c finds b
    // itself as the previous node if read too early, and a after the unlink.
    element->Unlink();
    LinkBetween(element, ref->previous_sibling_, ref);
    return node;
}

// The old child is returned detached, not deleted, and is the caller's from then on. A null node
// turns the call into a plain removal.
QXNode* QXElement::replaceChild(QXNode* node, QXNode* old) {
    if (old == nullptr || old->parent_ != this) {
        return nullptr;
    }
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
    element->Unlink();
    // Read after the new node has left its old place, as it may be a neighbour of old, and before
    // DeleteAxis clears both links.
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
    element->Unlink();
    // last_child_ is read after Unlink, so appending the child that is already last does not link
    // it to itself.
    LinkBetween(element, last_child_, nullptr);
    return node;
}

// A shallow copy has the name and attributes but no content; a deep one has the content and the
// whole subtree. Running out of memory gives null.
QXNode* QXElement::cloneNode(int deep) {
    try {
        std::unique_ptr<QXElement> copy = CopyOf(*this, deep != 0);
        copy->clone_flag_ = 1;
        if (deep == 0) {
            return copy.release();
        }
        // Walk the source in document order; target follows in the copy.
        const QXNode* source = this;
        QXElement* target = copy.get();
        for (;;) {
            QXElement* parent = nullptr;
            if (source->first_child_ != nullptr) {
                source = source->first_child_;
                parent = target;
            } else {
                // Both pointers climb together. For a with children b and d, and c under b, the
                // step after c goes up to b on both sides, then source moves on to d while the
                // parent for its copy is the copy of a.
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
            child->clone_flag_ = 1;
            target = child.get();
            // Each copy is linked before the next is made, so an exception later on frees the
            // whole partial tree through copy.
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
    return content_;
}

// Null leaves the content as it is, while an empty string replaces it with an empty text. A text
// beyond kLongestContent throws bad_alloc.
void QXElement::setContent(const char* text) {
    if (text == nullptr) {
        return;
    }
    const size_t length = std::strlen(text);
    if (length > kLongestContent) {
        throw std::bad_alloc();
    }
    // The text may be this very content, or lie inside it.
    const size_t capacity = std::max<size_t>(length, 1);  // an owned buffer never has capacity 0
    std::unique_ptr<char[]> copy(new char[capacity + 1]);
    std::memcpy(copy.get(), text, length + 1);
    DropContent();
    content_ = copy.release();
    content_size_ = static_cast<unsigned>(length);
    content_capacity_ = static_cast<unsigned>(capacity);
}

// On -1 the content is unchanged: the checks and the allocation come before the first byte is
// written.
int QXElement::AppendContent(const char* bytes, size_t length) {
    if (length == 0) {
        return 0;
    }
    if (bytes == nullptr) {
        return -1;
    }
    // Written as a subtraction so that a huge length cannot wrap around, as it could in
    // content_size_ + length.
    if (length > kLongestContent - content_size_) {
        return -1;
    }
    const size_t size = content_size_ + length;
    if (content_capacity_ < size) {
        // The bytes may lie inside the content that is about to move.
        const bool inside = content_ != nullptr && bytes >= content_ && bytes <= content_ + content_size_;
        const size_t offset = inside ? static_cast<size_t>(bytes - content_) : 0;
        try {
            // Doubling keeps repeated small appends cheap: with capacity 10, a need of 11 gives 20
            // and a need of 50 gives 50, within the limit. Text that is not the element's own has
            // capacity 0, so it is always copied into a buffer here before anything is added.
            OwnContent(
                std::max<size_t>(size, std::min<size_t>(2 * size_t{content_capacity_}, kLongestContent)));
        } catch (const std::bad_alloc&) {
            return -1;
        }
        if (inside) {
            bytes = content_ + offset;
        }
    }
    std::memmove(content_ + content_size_, bytes, length);
    content_size_ = static_cast<unsigned>(size);
    content_[size] = '\0';
    return 0;
}

// The capacity must be at least content_size_ and not 0, which would mark the new buffer as not
// owned. Without earlier content the buffer is left unset, and the caller writes the closing NUL.
void QXElement::OwnContent(size_t capacity) {
    std::unique_ptr<char[]> buffer(new char[capacity + 1]);
    if (content_ != nullptr) {
        std::memcpy(buffer.get(), content_, content_size_ + 1);
    }
    // DropContent zeroes the size, so it is saved across the call.
    const unsigned size = content_size_;
    DropContent();
    content_ = buffer.release();
    content_size_ = size;
    content_capacity_ = static_cast<unsigned>(capacity);
}

void QXElement::DropContent() noexcept {
    if (content_capacity_ != 0) {
        delete[] content_;
    }
    content_ = nullptr;
    content_size_ = 0;
    content_capacity_ = 0;
}

void QXElement::TrimContent() {
    if (content_ == nullptr) {
        return;
    }
    // As TrimString on the C string: the text ends at its first NUL. Only a text of the element's own
    // can hold one; the parser drops them from the texts it keeps in its arena.
    const char* text = content_;
    size_t length = content_capacity_ == 0 ? content_size_ : std::strlen(text);
    // The end is cut first and bounds the scan from the front. With blanks counted at both ends, "
    // ab " goes from length 5 to 4, lead becomes 2 and the final size is 2. If nothing remains,
    // the content becomes null and not an empty text.
    while (length > 0 && IsSpaceChar(static_cast<unsigned char>(text[length - 1])) != 0) {
        --length;
    }
    size_t lead = 0;
    while (lead < length && IsLeadingTrimChar(static_cast<unsigned char>(text[lead])) != 0) {
        ++lead;
    }
    if (lead == length) {
        DropContent();
        return;
    }
    if (content_capacity_ == 0) {
        content_ += lead;  // text that is not the element's own is only looked at through the new start
    } else if (lead > 0) {
        // An owned buffer has to keep its start address because DropContent passes content_ to
        // delete[], so the bytes move instead of the pointer.
        std::memmove(content_, content_ + lead, length - lead);
    }
    content_size_ = static_cast<unsigned>(length - lead);
    content_[content_size_] = '\0';
}

QXAttribute* QXElement::getAttributeNode(const char* name) const {
    const QXNamedNodeMap* attributes = getAttributes();
    return attributes != nullptr ? static_cast<QXAttribute*>(attributes->getNamedItem(name)) : nullptr;
}

const char* QXElement::getAttribute(const char* name) const {
    const QXAttribute* attribute = getAttributeNode(name);
    return attribute != nullptr ? attribute->getNodeValue() : nullptr;
}

// A null result means the node was refused and still belongs to the caller. The map is created
// with the first attribute, so elements without any carry none.
QXAttribute* QXElement::setAttribute(QXAttribute* node) {
    if (node == nullptr || node->type_ != ATTRIBUTE_NODE ||
        (node->owner_document_ != owner_document_ && node->clone_flag_ == 0)) {
        return nullptr;
    }
    std::unique_ptr<QXNamedNodeMap>& attributes = EnsureExtras().attributes;
    if (!attributes) {
        attributes = std::make_unique<QXNamedNodeMap>();
        attributes->element_ = this;
    }
    attributes->setNamedItem(node);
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
        // The new attribute has this element's document as owner, so the ownership check passes
        // and it can be released afterwards.
        setAttribute(attribute.get());
        return attribute.release();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

QXAttribute* QXElement::removeAttributeNode(QXAttribute* node) {
    QXNamedNodeMap* attributes = getAttributes();
    if (node == nullptr || attributes == nullptr) {
        return nullptr;
    }
    // The lookup goes by the node's name, not its address. What is returned has left the map and
    // is the caller's to delete, whereas removeAttribute deletes it itself.
    return static_cast<QXAttribute*>(attributes->removeNamedItem(node->getNodeName()));
}

int QXElement::removeAttribute(const char* name) {
    QXNamedNodeMap* attributes = getAttributes();
    if (attributes == nullptr) {
        return 0;
    }
    QXNode* attribute = attributes->removeNamedItem(name);
    if (attribute == nullptr) {
        return 0;
    }
    delete attribute;
    return 1;
}

void QXElement::normalize() {}

// The search starts at this element, so it can be in its own result. The list is reused by the
// next list query on this element, including getChildNodes.
QXNodeList* QXElement::getElementsByTagName(const char* name) {
    QXNodeList* list = FreshResultList();
    if (name == nullptr) {
        return list;
    }
    const bool every = std::strcmp(name, "*") == 0;
    for (QXNode* node = this; node != nullptr; node = NextInSubtree(node, this)) {
        if (node->type_ == ELEMENT_NODE &&
            (every || std::strcmp(static_cast<QXElement*>(node)->name_, name) == 0)) {
            list->Append(node);
        }
    }
    return list;
}

// Takes the node out of the tree without freeing it; it may sit at any depth of the document, not
// just below this element. The result is 0 in every case.
int QXElement::DeleteNode(QXNode* node) {
    if (node != nullptr && ExistInDocument(node)) {
        node->DeleteAxis();
    }
    return 0;
}

// An element is held either by its parent or, as the root, by its document; the root has no
// parent_, so document_root_ tells it from a detached element, for which nothing happens.
void QXElement::Unlink() {
    if (parent_ != nullptr) {
        DeleteAxis();
    } else if (document_root_) {
        owner_document_->root_ = nullptr;
        document_root_ = false;
    }
}

bool QXElement::ExistInDocument(const QXNode* node) const {
    if (owner_document_ == nullptr || node->type_ != ELEMENT_NODE) {
        return false;
    }
    // The topmost ancestor decides: a detached subtree ends at an element without the root mark.
    const QXNode* top = node;
    while (top->parent_ != nullptr) {
        top = top->parent_;
    }
    return top->document_root_ && top->owner_document_ == owner_document_;
}

// IsAncestors also matches this element itself, so neither it nor one of its ancestors can become
// its child, which would close a cycle.
bool QXElement::CanLink(const QXNode* node) const {
    return node != nullptr && node->type_ == ELEMENT_NODE && IsAncestors(node) == 0 &&
           (node->owner_document_ == owner_document_ || node->clone_flag_ != 0);
}

// Expects node to be unlinked and previous and next to be adjacent children of this element. Null
// for previous makes it the first child, null for next the last, and null for both the sole one.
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
    // Adopting walks the whole subtree, so it is skipped when the owner is already right.
    if (node->owner_document_ != owner_document_) {
        Adopt(node, owner_document_);
    }
}
