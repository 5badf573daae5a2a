#pragma once

// Names of the open start tags, innermost on top. The stack keeps its own copies of the names in one
// growing buffer, so pushing and popping allocate nothing once the stack has grown to its depth.

#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

struct TagStack {
    std::unique_ptr<char[]> text;  // the names one after another, each with its terminator
    size_t used = 0;               // bytes of text in use
    size_t room = 0;               // bytes text can hold
    std::vector<size_t> offsets;   // where each name starts in text; the top is the last
};

// New empty stack with room for 8 names; none when memory runs out.
TagStack* TagStackCreate();
// Puts a copy of the name on top: 0. A full stack grows by 8 names, or by half its capacity once that is
// more; -1 for a missing name or when memory runs out.
int TagStackPush(TagStack* stack, const char* name);
// The same for a name of length bytes that holds no NUL, where the stack has to grow first.
int TagStackPushGrowing(TagStack* stack, const char* name, size_t length);
// The same for a name of length bytes that holds no NUL.
inline int TagStackPush(TagStack* stack, const char* name, size_t length) {
    if (stack == nullptr || name == nullptr || stack->offsets.size() == stack->offsets.capacity() ||
        stack->used + length + 1 > stack->room) {
        return TagStackPushGrowing(stack, name, length);
    }
    char* text = stack->text.get() + stack->used;
    std::memcpy(text, name, length);
    text[length] = '\0';
    stack->offsets.push_back(stack->used);  // within capacity: cannot throw
    stack->used += length + 1;
    return 0;
}
// The top name, valid until the next push or pop; none when the stack is empty.
inline const char* TagStackTop(const TagStack* stack) {
    if (stack == nullptr || stack->offsets.empty()) {
        return nullptr;
    }
    return stack->text.get() + stack->offsets.back();
}
// Length of the top name; 0 when the stack is empty.
inline size_t TagStackTopLength(const TagStack* stack) {
    if (stack == nullptr || stack->offsets.empty()) {
        return 0;
    }
    return stack->used - stack->offsets.back() - 1;
}
// Takes the top name off: 0; -1 when the stack is empty.
inline int TagStackPop(TagStack* stack) {
    if (stack == nullptr || stack->offsets.empty()) {
        return -1;
    }
    stack->used = stack->offsets.back();
    stack->offsets.pop_back();
    return 0;
}
// 1 when the stack holds no name, else 0.
inline int TagStackIsEmpty(const TagStack* stack) {
    return stack == nullptr || stack->offsets.empty() ? 1 : 0;
}
int TagStackCapacity(const TagStack* stack);
// Frees the names and the stack; nothing for a missing stack.
void TagStackFree(TagStack* stack);
