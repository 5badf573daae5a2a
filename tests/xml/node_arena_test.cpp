#include "xml/src/node_arena.h"

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "xml/src/element_name.h"

namespace qxxml_test {
namespace {

// References are taken in batches: more blocks than one batch, given back partly from another thread
// in one go, partly one by one, with the creator letting go in between. Memory faults here show under
// the sanitizers as use after free or leaks.
TEST(NodeArenaTest, BlocksKeepTheArenaUntilTheLastIsGivenBack) {
    QXNodeArena* arena = QXNodeArena::Create();
    std::vector<char*> blocks;
    for (int i = 0; i < 10000; ++i) {
        auto* block = static_cast<char*>(arena->Allocate(24 + i % 100));
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 8, 0u);
        std::memset(block, 'b', 24);
        blocks.push_back(block);
    }
    arena->ReleaseCreator();
    std::thread other([arena, &blocks] {
        for (size_t i = 0; i < 6000; ++i) {
            blocks[i][0] = 'x';  // still the arena's
        }
        arena->Release(6000);
    });
    other.join();
    for (size_t i = 6000; i < blocks.size(); ++i) {
        EXPECT_EQ(blocks[i][1], 'b');
        arena->Release();
    }
}

TEST(NodeArenaTest, NamesAreInternedOncePerArena) {
    QXNodeArena* arena = QXNodeArena::Create();
    const char* first = arena->InternName("content", 7);
    EXPECT_STREQ(first, "content");
    EXPECT_EQ(NameLength(first), 7u);
    EXPECT_EQ(arena->InternName("contentCatalog", 7), first);  // only the first length bytes count
    EXPECT_NE(arena->InternName("contend", 7), first);
    EXPECT_NE(arena->InternName("conten", 6), first);

    // Many names: the table grows and keeps each one distinct and found again.
    std::set<const char*> distinct;
    for (int i = 0; i < 3000; ++i) {
        const std::string name = "n" + std::to_string(i);
        distinct.insert(arena->InternName(name.data(), name.size()));
    }
    EXPECT_EQ(distinct.size(), 3000u);
    for (int i = 0; i < 3000; ++i) {
        const std::string name = "n" + std::to_string(i);
        const char* interned = arena->InternName(name.data(), name.size());
        EXPECT_EQ(distinct.count(interned), 1u);
        EXPECT_EQ(std::string(interned), name);
    }
    EXPECT_EQ(arena->InternName("content", 7), first);
    arena->ReleaseCreator();
}

// Names of one length that differ only between their first and last eight bytes must not share a
// slot of the table: a parse of many such names would probe through all of them at every new one.
TEST(NodeArenaTest, NamesThatDifferOnlyInTheMiddleSpreadOverTheTable) {
    constexpr std::size_t kSlots = 1024;
    const char* const patterns[] = {"abcdefgh%04dstuvwxyz", "ItemProperty_%04d_Description",
                                    "a_long_common_prefix_%04d_and_a_long_common_suffix"};
    for (const char* pattern : patterns) {
        SCOPED_TRACE(pattern);
        std::set<std::size_t> slots;
        for (int i = 0; i < 1000; ++i) {
            char name[64];
            const int length = std::snprintf(name, sizeof name, pattern, i);
            slots.insert(HashName(name, static_cast<std::size_t>(length)) % kSlots);
        }
        EXPECT_GT(slots.size(), 500u);  // random spreading fills some 630 of the 1024 slots
    }
    // Each single byte of a name of the longest length changes the hash.
    std::string name(99, 'n');
    const std::size_t original = HashName(name.data(), name.size());
    for (std::size_t at = 0; at < name.size(); ++at) {
        name[at] = 'm';
        EXPECT_NE(HashName(name.data(), name.size()), original) << "byte " << at;
        name[at] = 'n';
    }
}

TEST(NodeArenaTest, OnlyTheLastTextGrowsInPlace) {
    QXNodeArena* arena = QXNodeArena::Create();
    char* text = arena->AllocateText(4);
    EXPECT_TRUE(arena->ExtendText(text, text + 4, 8));
    EXPECT_TRUE(arena->ExtendText(text, text + 12, 0));
    EXPECT_FALSE(arena->ExtendText(text, text + 4, 1));  // no longer the end of the last block
    char* other = arena->AllocateText(2);
    EXPECT_FALSE(arena->ExtendText(text, text + 12, 1));
    EXPECT_TRUE(arena->ExtendText(other, other + 2, 1));
    // Room asked for behind a text is there for it to grow into.
    char* roomy = arena->AllocateText(10, 300000);
    EXPECT_TRUE(arena->ExtendText(roomy, roomy + 10, 300000));
    EXPECT_FALSE(arena->ExtendText(roomy, roomy + 300010, 1000000));
    arena->ReleaseCreator();
}

}  // namespace
}  // namespace qxxml_test
