/*
 * Checks the order of update items and the list that keeps them. CompareUpdateItems ranks two
 * items by kind, then autoinstall, then independentinstall; the sorted list uses that function for
 * single inserts and for batches, and both ways must give the same sequence. The remaining tests
 * cover the operations that place items by hand, ownership on removal, and the resetting of flags.
 * Item builds the test items and Ids reduces a list to its id sequence for comparison.
 */
#include "engine/catalog/item_list.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

std::unique_ptr<UpdateItem> Item(std::string id, std::string kind, std::string autoinstall = "0",
                                 std::string independentinstall = "0") {
    auto item = std::make_unique<UpdateItem>();
    item->id = std::move(id);
    item->kind = std::move(kind);
    item->autoinstall = std::move(autoinstall);
    item->independentinstall = std::move(independentinstall);
    return item;
}

std::vector<std::string> Ids(const MXPtrList<UpdateItem>& list) {
    std::vector<std::string> ids;
    for (const UpdateItem& item : list) {
        ids.push_back(item.id);
    }
    return ids;
}

// A positive result means that the first item goes first, the reverse of the usual comparison.
// Kind 5 against 15 gives 1, since the lower kind leads; autoinstall 1 leads 0, and
// independentinstall 0 leads 1. Each text counts as its leading decimal number: "25kb" equals 25,
// "abc" and the empty text are 0, and "9" comes before "10", which comparing them as text would
// reverse.
TEST(CompareUpdateItemsTest, KeysInOrderWithLeadingDecimalNumbers) {
    const struct {
        const char* label;
        const char* kind_a;
        const char* auto_a;
        const char* alone_a;
        const char* kind_b;
        const char* auto_b;
        const char* alone_b;
        int result;
    } cases[] = {
        {"kind lower first", "5", "0", "0", "15", "0", "0", 1},
        {"kind higher after", "15", "1", "0", "5", "0", "0", -1},
        {"kind compared as number", "9", "0", "0", "10", "0", "0", 1},
        {"auto first", "5", "1", "1", "5", "0", "0", 1},
        {"auto 0 after 1", "5", "0", "0", "5", "1", "0", -1},
        {"together before alone", "5", "1", "0", "5", "1", "1", 1},
        {"alone after together", "5", "1", "1", "5", "1", "0", -1},
        {"equal", "5", "1", "0", "5", "1", "0", 0},
        {"text counts as 0", "abc", "0", "0", "1", "0", "0", 1},
        {"text equals 0", "abc", "", "x", "0", "0", "0", 0},
        {"leading digits only", "25kb", "0", "0", "25", "0", "0", 0},
        {"blanks and sign", " +7", "0", "0", "-3", "0", "0", -1},
        {"huge does not wrap", "99999999999999999999999", "0", "0", "5", "0", "0", -1},
    };
    // The huge kind must still rank after 5; a wrapped value could turn small or negative and move
    // it to the front.
    for (const auto& c : cases) {
        UpdateItem a;
        a.kind = c.kind_a;
        a.autoinstall = c.auto_a;
        a.independentinstall = c.alone_a;
        UpdateItem b;
        b.kind = c.kind_b;
        b.autoinstall = c.auto_b;
        b.independentinstall = c.alone_b;
        EXPECT_EQ(CompareUpdateItems(a, b), c.result) << c.label;
    }
}

// Items with equal keys keep their order of arrival. In the four-item case b and d (auto 1,
// together) come first in that order, then a (auto 1, alone), then c (auto 0).
TEST(SortedItemListTest, InsertKeepsTheOrderAndArrivalWithinEqualKeys) {
    const struct {
        const char* label;
        std::vector<std::vector<std::string>> arrivals;  // id, kind, autoinstall, independentinstall
        std::vector<std::string> order;
    } cases[] = {
        {"kinds 5 15 5", {{"a", "5"}, {"b", "15"}, {"c", "5"}}, {"a", "c", "b"}},
        {"auto 1 then 0", {{"a", "5", "1"}, {"b", "5", "0"}}, {"a", "b"}},
        {"auto 0 then 1", {{"a", "5", "0"}, {"b", "5", "1"}}, {"b", "a"}},
        {"text kind before positive", {{"a", "5"}, {"b", "none"}}, {"b", "a"}},
        {"alone last within auto",
         {{"a", "5", "1", "1"}, {"b", "5", "1", "0"}, {"c", "5", "0", "0"}, {"d", "5", "1", "0"}},
         {"b", "d", "a", "c"}},
        {"many equal", {{"a", "25"}, {"b", "25"}, {"c", "25"}, {"d", "25"}}, {"a", "b", "c", "d"}},
    };
    const auto make = [](const std::vector<std::string>& fields) {
        // Rows may leave out the last fields, which then count as "0".
        return Item(fields[0], fields[1], fields.size() > 2 ? fields[2] : "0",
                    fields.size() > 3 ? fields[3] : "0");
    };
    for (const auto& c : cases) {
        MXSortedPtrList one_by_one(CompareUpdateItems);
        std::vector<std::unique_ptr<UpdateItem>> batch;
        for (const auto& fields : c.arrivals) {
            // The lists own their items, so the single insert and the batch each need a copy of
            // their own.
            one_by_one.Insert(make(fields));
            batch.push_back(make(fields));
        }
        EXPECT_EQ(Ids(one_by_one), c.order) << c.label;

        MXSortedPtrList batched(CompareUpdateItems);
        batched.InsertAll(std::move(batch));
        EXPECT_EQ(Ids(batched), c.order) << c.label << " (batch)";

        // A batch merged into a list that already holds the first arrivals ends in the same order.
        MXSortedPtrList merged(CompareUpdateItems);
        std::vector<std::unique_ptr<UpdateItem>> rest;
        for (size_t i = 0; i < c.arrivals.size(); ++i) {
            // The first half, rounded down, goes in singly and the rest as a batch: of three
            // arrivals, one is already in the list when two are merged. Equal items from the batch
            // must land behind those already there.
            if (i < c.arrivals.size() / 2) {
                merged.Insert(make(c.arrivals[i]));
            } else {
                rest.push_back(make(c.arrivals[i]));
            }
        }
        merged.InsertAll(std::move(rest));
        EXPECT_EQ(Ids(merged), c.order) << c.label << " (merged)";
    }
}

TEST(ItemListTest, MoveToHeadInsertBeforeAndRemove) {
    MXSortedPtrList list(CompareUpdateItems);
    list.Append(Item("a", "5"));
    list.Append(Item("b", "5"));
    list.Append(Item("c", "5"));
    // Null items are ignored by Append and Insert alike, so the list still holds three.
    list.Append(nullptr);
    list.Insert(nullptr);
    EXPECT_EQ(Ids(list), (std::vector<std::string>{"a", "b", "c"}));

    // Moving the item that is already first succeeds and changes nothing.
    EXPECT_TRUE(list.MoveToHead(list.Head()));
    EXPECT_EQ(Ids(list), (std::vector<std::string>{"a", "b", "c"}));

    // The pointer is used until the end of the test: moving items or adding others must relink the
    // same object, not copy it.
    UpdateItem* c = &*std::next(list.begin(), 2);
    EXPECT_TRUE(list.MoveToHead(c));
    EXPECT_EQ(Ids(list), (std::vector<std::string>{"c", "a", "b"}));

    UpdateItem outsider;
    // An item that is not in the list is refused and the order stays as it was.
    EXPECT_FALSE(list.MoveToHead(&outsider));
    list.AddHead(Item("x", "5"));
    EXPECT_EQ(Ids(list), (std::vector<std::string>{"x", "c", "a", "b"}));

    // Without a position the new item goes to the head. InsertBefore does not consult the sort
    // order, so the caller answers for it.
    list.InsertBefore(nullptr, Item("h", "5"));
    list.InsertBefore(c, Item("before-c", "5"));
    EXPECT_EQ(Ids(list), (std::vector<std::string>{"h", "x", "before-c", "c", "a", "b"}));

    // Remove hands ownership back, so c stays alive in `taken` and can be passed again below. The
    // second call finds nothing and returns null; of six items, five remain.
    std::unique_ptr<UpdateItem> taken = list.Remove(c);
    ASSERT_EQ(taken.get(), c);
    EXPECT_EQ(list.Remove(c), nullptr);
    EXPECT_EQ(list.Count(), 5);
}

TEST(ItemListTest, DeleteAllOnEmptyAndFilledLists) {
    MXSortedPtrList list(CompareUpdateItems);
    // Deleting from an empty list is allowed, and the list can be filled again after any
    // DeleteAll.
    list.DeleteAll();
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.Head(), nullptr);
    list.Insert(Item("a", "5"));
    list.Insert(Item("b", "15"));
    list.DeleteAll();
    EXPECT_EQ(list.Count(), 0);
    list.Insert(Item("c", "5"));
    EXPECT_EQ(Ids(list), std::vector<std::string>{"c"});
}

TEST(ItemListTest, ClearItemFlagsKeepsVisitedAndQueued) {
    MXSortedPtrList list(CompareUpdateItems);
    for (const char* id : {"a", "b"}) {
        auto item = Item(id, "5");
        // All five flags start at 1, so the test sees both which ones are cleared and which ones
        // must survive.
        item->tried = item->downloaded = item->visited = item->selected = item->queued = 1;
        list.Append(std::move(item));
    }
    ClearItemFlags(list);
    for (const UpdateItem& item : list) {
        EXPECT_EQ(item.tried, 0);
        EXPECT_EQ(item.downloaded, 0);
        EXPECT_EQ(item.selected, 0);
        EXPECT_EQ(item.visited, 1);
        EXPECT_EQ(item.queued, 1);
    }
}

}  // namespace
