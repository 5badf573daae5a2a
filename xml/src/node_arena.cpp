/*
 * Supplies the slow paths behind the arena's inline cutting: new chunks, batches of references,
 * the table of distinct names and the final release. InternName cuts its copies with AllocateText,
 * and the table holds only pointers to them, so it can grow or go without touching a name. Only
 * references_ is shared between threads; ReleaseCreator has to be the creator's last call.
 */
#include "node_arena.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "element_name.h"
#include "stringutil.h"

namespace {

constexpr std::size_t kFirstChunkSize = 8 * 1024;
constexpr std::size_t kLargestChunkSize = 256 * 1024;
constexpr std::size_t kReferenceBatch = 4096;
// Has to be a power of two, because slots are found by masking with the size minus one.
constexpr std::size_t kFirstNameSlots = 64;

}  // namespace

std::size_t HashName(const char* name, std::size_t length) {
    std::uint64_t head = 0;
    std::uint64_t tail = 0;
    // The two end reads may overlap; with length 20 they cover bytes 0-7 and 12-19, and the loop
    // adds 8-15.
    if (length >= 8) {
        std::memcpy(&head, name, 8);
        std::memcpy(&tail, name + length - 8, 8);
        // The bytes between the ends count too: names of one length often differ only in the middle.
        for (std::size_t at = 8; at + 8 < length; at += 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, name + at, 8);
            head = (head ^ word) * 0x9E3779B97F4A7C15ULL;
            head ^= head >> 32;
        }
    } else if (length >= 4) {
        std::uint32_t low = 0;
        std::uint32_t high = 0;
        std::memcpy(&low, name, 4);
        std::memcpy(&high, name + length - 4, 4);
        head = low;
        tail = high;
    } else {
        for (std::size_t i = 0; i < length; ++i) {
            head = head << 8 | static_cast<unsigned char>(name[i]);
        }
    }
    std::uint64_t hash = (head ^ length) * 0x9E3779B97F4A7C15ULL;
    hash = (hash ^ (hash >> 32) ^ tail) * 0xC2B2AE3D27D4EB4FULL;
    return static_cast<std::size_t>(hash ^ (hash >> 29));
}

QXNodeArena* QXNodeArena::Create() {
    auto* arena = new QXNodeArena();
    arena->next_chunk_size_ = kFirstChunkSize;
    return arena;
}

void QXNodeArena::NewChunk(std::size_t size) {
    const std::size_t chunkSize = std::max(size, next_chunk_size_);
    chunks_.reserve(chunks_.size() + 1);
    // If this throws, the current chunk's fields are still unchanged and the arena stays usable.
    chunks_.push_back(std::unique_ptr<std::byte[]>(new std::byte[chunkSize]));
    chunk_begin_ = chunks_.back().get();
    next_ = chunk_begin_;
    left_ = chunkSize;
    next_chunk_size_ = std::min(next_chunk_size_ * 2, kLargestChunkSize);
}

void QXNodeArena::ReserveReferences() {
    // Relaxed is enough: the creator's own reference keeps the count above zero meanwhile.
    references_.fetch_add(kReferenceBatch, std::memory_order_relaxed);
    reserved_ = kReferenceBatch;
}

const char* QXNodeArena::InternName(const char* name, std::size_t length) {
    if (length > kLongestName) {
        throw std::bad_alloc();
    }
    if (names_.empty()) {
        names_.resize(kFirstNameSlots);
    }
    std::size_t mask = names_.size() - 1;
    std::size_t slot = HashName(name, length) & mask;
    for (; names_[slot] != nullptr; slot = (slot + 1) & mask) {
        const char* known = names_[slot];
        if (NameLength(known) == length && SameBytes(known, name, length)) {
            return known;
        }
    }
    const char* copy = PlaceName(AllocateText(kNamePrefixSize + length + 1), name, length, false);
    names_[slot] = copy;
    // Kept at most half full, so that probing always meets a free slot: the 33rd name turns 64
    // slots into 128.
    if (++name_count_ * 2 > names_.size()) {
        GrowNames();
    }
    return copy;
}

void QXNodeArena::GrowNames() {
    std::vector<const char*> grown(names_.size() * 2);
    const std::size_t mask = grown.size() - 1;
    for (const char* name : names_) {
        if (name != nullptr) {
            std::size_t slot = HashName(name, NameLength(name)) & mask;
            while (grown[slot] != nullptr) {
                slot = (slot + 1) & mask;
            }
            grown[slot] = name;
        }
    }
    names_.swap(grown);
}

void QXNodeArena::Release(std::size_t count) noexcept {
    // fetch_sub returns the count before the subtraction, so equality means none are left; acq_rel
    // lets the deleting thread see what the others wrote before letting go.
    if (references_.fetch_sub(count, std::memory_order_acq_rel) == count) {
        delete this;
    }
}

void QXNodeArena::ReleaseCreator() noexcept {
    std::vector<const char*>().swap(names_);  // only the creator looks names up
    // With 10 blocks cut from a first batch, 4097 references are counted and 4086 reserved; giving
    // back 4087 leaves the blocks' 10.
    const std::size_t count = 1 + reserved_;
    // Cleared before Release, which may delete this arena.
    reserved_ = 0;
    Release(count);
}
