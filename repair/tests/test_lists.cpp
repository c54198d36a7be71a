/*
 * Pins down a doubly linked list of void pointers, a quicksort over pointers, an index-returning
 * minimum search and a small index list. The list tests share a fixture: items are normally made
 * with new, the list gets countRelease, and g_released tells how many items it has let go.
 * Destructors release too, so some tests close an inner scope before reading the count. The index
 * list checks run one template for two parameter values and compare with a std::vector that
 * mirrors the expected content.
 */
#include "core/DList.h"
#include "core/IndexList.h"
#include "core/Minimum.h"
#include "core/QSort.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <vector>

using namespace cwrepair;

namespace {
// Items are ints owned by the list; every release is counted so that double or
// missing releases show up.
int g_released = 0;
// Uses delete, so it fits only items made with new int; an item from malloc must leave the list
// through the free functions before the list is destroyed.
void countRelease(void* item)
{
    ++g_released;
    delete static_cast<int*>(item);
}

class DListTest : public ::testing::Test
{
protected:
    // The counter is global and outlives a single test; without the reset the exact counts would
    // depend on which tests ran earlier.
    void SetUp() override { g_released = 0; }

    static std::vector<int> values(const DList& list)
    {
        std::vector<int> out;
        for (Node* c = list.head(); c; c = c->next)
            out.push_back(*static_cast<int*>(c->item));
        return out;
    }
    static void fill(DList& list, std::initializer_list<int> vals)
    {
        for (int v : vals)
            list.appendTail(new int(v));
    }
    // Expects prev to name the cell just visited, starting with null for the head. The last cell
    // visited must then be the tail and the steps must equal the count; for an empty list that
    // means a null tail and zero.
    static void checkLinks(const DList& list)
    {
        int n = 0;
        Node* last = nullptr;
        for (Node* c = list.head(); c; c = c->next, ++n) {
            EXPECT_EQ(c->prev, last);
            last = c;
        }
        EXPECT_EQ(last, list.tail());
        EXPECT_EQ(n, list.count());
    }
    static int ascending(void* a, void* b) { return *static_cast<int*>(a) - *static_cast<int*>(b); }
};
} // namespace

TEST_F(DListTest, AppendInsertAndPositions)
{
    DList list(&countRelease);
    EXPECT_EQ(list.getNode(0), nullptr);
    fill(list, {2, 4});
    list.appendHead(new int(1));
    list.insertAfter(list.getNode(1), new int(3));
    list.insertAfter(list.tail(), new int(5));
    EXPECT_EQ(values(list), (std::vector<int>{1, 2, 3, 4, 5}));
    checkLinks(list);
    EXPECT_EQ(list.getNode(list.count()), nullptr);
    EXPECT_EQ(list.getNode(-1), nullptr);
    EXPECT_EQ(*static_cast<int*>(list.tail()->item), 5);
}

TEST_F(DListTest, RemovalReleasesItemsOnce)
{
    {
        DList list(&countRelease);
        fill(list, {1, 2, 3, 4});
        void* second = list.getNode(1)->item;
        // The result is the one-based position of the removed cell, which leaves 0 free to mean
        // that nothing was found: index 1 gives 2 here, and the later removal at index 0 gives 1.
        EXPECT_EQ(list.removeNode(second), 2);
        EXPECT_EQ(list.count(), 3);
        EXPECT_EQ(g_released, 1);
        int notThere = 0;
        EXPECT_EQ(list.removeNode(static_cast<void*>(&notThere)), 0);
        EXPECT_EQ(list.removeNode(7), 0);
        EXPECT_EQ(list.removeNode(0), 1);
        EXPECT_EQ(values(list), (std::vector<int>{3, 4}));
        Node* newHead = list.popTail();
        EXPECT_EQ(newHead, list.tail());
        EXPECT_EQ(values(list), (std::vector<int>{3}));
        EXPECT_EQ(list.popHead(), nullptr);
        EXPECT_EQ(list.popHead(), nullptr);
        EXPECT_EQ(list.head(), nullptr);
        EXPECT_EQ(list.tail(), nullptr);
        fill(list, {8, 9});
    }
    // Six releases: items 2, 1, 4 and 3 through the removals and pops, then 8 and 9 by the
    // destructor. The failed removals and the pop on the empty list add nothing.
    EXPECT_EQ(g_released, 6);
}

TEST_F(DListTest, JoinTailListMovesCells)
{
    DList target(&countRelease), other(&countRelease);
    fill(other, {1, 2});
    Node* head = other.head();
    Node* tail = other.tail();
    // The cells themselves change owner, so the addresses taken before the join turn up in the
    // target. The source must end up empty, or both destructors would release the same items.
    EXPECT_EQ(target.joinTailList(other), 2);
    EXPECT_EQ(target.head(), head);
    EXPECT_EQ(target.tail(), tail);
    EXPECT_EQ(other.count(), 0);
    EXPECT_EQ(other.head(), nullptr);
    EXPECT_EQ(target.joinTailList(other), 0);
    fill(other, {3});
    EXPECT_EQ(target.joinTailList(other), 1);
    EXPECT_EQ(values(target), (std::vector<int>{1, 2, 3}));
    checkLinks(target);
    EXPECT_EQ(g_released, 0);
}

TEST_F(DListTest, AppendListSharesItemsWithoutDoubleRelease)
{
    {
        DList other(&countRelease);
        fill(other, {1, 2});
        {
            DList list(&countRelease);
            fill(list, {3});
            // The other list's items go in front of the existing 3. Only the pointers are shared
            // and other stays the owner, so it must outlive list.
            list.appendList(other);
            EXPECT_EQ(values(list), (std::vector<int>{1, 2, 3}));
            EXPECT_EQ(values(other), (std::vector<int>{1, 2}));
            EXPECT_EQ(list.getNode(0)->item, other.getNode(0)->item);
            checkLinks(list);
        }
        EXPECT_EQ(g_released, 1) << "only the list's own item goes with it";
        EXPECT_EQ(values(other), (std::vector<int>{1, 2}));
    }
    EXPECT_EQ(g_released, 3);
}

TEST_F(DListTest, ReplaceContainsAndSort)
{
    DList list(&countRelease);
    fill(list, {3, 1, 2});
    int* fresh = new int(7);
    int missing = 0;
    Node* appended = list.replaceNode(&missing, fresh);
    EXPECT_EQ(appended, list.tail());
    EXPECT_EQ(list.containsNode(fresh), appended);
    int* replacement = new int(0);
    void* old = list.head()->item;
    // The old item is not released by the replacement; it belongs to the caller again, who deletes
    // it below. That is why the release count stays at zero.
    EXPECT_EQ(list.replaceNode(old, replacement), list.head());
    delete static_cast<int*>(old);

    std::vector<void*> before;
    for (Node* c = list.head(); c; c = c->next)
        before.push_back(c->item);
    EXPECT_EQ(list.sort(&ascending), 0);
    EXPECT_EQ(values(list), (std::vector<int>{0, 1, 2, 7}));
    checkLinks(list);
    for (void* item : before)
        EXPECT_NE(list.containsNode(item), nullptr) << "same item pointers after sorting";
    EXPECT_EQ(g_released, 0);

    // Lists too short to sort are left exactly as they are.
    DList empty(&countRelease);
    EXPECT_EQ(empty.sort(&ascending), 0);
    EXPECT_EQ(empty.head(), nullptr);
    EXPECT_EQ(empty.tail(), nullptr);
    DList single(&countRelease);
    fill(single, {4});
    Node* only = single.head();
    EXPECT_EQ(single.sort(&ascending), 0);
    EXPECT_EQ(single.head(), only);
    EXPECT_EQ(single.tail(), only);
    EXPECT_EQ(values(single), (std::vector<int>{4}));
    checkLinks(single);
}

TEST_F(DListTest, MallocItemsAndArrays)
{
    DList list(&countRelease);
    EXPECT_EQ(list.toArray(), nullptr);
    for (int v : {5, 6, 7}) {
        int* item = static_cast<int*>(std::malloc(sizeof(int)));
        *item = v;
        // Memory from malloc must not meet the delete in countRelease, so the list has to be
        // emptied by the free functions before its destructor runs.
        list.appendTail(item);
    }
    // The array is a malloc block of its own that the caller frees. It is a snapshot: later
    // removals from the list do not change it.
    void** array = list.toArray();
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(*static_cast<int*>(array[2]), 7);
    EXPECT_EQ(list.freeNode(array[1]), 2);
    std::free(array);
    list.freeCell(list.head());
    EXPECT_EQ(values(list), (std::vector<int>{7}));
    list.freeNodes();
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(g_released, 0) << "malloc'd items never reach the release function";
}

TEST_F(DListTest, ConstructFromArray)
{
    void* items[] = {new int(1), new int(2), new int(3)};
    {
        DList list(items, 3, &countRelease);
        EXPECT_EQ(values(list), (std::vector<int>{1, 2, 3}));
    }
    EXPECT_EQ(g_released, 3);
}

TEST(QSortTest, SortsRangesOfPointers)
{
    std::vector<int> data{9, 3, 7, 1, 8, 2, 2, 5};
    std::vector<void*> items;
    for (int& v : data)
        items.push_back(&v);
    auto cmp = [](void* a, void* b) { return *static_cast<int*>(a) - *static_cast<int*>(b); };
    // Both bounds are inclusive: indices 2 to 5 hold 7, 1, 8, 2 and become 1, 2, 7, 8.
    QSort::qsort_prv(items.data(), 2, 5, cmp);
    std::vector<int> got;
    for (void* p : items)
        got.push_back(*static_cast<int*>(p));
    EXPECT_EQ(got, (std::vector<int>{9, 3, 1, 2, 7, 8, 2, 5})) << "only the inclusive range moves";
    QSort::quickSort(items.data(), static_cast<int>(items.size()), cmp);
    got.clear();
    for (void* p : items)
        got.push_back(*static_cast<int*>(p));
    EXPECT_EQ(got, (std::vector<int>{1, 2, 2, 3, 5, 7, 8, 9}));
}

TEST(QSortTest, NothingToSortComparesNothing)
{
    static int compared = 0;
    auto counting = [](void*, void*) { return ++compared, 0; };
    QSort::quickSort(nullptr, 0, counting); // an empty array may have no storage at all
    int value = 1;
    void* one[] = {&value};
    QSort::quickSort(one, 1, counting);
    QSort::qsort_prv(one, 0, 0, counting);
    EXPECT_EQ(compared, 0);
    EXPECT_EQ(one[0], &value);
}

// The result is an index, and 0 doubles as the answer when no positive value follows index 0. In
// {5, 0, 7, 3} the 5 is skipped, 0 is not positive, and 3 at index 3 beats 7. In {-9, 2, 1, 1} the
// first of the equal values wins, at index 2.
TEST(MinimumTest, FirstSmallestPositiveAfterIndexZero)
{
    struct Case
    {
        std::vector<int> values;
        int expected;
    } cases[] = {
        {{5, 0, 7, 3}, 3}, {{1, -2, 0}, 0}, {{1, 4, 4}, 1}, {{-9, 2, 1, 1}, 2}, {{7}, 0}, {{0, 0, 0}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Minimum(c.values.data(), static_cast<int>(c.values.size())), c.expected)
            << ::testing::PrintToString(c.values);
}

// Relation lists change between inline and heap storage; the content must survive
// every way across that line.
template <typename List>
void exerciseIndexList()
{
    for (int n : {0, 1, 3, 4, 7, 8, 40}) {
        List list;
        std::vector<int32_t> expected;
        for (int i = 0; i < n; ++i) {
            list.push_back(i * 10);
            expected.push_back(i * 10);
        }
        ASSERT_EQ(std::vector<int32_t>(list.begin(), list.end()), expected) << n;

        List copy = list;
        List assigned;
        assigned.push_back(99);
        for (int i = 0; i < 9; ++i)
            assigned.push_back(i);
        // The target already holds ten elements, so the assignment must drop old content for the
        // smaller sizes and make room for more at n = 40.
        assigned = list;
        List moved = std::move(copy);
        EXPECT_TRUE(copy.empty());
        for (const List* l : {&assigned, &moved})
            EXPECT_EQ(std::vector<int32_t>(l->begin(), l->end()), expected) << n;

        removeAll(list, 10);
        expected.erase(std::remove(expected.begin(), expected.end(), 10), expected.end());
        list.shrink_to_fit();
        EXPECT_EQ(std::vector<int32_t>(list.begin(), list.end()), expected) << n;
        EXPECT_GE(list.capacity(), list.size());
        EXPECT_THROW(list.at(list.size()), std::out_of_range);
        // The result tells whether the value was added. Zero is the first element of the non-empty
        // lists here, so only n = 0 adds it.
        EXPECT_EQ(appendUnique(moved, 0), n == 0);
        list.clear();
        EXPECT_TRUE(list.empty());
    }
}

TEST(IndexListTest, KeepsContentAcrossInlineAndHeapStorage)
{
    exerciseIndexList<IndexList<2>>();
    exerciseIndexList<IndexList<3>>();
}
