/*
 * Stores each attribute as a pair in a vector and, once there are more than eight, also maps its
 * name to its position there. HashtablePut asks Find about duplicates, secures vector room and the
 * index entry, and appends last, so a failed put leaves the stored pairs as they were. The index
 * keys are views into the pairs' own name texts, so lookups need those texts to stay alive and
 * unmoved.
 */
#include "pebble_hashtable.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

constexpr size_t kInitialCapacity = 10;
constexpr size_t kGrowthStep = 10;
// Up to this many pairs a linear search beats hashing; past it the index is built.
constexpr size_t kIndexThreshold = 8;

struct Pair {
    char* name;
    char* value;
};

}  // namespace

struct PebbleHashtable {
    std::vector<Pair> pairs;
    std::unordered_map<std::string_view, size_t> index;  // empty while pairs.size() <= kIndexThreshold

    // The result points into the vector and goes stale once that grows, is reset or is freed.
    const Pair* Find(const char* name) const {
        if (pairs.size() <= kIndexThreshold) {
            for (const Pair& pair : pairs) {
                if (std::strcmp(pair.name, name) == 0) {
                    return &pair;
                }
            }
            return nullptr;
        }
        const auto it = index.find(name);
        return it == index.end() ? nullptr : &pairs[it->second];
    }

    // Leaves dangling pointers in the pairs, so the callers clear the vector and index, or delete
    // the table, right after it.
    void FreeTexts() {
        for (Pair& pair : pairs) {
            delete[] pair.name;
            delete[] pair.value;
        }
    }
};

PebbleHashtable* HashtableCreate() {
    auto* table = new (std::nothrow) PebbleHashtable();
    if (table == nullptr) {
        return nullptr;
    }
    try {
        table->pairs.reserve(kInitialCapacity);
    } catch (const std::bad_alloc&) {
        delete table;
        return nullptr;
    }
    return table;
}

int HashtablePut(PebbleHashtable* table, char* name, char* value) {
    if (table == nullptr || name == nullptr || value == nullptr || table->Find(name) != nullptr) {
        return -1;
    }
    std::vector<Pair>& pairs = table->pairs;
    try {
        if (pairs.size() == pairs.capacity()) {
            // Starting from 10, the requested capacities are 20, 30 and then 45, since half of 30
            // is more than 10.
            pairs.reserve(pairs.capacity() + std::max(kGrowthStep, pairs.capacity() / 2));
        }
        if (pairs.size() + 1 > kIndexThreshold) {
            // The ninth pair gets here first: the eight stored names take positions 0 to 7 and the
            // new one takes 8, where push_back will place it.
            if (table->index.empty()) {
                for (size_t i = 0; i < pairs.size(); ++i) {
                    table->index.emplace(pairs[i].name, i);
                }
            }
            table->index.emplace(name, pairs.size());
        }
    } catch (const std::bad_alloc&) {
        // A build that stopped halfway must be dropped, because an empty index is what triggers
        // the full build on the next put. Past the threshold a failed emplace changes nothing, so
        // the index still matches the pairs.
        if (pairs.size() <= kIndexThreshold) {
            table->index.clear();
        }
        return -1;
    }
    pairs.push_back(Pair{name, value});  // capacity was reserved above: cannot throw
    return 0;
}

const char* HashtableGet(const PebbleHashtable* table, const char* name) {
    if (table == nullptr || name == nullptr) {
        return nullptr;
    }
    const Pair* pair = table->Find(name);
    return pair == nullptr ? nullptr : pair->value;
}

int HashtableContains(const PebbleHashtable* table, const char* name) {
    return table != nullptr && name != nullptr && table->Find(name) != nullptr ? 1 : 0;
}

int HashtableCount(const PebbleHashtable* table) {
    return table == nullptr ? 0 : static_cast<int>(table->pairs.size());
}

int HashtableCapacity(const PebbleHashtable* table) {
    return table == nullptr ? 0 : static_cast<int>(table->pairs.capacity());
}

int HashtableKeys(const PebbleHashtable* table, const char** names) {
    if (table == nullptr) {
        return 0;
    }
    for (size_t i = 0; i < table->pairs.size(); ++i) {
        names[i] = table->pairs[i].name;
    }
    return static_cast<int>(table->pairs.size());
}

void HashtableReset(PebbleHashtable* table, int freeTexts) {
    if (table == nullptr || (table->pairs.empty() && table->pairs.capacity() == kInitialCapacity)) {
        return;
    }
    if (freeTexts != 0) {
        table->FreeTexts();
    }
    table->pairs.clear();
    table->index.clear();
    if (table->pairs.capacity() > kInitialCapacity) {
        // clear() keeps the allocation, so the capacity comes down by swapping in a new vector;
        // the old array is freed with fresh at the end of the block.
        std::vector<Pair> fresh;
        try {
            fresh.reserve(kInitialCapacity);
        } catch (const std::bad_alloc&) {
            return;  // keeps the larger, now empty array
        }
        table->pairs.swap(fresh);
    }
}

void HashtableFree(PebbleHashtable* table) {
    if (table == nullptr) {
        return;
    }
    table->FreeTexts();
    delete table;
}
