/*
 * Pins down the growing arrays the player keeps its lists in: how capacity grows, which positions
 * are accepted and who owns the elements. A position out of range is refused or answered with a
 * zero value, never reported as an error. Arrays of pointers do not own what they point to, so
 * their holder releases the blocks with FreeAll, as the last two tests do.
 */
#include "app/GrowArray.h"
#include <gtest/gtest.h>
#include <vector>

TEST(GrowArray, CapacityFollowsTheFixedSteps)
{
    IntArray array;
    EXPECT_EQ(0, array.capacity);
    EXPECT_EQ(0, array.count);
    // Even an empty array has a block, so items can be passed on without a null check.
    EXPECT_NE(nullptr, array.items);
    std::vector<int> seen;
    for (int i = 0; i < 340; i++) {
        int before = array.capacity;
        array.Push(i);
        if (array.capacity != before)
            seen.push_back(array.capacity);
    }
    // Steps of 4 up to 16, of 32 up to 272, then of 64. The 337th element no longer fits in 336,
    // which gives 400.
    std::vector<int> expected = {4, 8, 12, 16, 48, 80, 112, 144, 176, 208, 240, 272, 336, 400};
    EXPECT_EQ(expected, seen);
    for (int i = 0; i < 340; i++)
        ASSERT_EQ(i, array.At(i));
}

TEST(GrowArray, ClearStartsTheStepsAgain)
{
    IntArray array;
    for (int i = 0; i < 20; i++)
        array.Push(i);
    array.Clear();
    EXPECT_EQ(0, array.capacity);
    EXPECT_EQ(0, array.count);
    EXPECT_NE(nullptr, array.items);
    array.Push(7);
    EXPECT_EQ(4, array.capacity);
    EXPECT_EQ(7, array.At(0));
}

TEST(GrowArray, InsertAtHonoursOnlyPositionsZeroToCount)
{
    IntArray array;
    array.Push(1);
    array.Push(3);
    array.InsertAt(1, 2);   // middle
    array.InsertAt(3, 4);   // count appends
    array.InsertAt(0, 0);   // front
    array.InsertAt(-1, 9);  // refused
    array.InsertAt(6, 9);   // count + 1 refused
    ASSERT_EQ(5, array.count);
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(i, array.At(i));
}

TEST(GrowArray, RemoveAtKeepsCapacityAndRefusesOutOfRange)
{
    IntArray array;
    for (int i = 0; i < 5; i++)
        array.Push(i * 10);
    int capacity = array.capacity;
    array.RemoveAt(5);
    array.RemoveAt(-1);
    EXPECT_EQ(5, array.count);
    array.RemoveAt(1);
    EXPECT_EQ(4, array.count);
    EXPECT_EQ(capacity, array.capacity);
    // From 0, 10, 20, 30, 40 the 10 is gone and the rest moved down one place.
    EXPECT_EQ(20, array.At(1));
    EXPECT_EQ(40, array.At(3));
}

TEST(GrowArray, AtAndIndexOfOutsideTheElements)
{
    IntArray array;
    array.Push(5);
    array.Push(6);
    array.Push(5);
    EXPECT_EQ(0, array.At(-1));
    EXPECT_EQ(0, array.At(3));
    EXPECT_EQ(0, array.IndexOf(5));  // lowest of duplicates
    EXPECT_EQ(1, array.IndexOf(6));
    EXPECT_EQ(-1, array.IndexOf(7));

    StringArray strings;
    EXPECT_EQ(nullptr, strings.At(0));
}

TEST(GrowArray, ClearingStringsLeavesThePointeesToTheHolder)
{
    wchar_t* text = (wchar_t*)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, 16);
    text[0] = L'x';
    {
        StringArray strings;
        strings.Push(text);
        strings.Clear();
        strings.Push(text);
    }
    // Still ours: the block is valid and unchanged.
    EXPECT_EQ(L'x', text[0]);
    // HeapSize reports failure as (SIZE_T)-1, which becomes 0 after adding 1.
    EXPECT_NE(0u, HeapSize(GetProcessHeap(), 0, text) + 1);
    FreeAll(1, text);
}

TEST(GrowArray, FreeAllReleasesEachBlockAndZeroReleasesNothing)
{
    HANDLE heap = GetProcessHeap();
    void* first = HeapAlloc(heap, HEAP_ZERO_MEMORY, 32);
    void* second = HeapAlloc(heap, HEAP_ZERO_MEMORY, 32);
    // The first argument says how many pointers follow; with 0 the two blocks are not touched.
    FreeAll(0, first, second);
    EXPECT_TRUE(HeapValidate(heap, 0, first));
    FreeAll(2, first, second);
    // Freed blocks may not be looked at again, so getting this far is the whole check.
    SUCCEED();
}
