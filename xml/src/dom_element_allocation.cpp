// Where an element's memory comes from and goes back to: the heap, or the arena of the parse that built
// it.

#include <new>
#include <typeinfo>

#include "element_name.h"
#include "node_arena.h"
#include "qxxml/QXDom.h"

namespace {

// The word right in front of every element names its arena (none: the heap). A heap block keeps a full
// alignment unit in front so the element stays aligned as new aligns; an arena's elements need only
// their own alignment.
constexpr std::size_t kHeapLead = __STDCPP_DEFAULT_NEW_ALIGNMENT__;
static_assert(alignof(QXElement) <= 8 && kHeapLead >= sizeof(QXNodeArena*));

QXNodeArena*& ArenaOf(void* element) {
    return *(static_cast<QXNodeArena**>(element) - 1);
}

}  // namespace

void* QXElement::operator new(std::size_t size) {
    void* element = static_cast<std::byte*>(::operator new(kHeapLead + size)) + kHeapLead;
    ArenaOf(element) = nullptr;
    return element;
}

void* QXElement::operator new(std::size_t size, QXNodeArena& arena) {
    void* element =
        static_cast<std::byte*>(arena.Allocate(sizeof(QXNodeArena*) + size)) + sizeof(QXNodeArena*);
    ArenaOf(element) = &arena;
    return element;
}

void QXElement::operator delete(void* block) noexcept {
    if (block == nullptr) {
        return;
    }
    if (QXNodeArena* arena = ArenaOf(block)) {
        arena->Release();
    } else {
        ::operator delete(static_cast<std::byte*>(block) - kHeapLead);
    }
}

void QXElement::operator delete(void* block, QXNodeArena&) noexcept {
    operator delete(block);
}

// References of consecutive arena elements of one arena are handed back in one go.
struct QXElement::ArenaRelease {
    QXNodeArena* arena = nullptr;
    std::size_t count = 0;

    void Add(QXNodeArena* owner) noexcept {
        if (owner != arena) {
            Flush();
            arena = owner;
        }
        ++count;
    }
    void Flush() noexcept {
        if (count > 0) {
            arena->Release(count);
            count = 0;
        }
    }
    ~ArenaRelease() { Flush(); }
};

bool QXElement::DropsWithoutDestructor(const QXNode* node, QXNodeArena*& arena) {
    // Only a plain element is known to use this class's own memory functions. An unlinked one cut from
    // an arena that owns nothing outside it has nothing for its destructor to do.
    if (typeid(*node) != typeid(QXElement)) {
        return false;
    }
    const auto* element = static_cast<const QXElement*>(node);
    arena = ArenaOf(const_cast<QXElement*>(element));
    return arena != nullptr && !element->extras_ && element->content_capacity_ == 0 &&
           (NamePrefix(element->name_) & kHeapNameBit) == 0;
}

void QXElement::DeleteDetached(QXNode* node) {
    if (typeid(*node) != typeid(QXElement)) {
        delete node;
        return;
    }
    // The word in front of the element, which names its arena, outlives the destructor.
    auto* element = static_cast<QXElement*>(node);
    element->QXElement::~QXElement();
    QXElement::operator delete(element);
}

QXElement::~QXElement() {
    Unlink();
    // Flatten the subtree into one chain so no destructor below recurses. Elements that need no
    // destructor are left as they are and their references given back together.
    ArenaRelease release;
    QXNode* pending = first_child_;
    first_child_ = nullptr;
    last_child_ = nullptr;
    while (pending != nullptr) {
        QXNode* node = pending;
        pending = node->next_sibling_;
        if (node->first_child_ != nullptr) {
            node->last_child_->next_sibling_ = pending;
            pending = node->first_child_;
        }
        QXNodeArena* arena = nullptr;
        if (DropsWithoutDestructor(node, arena)) {
            release.Add(arena);
            continue;
        }
        node->first_child_ = nullptr;
        node->last_child_ = nullptr;
        node->parent_ = nullptr;
        node->previous_sibling_ = nullptr;
        node->next_sibling_ = nullptr;
        DeleteDetached(node);
    }
    if (content_capacity_ != 0) {
        DropContent();
    }
    FreeName(name_);
}
