// Where an element's memory comes from: the heap, or the arena of the parse that built it.

#include <new>

#include "node_arena.h"
#include "qxxml/QXDom.h"

namespace {

// The word in front of an element; a full alignment unit so the element stays aligned.
struct alignas(__STDCPP_DEFAULT_NEW_ALIGNMENT__) BlockHeader {
    QXNodeArena* arena;
};

void* AfterHeader(void* block, QXNodeArena* arena) {
    auto* header = static_cast<BlockHeader*>(block);
    header->arena = arena;
    return header + 1;
}

}  // namespace

void* QXElement::operator new(std::size_t size) {
    return AfterHeader(::operator new(sizeof(BlockHeader) + size), nullptr);
}

void* QXElement::operator new(std::size_t size, QXNodeArena& arena) {
    return AfterHeader(arena.Allocate(sizeof(BlockHeader) + size), &arena);
}

void QXElement::operator delete(void* block) noexcept {
    if (block == nullptr) {
        return;
    }
    BlockHeader* header = static_cast<BlockHeader*>(block) - 1;
    if (header->arena != nullptr) {
        header->arena->Release();
    } else {
        ::operator delete(header);
    }
}

void QXElement::operator delete(void* block, QXNodeArena&) noexcept {
    operator delete(block);
}
