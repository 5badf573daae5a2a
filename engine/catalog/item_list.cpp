#include "engine/catalog/item_list.h"

#include <cctype>
#include <iterator>
#include <limits>
#include <string_view>

namespace {

// The decimal number at the start of `text` as atol reads it (leading white space and a sign allowed),
// clamped to the range of long long; 0 when there is none.
long long LeadingNumber(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) {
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

}  // namespace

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
    MergeSorted(std::move(items),
                [this](const UpdateItem& a, const UpdateItem& b) { return compare_(a, b) > 0; });
}

int CompareUpdateItems(const UpdateItem& a, const UpdateItem& b) {
    const long long kind_a = LeadingNumber(a.kind);
    const long long kind_b = LeadingNumber(b.kind);
    if (kind_a < kind_b) {
        return 1;
    }
    if (kind_a > kind_b) {
        return -1;
    }
    const long long auto_a = LeadingNumber(a.autoinstall);
    const long long auto_b = LeadingNumber(b.autoinstall);
    if (auto_a > auto_b) {
        return 1;
    }
    if (auto_a < auto_b) {
        return -1;
    }
    const long long alone_a = LeadingNumber(a.independentinstall);
    const long long alone_b = LeadingNumber(b.independentinstall);
    if (alone_a < alone_b) {
        return 1;
    }
    return alone_a == alone_b ? 0 : -1;
}

void ClearItemFlags(MXPtrList<UpdateItem>& list) {
    for (UpdateItem& item : list) {
        item.tried = 0;
        item.downloaded = 0;
        item.selected = 0;
    }
}
