#include "tag_stack.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

constexpr size_t kInitialCapacity = 8;
constexpr size_t kGrowthStep = 8;

}  // namespace

struct TagStack {
    std::string text;             // the names one after another, each with its terminator
    std::vector<size_t> offsets;  // where each name starts in text; the top is the last
};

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
    if (stack == nullptr || name == nullptr) {
        return -1;
    }
    std::vector<size_t>& offsets = stack->offsets;
    const size_t start = stack->text.size();
    try {
        if (offsets.size() == offsets.capacity()) {
            offsets.reserve(offsets.capacity() + std::max(kGrowthStep, offsets.capacity() / 2));
        }
        stack->text.append(name, std::strlen(name) + 1);
    } catch (const std::bad_alloc&) {
        stack->text.resize(start);
        return -1;
    }
    offsets.push_back(start);  // capacity was reserved above: cannot throw
    return 0;
}

const char* TagStackTop(const TagStack* stack) {
    if (stack == nullptr || stack->offsets.empty()) {
        return nullptr;
    }
    return stack->text.data() + stack->offsets.back();
}

int TagStackPop(TagStack* stack) {
    if (stack == nullptr || stack->offsets.empty()) {
        return -1;
    }
    stack->text.resize(stack->offsets.back());
    stack->offsets.pop_back();
    return 0;
}

int TagStackIsEmpty(const TagStack* stack) {
    return stack == nullptr || stack->offsets.empty() ? 1 : 0;
}

int TagStackCapacity(const TagStack* stack) {
    return stack == nullptr ? 0 : static_cast<int>(stack->offsets.capacity());
}

void TagStackFree(TagStack* stack) {
    delete stack;
}
