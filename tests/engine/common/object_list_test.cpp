/*
 * Exercises an owning list that takes its elements as unique pointers and shows them to a visitor
 * by reference. The tests go through counting, ordered walking, early stopping, appending during a
 * walk and clearing. Most of them read the contents back through one small helper that copies what
 * a walk visits.
 */
#include "engine/common/object_list.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The visitor returns nothing here, which makes the walk go to the end; the early-stop test passes
// one that returns bool instead.
std::vector<std::string> Walk(CObjectList<std::string>& list) {
    std::vector<std::string> seen;
    list.ForEach([&](std::string& element) { seen.push_back(element); });
    return seen;
}

TEST(ObjectListTest, NullAppendChangesNothing) {
    CObjectList<std::string> list;
    list.Append(std::make_unique<std::string>("A-1"));
    list.Append(nullptr);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(Walk(list), std::vector<std::string>{"A-1"});
}

TEST(ObjectListTest, WalkVisitsInOrderAndCanStopEarly) {
    CObjectList<std::string> list;
    EXPECT_TRUE(Walk(list).empty());
    for (const char* id : {"A", "B", "C"}) {
        list.Append(std::make_unique<std::string>(id));
    }
    EXPECT_EQ(Walk(list), (std::vector<std::string>{"A", "B", "C"}));

    std::vector<std::string> until_b;
    list.ForEach([&](std::string& element) {
        until_b.push_back(element);
        // False ends the walk, but only after the element was recorded, so B is in the result and
        // C is not.
        return element != "B";
    });
    EXPECT_EQ(until_b, (std::vector<std::string>{"A", "B"}));
}

TEST(ObjectListTest, WalkDoesNotHoldTheLockWhileVisiting) {
    // A visitor that appends would deadlock if the walk held the lock; the new element is reached too.
    CObjectList<std::string> list;
    list.Append(std::make_unique<std::string>("first"));
    std::vector<std::string> seen;
    list.ForEach([&](std::string& element) {
        seen.push_back(element);
        // Only the first element appends; without this condition each visited element would add
        // another and the walk would not end.
        if (element == "first") {
            list.Append(std::make_unique<std::string>("appended"));
        }
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"first", "appended"}));
}

TEST(ObjectListTest, RemoveAllEmptiesAndTheListIsReusable) {
    CObjectList<std::string> list;
    list.Append(std::make_unique<std::string>("A"));
    list.Append(std::make_unique<std::string>("B"));
    list.RemoveAll();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_TRUE(Walk(list).empty());
    list.Append(std::make_unique<std::string>("C"));
    EXPECT_EQ(Walk(list), std::vector<std::string>{"C"});
}

}  // namespace
