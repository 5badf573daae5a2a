/*
 * Checks a string table that keeps its pairs in insertion order, refuses a second put of the same
 * name and takes over the texts it accepts. Put() and Keys() wrap the C-style calls so that the
 * tests can work with std::string, and Table frees the table at scope end. An accepted text
 * belongs to the table until the table is freed or reset; a refused one stays with the caller.
 */
#include "xml/src/pebble_hashtable.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "xml/src/stringutil.h"

namespace {

struct TableDeleter {
    void operator()(PebbleHashtable* table) const { HashtableFree(table); }
};
using Table = std::unique_ptr<PebbleHashtable, TableDeleter>;

// Hands the table heap copies, since it holds on to the pointers and later frees them. A refused
// put, such as a repeated name, takes neither text, so both copies are deleted here.
int Put(PebbleHashtable* table, const std::string& name, const std::string& value) {
    char* ownedName = DuplicateString(name.c_str());
    char* ownedValue = DuplicateString(value.c_str());
    const int result = HashtablePut(table, ownedName, ownedValue);
    if (result != 0) {
        delete[] ownedName;
        delete[] ownedValue;
    }
    return result;
}

std::vector<std::string> Keys(const PebbleHashtable* table) {
    // Sized from the count beforehand, because HashtableKeys receives a bare pointer and fills one
    // slot for each pair. The borrowed pointers are copied into strings before returning, so the
    // result outlives a reset.
    std::vector<const char*> names(static_cast<size_t>(HashtableCount(table)));
    EXPECT_EQ(HashtableKeys(table, names.data()), HashtableCount(table));
    return std::vector<std::string>(names.begin(), names.end());
}

TEST(PebbleHashtableTest, KeepsPairsInOrderAndRefusesRepeatedNames) {
    Table table(HashtableCreate());
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(HashtableCapacity(table.get()), 10);
    EXPECT_EQ(Put(table.get(), "b", "2"), 0);
    EXPECT_EQ(Put(table.get(), "a", "1"), 0);
    EXPECT_EQ(Put(table.get(), "c", ""), 0);
    EXPECT_EQ(Put(table.get(), "a", "other"), -1);
    EXPECT_EQ(Put(table.get(), "A", "case"), 0);  // names compare case-sensitively

    EXPECT_EQ(Keys(table.get()), (std::vector<std::string>{"b", "a", "c", "A"}));
    EXPECT_STREQ(HashtableGet(table.get(), "a"), "1");
    EXPECT_STREQ(HashtableGet(table.get(), "c"), "");
    EXPECT_EQ(HashtableGet(table.get(), "d"), nullptr);
    EXPECT_EQ(HashtableGet(table.get(), nullptr), nullptr);
    EXPECT_EQ(HashtableContains(table.get(), "A"), 1);
    EXPECT_EQ(HashtableContains(table.get(), "x"), 0);
    EXPECT_EQ(HashtableContains(table.get(), nullptr), 0);

    // A stack array works here only because both puts must be refused; the table would otherwise
    // try to free it later.
    char name[] = "n";
    EXPECT_EQ(HashtablePut(table.get(), name, nullptr), -1);
    EXPECT_EQ(HashtablePut(table.get(), nullptr, name), -1);
    EXPECT_EQ(HashtableCount(table.get()), 4);
}

TEST(PebbleHashtableTest, GrowsByTenAndResetsToTen) {
    Table table(HashtableCreate());
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(Put(table.get(), "k" + std::to_string(i), "v"), 0);
    }
    EXPECT_EQ(HashtableCapacity(table.get()), 10);
    // Names k0 to k9 fill the ten slots exactly, so this eleventh pair is the first that needs
    // more room.
    ASSERT_EQ(Put(table.get(), "k10", "v"), 0);
    EXPECT_EQ(HashtableCapacity(table.get()), 20);
    HashtableReset(table.get(), 1);
    EXPECT_EQ(HashtableCount(table.get()), 0);
    EXPECT_EQ(HashtableCapacity(table.get()), 10);
    EXPECT_EQ(HashtableContains(table.get(), "k3"), 0);
    EXPECT_EQ(Put(table.get(), "k3", "again"), 0);
}

TEST(PebbleHashtableTest, ResetWithoutFreeingLeavesTheTextsToTheCaller) {
    Table table(HashtableCreate());
    std::unique_ptr<char[]> name(DuplicateString("name"));
    std::unique_ptr<char[]> value(DuplicateString("value"));
    ASSERT_EQ(HashtablePut(table.get(), name.get(), value.get()), 0);
    // Between the put and this reset, the table and the unique_ptrs hold the same arrays. The 0
    // makes the table forget them without freeing; otherwise they would be deleted twice.
    HashtableReset(table.get(), 0);
    EXPECT_EQ(HashtableCount(table.get()), 0);
    EXPECT_STREQ(name.get(), "name");  // still ours: freed by the unique_ptrs, not twice
    EXPECT_STREQ(value.get(), "value");
}

TEST(PebbleHashtableTest, ManyNamesStayUniqueAcrossGrowth) {
    Table table(HashtableCreate());
    constexpr int kCount = 50000;
    for (int i = 0; i < kCount; ++i) {
        ASSERT_EQ(Put(table.get(), "a" + std::to_string(i), std::to_string(i)), 0);
    }
    // Repeats of early, middle and late names, also of those added before the index existed.
    for (int i : {0, 7, 8, 9, kCount / 2, kCount - 1}) {
        EXPECT_EQ(Put(table.get(), "a" + std::to_string(i), "x"), -1) << i;
        EXPECT_EQ(HashtableGet(table.get(), ("a" + std::to_string(i)).c_str()), std::to_string(i));
    }
    EXPECT_EQ(HashtableCount(table.get()), kCount);
    const std::vector<std::string> keys = Keys(table.get());
    EXPECT_EQ(keys.front(), "a0");
    // Insertion order survives growth, so position 12345 holds the name built from i = 12345.
    EXPECT_EQ(keys[12345], "a12345");
    EXPECT_EQ(keys.back(), "a" + std::to_string(kCount - 1));

    // After a reset the index starts afresh.
    HashtableReset(table.get(), 1);
    EXPECT_EQ(Put(table.get(), "a0", "new"), 0);
    EXPECT_EQ(HashtableContains(table.get(), "a1"), 0);
}

TEST(PebbleHashtableTest, MissingTableIsHarmless) {
    EXPECT_EQ(HashtableCount(nullptr), 0);
    EXPECT_EQ(HashtableGet(nullptr, "a"), nullptr);
    EXPECT_EQ(HashtableContains(nullptr, "a"), 0);
    HashtableReset(nullptr, 1);
    HashtableFree(nullptr);
}

}  // namespace
