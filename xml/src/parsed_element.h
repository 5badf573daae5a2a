#pragma once

// The parser's own ways into the elements it builds, inline where it builds them.

#include <cstdint>
#include <cstring>
#include <new>

#include "node_arena.h"
#include "qxxml/QXDom.h"

// Contents are measured in 32 bits, with room for the terminator.
inline constexpr size_t kLongestContent = 0xFFFFFFFEU;

inline QXElement::QXElement(QXDocument* document, const char* name, ParsedName)
    : QXNode(ELEMENT_NODE, document), name_(name) {}

inline std::uintptr_t QXElement::NextChildKey() const {
    return last_child_ != nullptr
               ? reinterpret_cast<std::uintptr_t>(static_cast<QXElement*>(last_child_)->name_)
               : reinterpret_cast<std::uintptr_t>(name_) ^ 1U;
}

inline bool QXElement::AppendParsedChild(QXElement* child) {
    // A fresh element of this element's document passes every linking test.
    if (child->owner_document_ != owner_document_ || child->parent_ != nullptr || child->document_root_) {
        return appendChild(child) != nullptr;
    }
    child->parent_ = this;
    child->previous_sibling_ = last_child_;
    if (last_child_ != nullptr) {
        last_child_->next_sibling_ = child;
    } else {
        first_child_ = child;
    }
    last_child_ = child;
    return true;
}

inline int QXElement::AppendParsedContent(QXNodeArena& arena, const char* bytes, size_t length) {
    if (content_capacity_ != 0 || length == 0 || bytes == nullptr) {
        return AppendContent(bytes, length);
    }
    if (length > kLongestContent - content_size_) {
        return -1;
    }
    const size_t size = content_size_ + length;
    try {
        if (content_ == nullptr) {
            content_ = arena.AllocateText(length + 1);
        } else if (!arena.ExtendText(content_, content_ + content_size_ + 1, length)) {
            // Text that can no longer grow in place (other blocks were cut behind it, as between the
            // children of mixed content) moves to the heap, where it grows by doubling.
            return AppendContent(bytes, length);
        }
    } catch (const std::bad_alloc&) {
        return -1;
    }
    std::memcpy(content_ + content_size_, bytes, length);
    content_size_ = static_cast<unsigned>(size);
    content_[size] = '\0';
    return 0;
}
