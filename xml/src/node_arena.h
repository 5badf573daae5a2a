#pragma once

// Memory for the elements one parse builds, with their names and texts. Blocks are cut from large
// chunks; every element block and the parser that made the arena hold a reference, and the chunks are
// freed together when the last one lets go. The creator takes element references from a reserve that
// one atomic add refills; a torn-down subtree gives back all its blocks of one arena with one atomic
// subtraction. A reference can be given back from any thread; only the creator cuts blocks.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// The hash by which an arena finds its names: every byte of the name counts.
std::size_t HashName(const char* name, std::size_t length);

class QXNodeArena {
public:
    // A new arena holding one reference, the creator's; throws std::bad_alloc.
    static QXNodeArena* Create();

    QXNodeArena(const QXNodeArena&) = delete;
    QXNodeArena& operator=(const QXNodeArena&) = delete;

    // size bytes aligned to 8 that hold a reference until Release; throws std::bad_alloc.
    void* Allocate(std::size_t size) {
        size = (size + kAlignment - 1) & ~(kAlignment - 1);
        const std::size_t pad =
            static_cast<std::size_t>(-reinterpret_cast<std::uintptr_t>(next_)) & (kAlignment - 1);
        if (size + pad > left_) {
            NewChunk(size);
        } else {
            next_ += pad;
            left_ -= pad;
        }
        if (reserved_ == 0) {
            ReserveReferences();
        }
        --reserved_;
        return Cut(size);
    }
    // size bytes for a text that lives as long as the arena, with at least room more bytes left after
    // them for ExtendText; throws std::bad_alloc.
    char* AllocateText(std::size_t size, std::size_t room = 0) {
        if (size > left_ || room > left_ - size) {
            NewChunk(size + room);
        }
        return reinterpret_cast<char*>(Cut(size));
    }
    // Grows the text block [begin, end), when it is the last block cut, by more bytes: true, else false.
    bool ExtendText(const char* begin, const char* end, std::size_t more) {
        if (end != reinterpret_cast<const char*>(next_) ||
            begin < reinterpret_cast<const char*>(chunk_begin_) || more > left_) {
            return false;
        }
        Cut(more);
        return true;
    }
    // The arena's copy of a name of length bytes (as element_name.h lays it out), one per distinct name;
    // throws std::bad_alloc.
    const char* InternName(const char* name, std::size_t length);

    // Drops count references; the last one frees the arena.
    void Release(std::size_t count = 1) noexcept;
    // Drops the creator's reference, with the ones reserved and not handed out.
    void ReleaseCreator() noexcept;

private:
    QXNodeArena() = default;
    ~QXNodeArena() = default;

    static constexpr std::size_t kAlignment = 8;

    // Makes the current chunk one with at least size free bytes.
    void NewChunk(std::size_t size);
    // Takes a batch of references for the blocks to come.
    void ReserveReferences();
    std::byte* Cut(std::size_t size) {
        std::byte* block = next_;
        next_ += size;
        left_ -= size;
        return block;
    }
    void GrowNames();

    std::atomic<std::size_t> references_{1};
    std::size_t reserved_ = 0;  // references taken for blocks not cut yet
    std::vector<std::unique_ptr<std::byte[]>> chunks_;
    std::byte* chunk_begin_ = nullptr;
    std::byte* next_ = nullptr;
    std::size_t left_ = 0;
    std::size_t next_chunk_size_ = 0;
    std::vector<const char*> names_;  // open addressing, a power of two long; null: free
    std::size_t name_count_ = 0;
};
