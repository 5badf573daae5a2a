#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>
#include <list>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/catalog/update_item.h"

// A list of items that it owns: removing an item from the list deletes it unless it is taken out with
// Remove. Used by one thread at a time.
template <typename T>
class MXPtrList {
    using Nodes = std::list<std::unique_ptr<T>>;

public:
    // Walks the items (not the pointers) from head to tail.
    template <typename NodeIterator, typename Item>
    class BasicIterator {
    public:
        using iterator_category = std::bidirectional_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = Item*;
        using reference = Item&;

        BasicIterator() = default;
        explicit BasicIterator(NodeIterator node) : node_(node) {}
        reference operator*() const { return **node_; }
        pointer operator->() const { return node_->get(); }
        BasicIterator& operator++() {
            ++node_;
            return *this;
        }
        BasicIterator operator++(int) { return BasicIterator(node_++); }
        BasicIterator& operator--() {
            --node_;
            return *this;
        }
        BasicIterator operator--(int) { return BasicIterator(node_--); }
        bool operator==(const BasicIterator& other) const { return node_ == other.node_; }

    private:
        friend class MXPtrList;
        NodeIterator node_{};
    };
    using iterator = BasicIterator<typename Nodes::iterator, T>;
    using const_iterator = BasicIterator<typename Nodes::const_iterator, const T>;

    MXPtrList() = default;
    MXPtrList(const MXPtrList&) = delete;
    MXPtrList& operator=(const MXPtrList&) = delete;
    virtual ~MXPtrList() = default;

    iterator begin() { return iterator(nodes_.begin()); }
    iterator end() { return iterator(nodes_.end()); }
    const_iterator begin() const { return const_iterator(nodes_.begin()); }
    const_iterator end() const { return const_iterator(nodes_.end()); }

    int Count() const { return static_cast<int>(nodes_.size()); }
    bool IsEmpty() const { return nodes_.empty(); }
    // The first item, or null.
    T* Head() const { return nodes_.empty() ? nullptr : nodes_.front().get(); }

    // Adds at the tail; a null item is ignored.
    void Append(std::unique_ptr<T> item) {
        if (item) {
            nodes_.push_back(std::move(item));
        }
    }

    // Adds at the head; a null item is ignored.
    void AddHead(std::unique_ptr<T> item) {
        if (item) {
            nodes_.push_front(std::move(item));
        }
    }

    // Adds before `position` (end() means at the tail); a null item is ignored.
    void InsertBefore(iterator position, std::unique_ptr<T> item) {
        if (item) {
            nodes_.insert(position.node_, std::move(item));
        }
    }

    // Adds before the node that holds `before`; a null `before` means at the head. An item that is not
    // in the list as `before` puts the new one at the tail. A null item is ignored.
    void InsertBefore(const T* before, std::unique_ptr<T> item) {
        if (!item) {
            return;
        }
        const auto node = before == nullptr ? nodes_.begin() : Find(before);
        nodes_.insert(node, std::move(item));
    }

    // Moves an item of the list to the head; false (list unchanged) when the list does not hold it.
    // An item from outside the list goes in with AddHead.
    bool MoveToHead(const T* item) {
        const auto node = Find(item);
        if (node == nodes_.end()) {
            return false;
        }
        nodes_.splice(nodes_.begin(), nodes_, node);
        return true;
    }

    // Takes an item out of the list and gives it to the caller; null when the list does not hold it.
    std::unique_ptr<T> Remove(const T* item) {
        const auto node = Find(item);
        if (node == nodes_.end()) {
            return nullptr;
        }
        std::unique_ptr<T> taken = std::move(*node);
        nodes_.erase(node);
        return taken;
    }

    // Deletes every item and every node.
    void DeleteAll() { nodes_.clear(); }

protected:
    // Merges `items` into a list kept in the order `before` gives: the batch is sorted stably, and among
    // equal items those already in the list come first. Null items are ignored.
    template <typename Before>
    void MergeSorted(std::vector<std::unique_ptr<T>> items, Before before) {
        std::erase(items, nullptr);
        // Sorted where the items lie side by side, then linked in that order.
        std::stable_sort(
            items.begin(), items.end(),
            [&before](const std::unique_ptr<T>& a, const std::unique_ptr<T>& b) { return before(*a, *b); });
        MergeRun(std::move(items), before);
    }

    // MergeSorted for a batch already in that order, without nulls.
    template <typename Before>
    void MergeRun(std::vector<std::unique_ptr<T>> sorted, Before before) {
        Nodes incoming;
        for (std::unique_ptr<T>& item : sorted) {
            incoming.push_back(std::move(item));
        }
        nodes_.merge(incoming, [&before](const std::unique_ptr<T>& a, const std::unique_ptr<T>& b) {
            return before(*a, *b);
        });
    }

private:
    typename Nodes::iterator Find(const T* item) {
        for (auto node = nodes_.begin(); node != nodes_.end(); ++node) {
            if (node->get() == item) {
                return node;
            }
        }
        return nodes_.end();
    }

    Nodes nodes_;
};

// The item list, kept in the order of a comparison function given when it is made.
class MXSortedPtrList : public MXPtrList<UpdateItem> {
public:
    using CompareFunction = int (*)(const UpdateItem& a, const UpdateItem& b);

    explicit MXSortedPtrList(CompareFunction compare) : compare_(compare) {}

    // Puts the item before the first item `node` for which compare(node, item) is negative, else at the
    // tail: items that compare equal keep their order of arrival. A null item is ignored.
    void Insert(std::unique_ptr<UpdateItem> item);
    // Inserts a whole batch with the same result as inserting its items one by one, in n log n steps.
    void InsertAll(std::vector<std::unique_ptr<UpdateItem>> items);

private:
    CompareFunction compare_;
};

// The decimal number at the start of `text` as strtoll reads it in base 10 and the C locale (leading white
// space and a sign allowed), held to the range of long long; 0 when there is none.
long long LeadingDecimal(std::string_view text);

// The client's order: KIND ascending, then AUTOINSTALL descending, then INDEPENDENTINSTALL ascending,
// each the decimal number at the start of its text (0 when there is none).
int CompareUpdateItems(const UpdateItem& a, const UpdateItem& b);
// That order as a key: items sort before others exactly when their keys are smaller.
using ClientOrderKey = std::array<long long, 3>;
ClientOrderKey ClientOrderKeyOf(const UpdateItem& item);

// Sets tried, downloaded and selected to 0 for every item; visited and queued stay.
void ClearItemFlags(MXPtrList<UpdateItem>& list);
