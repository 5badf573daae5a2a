/*
 * Exercises a stack of copied strings: the order of pops, the growth of its capacity, and the
 * results for an empty stack or null arguments. Stacks are held in a unique_ptr that calls
 * TagStackFree, so an ASSERT that leaves a test early still releases them.
 */
#include "xml/src/tag_stack.h"

#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace {

struct StackDeleter {
    void operator()(TagStack* stack) const { TagStackFree(stack); }
};
using Stack = std::unique_ptr<TagStack, StackDeleter>;

TEST(TagStackTest, PopsInReverseOrder) {
    Stack stack(TagStackCreate());
    ASSERT_NE(stack, nullptr);
    EXPECT_EQ(TagStackIsEmpty(stack.get()), 1);
    EXPECT_EQ(TagStackTop(stack.get()), nullptr);
    EXPECT_EQ(TagStackPop(stack.get()), -1);
    std::string name = "outer";
    ASSERT_EQ(TagStackPush(stack.get(), name.c_str()), 0);
    name = "changed";  // the stack keeps its own copy
    for (const char* next : {"", "b", "a-very-long-name-that-does-not-fit-a-small-buffer"}) {
        ASSERT_EQ(TagStackPush(stack.get(), next), 0);
    }
    EXPECT_EQ(TagStackIsEmpty(stack.get()), 0);
    for (const char* expected : {"a-very-long-name-that-does-not-fit-a-small-buffer", "b", "", "outer"}) {
        // An empty name is a real entry: Top must give "" for it, not the null that marks an empty
        // stack.
        ASSERT_NE(TagStackTop(stack.get()), nullptr);
        EXPECT_STREQ(TagStackTop(stack.get()), expected);
        EXPECT_EQ(TagStackTopLength(stack.get()), std::strlen(expected));
        EXPECT_EQ(TagStackPop(stack.get()), 0);
    }
    EXPECT_EQ(TagStackIsEmpty(stack.get()), 1);
    EXPECT_EQ(TagStackTop(stack.get()), nullptr);
    EXPECT_EQ(TagStackPop(stack.get()), -1);
    // A refused push must leave the stack as it was, hence the check that follows.
    EXPECT_EQ(TagStackPush(stack.get(), nullptr), -1);
    EXPECT_EQ(TagStackIsEmpty(stack.get()), 1);
}

TEST(TagStackTest, GrowsByEightThenKeepsGrowing) {
    Stack stack(TagStackCreate());
    for (int i = 0; i < 8; ++i) {
        ASSERT_EQ(TagStackPush(stack.get(), "n"), 0);
    }
    // Eight entries fill the first block exactly, so only the ninth push enlarges it.
    EXPECT_EQ(TagStackCapacity(stack.get()), 8);
    ASSERT_EQ(TagStackPush(stack.get(), "ninth"), 0);
    EXPECT_EQ(TagStackCapacity(stack.get()), 16);
    for (int i = 0; i < 200000; ++i) {
        ASSERT_EQ(TagStackPush(stack.get(), std::to_string(i).c_str()), 0);
    }
    EXPECT_STREQ(TagStackTop(stack.get()), "199999");
    ASSERT_EQ(TagStackPop(stack.get()), 0);
    EXPECT_STREQ(TagStackTop(stack.get()), "199998");
}

TEST(TagStackTest, MissingStackIsHarmless) {
    EXPECT_EQ(TagStackIsEmpty(nullptr), 1);
    EXPECT_EQ(TagStackTop(nullptr), nullptr);
    EXPECT_EQ(TagStackPop(nullptr), -1);
    EXPECT_EQ(TagStackPush(nullptr, "a"), -1);
    // There is no result to compare; returning without a crash is the check.
    TagStackFree(nullptr);
}

}  // namespace
