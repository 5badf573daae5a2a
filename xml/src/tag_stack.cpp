/*
 * Creates, grows and frees the stack of open tag names, while the header's inline push handles
 * names that already fit. A push comes here when the offsets are full or the text lacks room, and
 * growth is finished before the new name is written.
 */
#include "tag_stack.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace {

constexpr size_t kInitialCapacity = 8;
constexpr size_t kGrowthStep = 8;
constexpr size_t kInitialTextRoom = 256;

}  // namespace

TagStack* TagStackCreate() {
    auto* stack = new (std::nothrow) TagStack();
    if (stack == nullptr) {
        return nullptr;
    }
    try {
        stack->offsets.reserve(kInitialCapacity);
    } catch (const std::bad_alloc&) {
        delete stack;
        return nullptr;
    }
    return stack;
}

int TagStackPush(TagStack* stack, const char* name) {
    return name == nullptr ? -1 : TagStackPush(stack, name, std::strlen(name));
}

int TagStackPushGrowing(TagStack* stack, const char* name, size_t length) {
    if (stack == nullptr || name == nullptr) {
        return -1;
    }
    std::vector<size_t>& offsets = stack->offsets;
    const size_t start = stack->used;
    const size_t needed = start + length + 1;
    try {
        // Starting from 8, the capacity asked for goes to 16, 24 and then 36, where half of 24
        // first exceeds the step.
        if (offsets.size() == offsets.capacity()) {
            offsets.reserve(offsets.capacity() + std::max(kGrowthStep, offsets.capacity() / 2));
        }
        if (needed > stack->room) {
            const size_t room = std::max({needed, stack->room * 2, kInitialTextRoom});
            // The old buffer is replaced only once the new one is filled, so running out of memory
            // leaves the names intact. The swap frees the old text, so name must not point into
            // it.
            std::unique_ptr<char[]> text(new char[room]);
            if (start > 0) {
                std::memcpy(text.get(), stack->text.get(), start);
            }
            stack->text = std::move(text);
            stack->room = room;
        }
    } catch (const std::bad_alloc&) {
        return -1;
    }
    std::memcpy(stack->text.get() + start, name, length);
    stack->text[start + length] = '\0';
    stack->used = needed;
    offsets.push_back(start);  // capacity was reserved above: cannot throw
    return 0;
}

int TagStackCapacity(const TagStack* stack) {
    return stack == nullptr ? 0 : static_cast<int>(stack->offsets.capacity());
}

void TagStackFree(TagStack* stack) {
    delete stack;
}
