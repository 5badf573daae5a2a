/*
 * Provides the links between nodes and the walks that elements build on. Parent, child and sibling
 * pointers sit in each node, while the attribute map and the result list live in extras_, created
 * on first need. DeleteAxis is the counterpart of linking, and NextInSubtree drives loops over a
 * subtree without recursion, such as Adopt.
 */
#include "qxxml/QXDom.h"

QXNode::QXNode(QXNODETYPE type, QXDocument* owner) : type_(type), owner_document_(owner) {}

QXNode::~QXNode() = default;

QXNode::QXNODETYPE QXNode::getNodeType() const {
    return type_;
}

QXNode* QXNode::getParentNode() const {
    return parent_;
}

QXNodeList* QXNode::getChildNodes() {
    QXNodeList* list = FreshResultList();
    for (QXNode* child = first_child_; child != nullptr; child = child->next_sibling_) {
        list->Append(child);
    }
    return list;
}

QXNode* QXNode::getFirstChild() const {
    return first_child_;
}

QXNode* QXNode::getLastChild() const {
    return last_child_;
}

QXNode* QXNode::getPreviousSibling() const {
    return previous_sibling_;
}

QXNode* QXNode::getNextSibling() const {
    return next_sibling_;
}

QXNamedNodeMap* QXNode::getAttributes() const {
    return extras_ ? extras_->attributes.get() : nullptr;
}

QXNode* QXNode::removeChild(QXNode* child) {
    if (child == nullptr || child->parent_ != this) {
        return nullptr;
    }
    // The child is detached with its subtree intact and is the caller's to delete.
    child->DeleteAxis();
    return child;
}

int QXNode::hasChildNodes() const {
    return first_child_ != nullptr ? 1 : 0;
}

// With children a, b, c, removing b joins a and c; removing a makes b the first child. The node's
// own children stay attached, and on a detached node nothing changes.
void QXNode::DeleteAxis() {
    if (previous_sibling_ != nullptr) {
        previous_sibling_->next_sibling_ = next_sibling_;
    }
    if (next_sibling_ != nullptr) {
        next_sibling_->previous_sibling_ = previous_sibling_;
    }
    if (parent_ != nullptr) {
        if (parent_->first_child_ == this) {
            parent_->first_child_ = next_sibling_;
        }
        if (parent_->last_child_ == this) {
            parent_->last_child_ = previous_sibling_;
        }
    }
    parent_ = nullptr;
    previous_sibling_ = nullptr;
    next_sibling_ = nullptr;
}

int QXNode::IsAncestors(const QXNode* node) const {
    // Every ancestor has a child, so a childless node can only be this one (keeps building by appending
    // fresh elements at depth cheap).
    if (node != this && node->first_child_ == nullptr) {
        return 0;
    }
    for (const QXNode* up = this; up != nullptr; up = up->parent_) {
        if (up == node) {
            return 1;
        }
    }
    return 0;
}

QXNode::Extras& QXNode::EnsureExtras() {
    if (!extras_) {
        extras_ = std::make_unique<Extras>();
    }
    return *extras_;
}

// The same list object is cleared and handed out again, so an earlier result changes under a
// caller that still holds it.
QXNodeList* QXNode::FreshResultList() {
    std::unique_ptr<QXNodeList>& list = EnsureExtras().result_list;
    if (!list) {
        list = std::make_unique<QXNodeList>();
    } else {
        list->clear();
    }
    return list.get();
}

QXNode* QXNode::NextInSubtree(const QXNode* node, const QXNode* root) {
    if (node->first_child_ != nullptr) {
        return node->first_child_;
    }
    // Climbs until there is a next sibling or root is reached. For root a with children b and d,
    // and c under b, c leads up to b and on to d, and d leads up to a, which ends the walk;
    // siblings of root are not visited.
    while (node != root && node->next_sibling_ == nullptr) {
        node = node->parent_;
    }
    return node == root ? nullptr : node->next_sibling_;
}

void QXNode::Adopt(QXNode* subtree, QXDocument* document) {
    for (QXNode* node = subtree; node != nullptr; node = NextInSubtree(node, subtree)) {
        node->owner_document_ = document;
        // Attributes are not part of the child links, so the walk does not meet them and their
        // owner is set here.
        if (const QXNamedNodeMap* attributes = node->getAttributes()) {
            for (QXNode* attribute : attributes->entries_) {
                attribute->owner_document_ = document;
            }
        }
    }
}
