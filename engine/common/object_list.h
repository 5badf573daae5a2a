#pragma once

#include <list>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>

#include "engine/common/critical_section.h"

// A list of owned elements in which every step (append, remove all, one step of a walk) runs under the
// list's own lock. A walk holds the lock only to read the next node, never while it works on an
// element, so elements may be appended while a walk runs. RemoveAll must not run while another thread
// walks the list.
template <typename T>
class CObjectList {
public:
    CObjectList() = default;
    CObjectList(const CObjectList&) = delete;
    CObjectList& operator=(const CObjectList&) = delete;
    virtual ~CObjectList() { RemoveAll(); }

    // Adds `element` at the tail; a null element is ignored.
    void Append(std::unique_ptr<T> element) {
        if (!element) {
            return;
        }
        std::lock_guard lock(lock_);
        nodes_.push_back(std::move(element));
    }

    // Frees every element and node.
    void RemoveAll() {
        std::list<std::unique_ptr<T>> removed;
        {
            std::lock_guard lock(lock_);
            removed.swap(nodes_);
        }
    }

    int Count() const {
        std::lock_guard lock(lock_);
        return static_cast<int>(nodes_.size());
    }

    // Calls visit(T&) for each element from head to tail; stops early when visit returns false.
    template <typename Visit>
    void ForEach(Visit&& visit) {
        typename std::list<std::unique_ptr<T>>::iterator node;
        {
            std::lock_guard lock(lock_);
            node = nodes_.begin();
            if (node == nodes_.end()) {
                return;
            }
        }
        for (;;) {
            T* element = node->get();
            if constexpr (std::is_same_v<decltype(visit(*element)), bool>) {
                if (!visit(*element)) {
                    return;
                }
            } else {
                visit(*element);
            }
            std::lock_guard lock(lock_);
            if (++node == nodes_.end()) {
                return;
            }
        }
    }

private:
    mutable CCriticalSectionEx lock_;
    std::list<std::unique_ptr<T>> nodes_;
};
