#pragma once

// Memory for the elements one parse builds. Blocks are cut from large chunks; every block and the
// parser that made the arena hold a reference, and the chunks are freed together when the last one
// lets go. A block can be given back from any thread.

#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

class QXNodeArena {
public:
    // A new arena holding one reference, the creator's; throws std::bad_alloc.
    static QXNodeArena* Create();

    QXNodeArena(const QXNodeArena&) = delete;
    QXNodeArena& operator=(const QXNodeArena&) = delete;

    // size bytes aligned to 16 that hold a reference until Release; throws std::bad_alloc.
    void* Allocate(std::size_t size);
    // Drops one reference; the last one frees the arena.
    void Release();

private:
    QXNodeArena() = default;
    ~QXNodeArena() = default;

    std::atomic<std::size_t> references_{1};
    std::vector<std::unique_ptr<std::byte[]>> chunks_;
    std::byte* next_ = nullptr;
    std::size_t left_ = 0;
    std::size_t next_chunk_size_;
};
