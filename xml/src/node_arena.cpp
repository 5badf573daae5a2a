/*
 * Cuts blocks by moving a pointer through chunks that start at 8 KiB and double up to 1 MiB.
 * Single blocks are not reused; the last reference frees everything.
 */
#include "node_arena.h"

#include <algorithm>

namespace {

constexpr std::size_t kAlignment = 16;
constexpr std::size_t kFirstChunkSize = 8 * 1024;
constexpr std::size_t kLargestChunkSize = 1024 * 1024;

}  // namespace

QXNodeArena* QXNodeArena::Create() {
    auto* arena = new QXNodeArena();
    arena->next_chunk_size_ = kFirstChunkSize;
    return arena;
}

void* QXNodeArena::Allocate(std::size_t size) {
    // Rounds up to a multiple of 16, so 20 becomes 32 and next_ stays aligned.
    size = (size + kAlignment - 1) & ~(kAlignment - 1);
    if (size > left_) {
        // A block larger than the planned chunk gets a chunk of its own size.
        const std::size_t chunkSize = std::max(size, next_chunk_size_);
        chunks_.reserve(chunks_.size() + 1);
        chunks_.push_back(std::unique_ptr<std::byte[]>(new std::byte[chunkSize]));
        next_ = chunks_.back().get();
        left_ = chunkSize;
        next_chunk_size_ = std::min(next_chunk_size_ * 2, kLargestChunkSize);
    }
    void* block = next_;
    next_ += size;
    left_ -= size;
    references_.fetch_add(1, std::memory_order_relaxed);
    return block;
}

void QXNodeArena::Release() {
    if (references_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        delete this;
    }
}
