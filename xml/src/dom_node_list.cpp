/*
 * A plain list borrows its nodes and never deletes them, while the attribute map built on it owns
 * its entries. An attribute's map_ and owner_element_ must agree with the map that holds it, so
 * adding and releasing update them together.
 */
#include <cstring>

#include "qxxml/QXDom.h"

QXNodeList::QXNodeList() = default;

QXNodeList::~QXNodeList() = default;

QXNode* QXNodeList::item(unsigned long index) const {
    return index < entries_.size() ? entries_[index] : nullptr;
}

unsigned long QXNodeList::getLength() const {
    return entries_.size();
}

void QXNodeList::clear() {
    entries_.clear();
}

void QXNodeList::Append(QXNode* node) {
    entries_.push_back(node);
}

QXNamedNodeMap::QXNamedNodeMap() = default;

QXNamedNodeMap::~QXNamedNodeMap() {
    for (QXNode* node : entries_) {
        auto* attribute = static_cast<QXAttribute*>(node);
        // Clearing map_ keeps the attribute's destructor from calling Release, which would erase
        // from the list being walked here.
        attribute->map_ = nullptr;
        attribute->owner_element_ = nullptr;
        delete attribute;
    }
    entries_.clear();
}

QXNode* QXNamedNodeMap::item(unsigned int index) const {
    return QXNodeList::item(static_cast<unsigned long>(index));
}

QXNode* QXNamedNodeMap::getNamedItem(const char* name) const {
    if (name == nullptr) {
        return nullptr;
    }
    // Entries stay in the order they were added, so among equal names the first one is found.
    for (QXNode* node : entries_) {
        if (static_cast<QXAttribute*>(node)->name_ == name) {
            return node;
        }
    }
    return nullptr;
}

QXNode* QXNamedNodeMap::setNamedItem(QXNode* node) {
    if (node == nullptr || node->getNodeType() != QXNode::ATTRIBUTE_NODE) {
        return nullptr;
    }
    auto* attribute = static_cast<QXAttribute*>(node);
    if (attribute->map_ != this) {
        // This step can throw, so it comes before the old map lets go. map_ is set last because
        // Release clears it.
        entries_.push_back(attribute);
        if (attribute->map_ != nullptr) {
            attribute->map_->Release(attribute);
        }
        attribute->map_ = this;
    }
    attribute->owner_element_ = element_;
    return node;
}

QXNode* QXNamedNodeMap::removeNamedItem(const char* name) {
    QXNode* node = getNamedItem(name);
    if (node != nullptr) {
        Release(static_cast<QXAttribute*>(node));
    }
    return node;
}

void QXNamedNodeMap::Release(QXAttribute* attribute) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (*it == attribute) {
            // Only the entry goes; whoever asked for the release now has the attribute to keep or
            // delete.
            entries_.erase(it);
            attribute->map_ = nullptr;
            attribute->owner_element_ = nullptr;
            return;
        }
    }
}
