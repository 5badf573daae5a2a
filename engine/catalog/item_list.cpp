#include "engine/catalog/item_list.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <string_view>
#include <utility>
#include <vector>

long long LeadingDecimal(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    constexpr long long kLimit = std::numeric_limits<long long>::max();
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const int digit = text[i] - '0';
        if (value > (kLimit - digit) / 10) {
            value = kLimit;
            continue;
        }
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

void MXSortedPtrList::Insert(std::unique_ptr<UpdateItem> item) {
    if (!item) {
        return;
    }
    // Walked from the tail: the item goes after the last item that does not sort after it, which is the
    // same place in a sorted list and one step when items arrive in order.
    iterator position = end();
    while (position != begin()) {
        const iterator previous = std::prev(position);
        if (compare_(*previous, *item) >= 0) {
            break;
        }
        position = previous;
    }
    InsertBefore(position, std::move(item));
}

void MXSortedPtrList::InsertAll(std::vector<std::unique_ptr<UpdateItem>> items) {
    const auto before = [this](const UpdateItem& a, const UpdateItem& b) { return compare_(a, b) > 0; };
    if (compare_ != &CompareUpdateItems) {
        MergeSorted(std::move(items), before);
        return;
    }
    // The client's order compares three numbers of each item: they are read once per item and the batch
    // is sorted on them, instead of reading two items' texts at every comparison.
    std::erase(items, nullptr);
    std::vector<std::pair<ClientOrderKey, size_t>> keys;
    keys.reserve(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        keys.emplace_back(ClientOrderKeyOf(*items[i]), i);
    }
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::unique_ptr<UpdateItem>> sorted;
    sorted.reserve(items.size());
    for (const auto& key : keys) {
        sorted.push_back(std::move(items[key.second]));
    }
    MergeRun(std::move(sorted), before);
}

ClientOrderKey ClientOrderKeyOf(const UpdateItem& item) {
    return {LeadingDecimal(item.kind), -LeadingDecimal(item.autoinstall),
            LeadingDecimal(item.independentinstall)};
}

int CompareUpdateItems(const UpdateItem& a, const UpdateItem& b) {
    const ClientOrderKey key_a = ClientOrderKeyOf(a);
    const ClientOrderKey key_b = ClientOrderKeyOf(b);
    return key_a < key_b ? 1 : key_a == key_b ? 0 : -1;
}

void ClearItemFlags(MXPtrList<UpdateItem>& list) {
    for (UpdateItem& item : list) {
        item.tried = 0;
        item.downloaded = 0;
        item.selected = 0;
    }
}
