#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace ui {

// Stable bottom-up merge sort driven by a three-way comparison of which only the sign is read: an
// element moves ahead of an earlier one only when `compare(later, earlier) < 0`. It needs no strict
// weak order: whatever the comparison answers, the result is a permutation of the input and every
// element is read and moved a bounded number of times.
template <typename T, typename Compare>
void SignMergeSort(std::vector<T>& items, Compare compare) {
    const std::size_t count = items.size();
    if (count < 2) {
        return;
    }
    std::vector<T> buffer(count);
    std::vector<T>* from = &items;
    std::vector<T>* to = &buffer;
    for (std::size_t run = 1; run < count; run *= 2) {
        for (std::size_t left = 0; left < count; left += 2 * run) {
            const std::size_t middle = std::min(left + run, count);
            const std::size_t right_end = std::min(left + 2 * run, count);
            std::size_t i = left;
            std::size_t j = middle;
            std::size_t out = left;
            while (i < middle && j < right_end) {
                if (compare((*from)[j], (*from)[i]) < 0) {
                    (*to)[out++] = std::move((*from)[j++]);
                } else {
                    (*to)[out++] = std::move((*from)[i++]);
                }
            }
            while (i < middle) {
                (*to)[out++] = std::move((*from)[i++]);
            }
            while (j < right_end) {
                (*to)[out++] = std::move((*from)[j++]);
            }
        }
        std::swap(from, to);
    }
    if (from != &items) {
        items = std::move(*from);
    }
}

}  // namespace ui
