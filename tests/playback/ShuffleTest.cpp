// The shuffle generator and the shuffle of the queue, to the bit.
#include "playback/ShuffleQueue.h"
#include "playback/ShuffleRandom.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <vector>

namespace {

// Pins the generator and the queue to exact numbers, so that a change in the arithmetic or in the
// number of draws shows. The tests build a fixed time here, seed ShuffleRandom from it, shuffle a
// queue holding 0 to n-1 and compare the order or the generator's state. Table and state are
// static and outlive a queue, so a test has to seed before it compares.
SYSTEMTIME At(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second, WORD ms)
{
    SYSTEMTIME time = {year, month, 3, day, hour, minute, second, ms};
    return time;
}

std::vector<int> Entries(const ShuffleQueue& queue)
{
    std::vector<int> entries;
    for (int i = 0; i < queue.entries.count; i++)
        entries.push_back(queue.entries.At(i));
    return entries;
}

void Fill(ShuffleQueue& queue, int n)
{
    queue.entries.Clear();
    for (int i = 0; i < n; i++)
        queue.entries.Push(i);
}

TEST(ShuffleRandom, SeedFromTheKnownTimeGivesTheKnownTableAndDraw)
{
    // The product checked below wraps in 32-bit unsigned arithmetic, which does no harm because
    // the mask keeps the low 28 bits. table[1] is the same step applied to table[0], and seeding
    // leaves the state equal to the last entry.
    ShuffleRandom::SeedFrom(At(2024, 5, 17, 13, 42, 7, 345));
    // s = 17 * 13 * 5 * 2024 + 345 + 7 + 42 = 2236914, one step before table[0].
    EXPECT_EQ((2236914u * 69069u + 3577u) & 0x0FFFFFFF, ShuffleRandom::table[0]);
    EXPECT_EQ(151029443u, ShuffleRandom::table[0]);
    EXPECT_EQ(50781984u, ShuffleRandom::table[1]);
    EXPECT_EQ(43887858u, ShuffleRandom::table[255]);
    EXPECT_EQ(43887858u, ShuffleRandom::state);
    EXPECT_EQ(2863515094u, ShuffleRandom::Draw());
    EXPECT_EQ(117623351u, ShuffleRandom::state);
}

TEST(ShuffleRandom, DayOfWeekDoesNotEnterAndMidnightDropsTheDate)
{
    SYSTEMTIME a = At(2024, 5, 17, 13, 42, 7, 345);
    SYSTEMTIME b = a;
    b.wDayOfWeek = 6;
    ShuffleRandom::SeedFrom(a);
    DWORD first = ShuffleRandom::table[0];
    ShuffleRandom::SeedFrom(b);
    EXPECT_EQ(first, ShuffleRandom::table[0]);

    // Hour 0 turns the whole product to zero, leaving 999 + 59 + 59 = 1117 whatever the date.
    ShuffleRandom::SeedFrom(At(2024, 5, 17, 0, 59, 59, 999));
    EXPECT_EQ((1117u * 69069u + 3577u) & 0x0FFFFFFF, ShuffleRandom::table[0]);
    ShuffleRandom::SeedFrom(At(1999, 12, 31, 0, 59, 59, 999));
    EXPECT_EQ((1117u * 69069u + 3577u) & 0x0FFFFFFF, ShuffleRandom::table[0]);
}

TEST(ShuffleQueue, ShuffleOfFourAfterTheKnownSeedGivesTheKnownOrder)
{
    ShuffleRandom::SeedFrom(At(2024, 5, 17, 13, 42, 7, 345));
    ShuffleQueue queue;
    Fill(queue, 4);
    queue.Shuffle();
    EXPECT_EQ((std::vector<int>{3, 0, 2, 1}), Entries(queue));
}

TEST(ShuffleQueue, RefillHoldsEveryIndexBelowTheCount)
{
    ShuffleRandom::SeedFrom(At(2024, 5, 17, 13, 42, 7, 345));
    ShuffleQueue queue;
    queue.Refill(4);
    EXPECT_EQ((std::vector<int>{3, 0, 2, 1}), Entries(queue));
    // Pop takes from the end, so the order comes out reversed, and an empty queue keeps answering
    // -1.
    const int pops[] = {1, 2, 0, 3, -1, -1};
    for (int expected : pops)
        EXPECT_EQ(expected, queue.Pop());
    queue.Refill(0);
    EXPECT_TRUE(Entries(queue).empty());
    queue.Refill(-3);
    EXPECT_TRUE(Entries(queue).empty());
}

// How many draws each size costs, and what two entries always become.
TEST(ShuffleQueue, DrawsPerShuffleBySize)
{
    struct Case { int n; int draws; };
    // From two entries up the cost is 3 * (n + 1) draws, so 10 entries take 33; an empty queue
    // still takes 3 and a single entry none.
    const Case cases[] = {{0, 3}, {1, 0}, {2, 9}, {3, 12}, {10, 33}};
    for (const Case& c : cases) {
        ShuffleRandom::SeedFrom(At(2023, 1, 2, 3, 4, 5, 6));
        for (int i = 0; i < c.draws; i++)
            ShuffleRandom::Draw();
        DWORD expected = ShuffleRandom::state;

        // Seeding again rewinds the shared state, so the shuffle starts where the counted draws
        // did.
        ShuffleRandom::SeedFrom(At(2023, 1, 2, 3, 4, 5, 6));
        ShuffleQueue queue;
        Fill(queue, c.n);
        queue.Shuffle();
        EXPECT_EQ(expected, ShuffleRandom::state) << c.n;
        std::vector<int> sorted = Entries(queue);
        std::sort(sorted.begin(), sorted.end());
        std::vector<int> all;
        for (int i = 0; i < c.n; i++)
            all.push_back(i);
        EXPECT_EQ(all, sorted) << c.n << ": a permutation";
    }
}

TEST(ShuffleQueue, TwoEntriesAlwaysSwap)
{
    // 50 neighbouring seeds, from 29 * 23 * 2 * 2024 + 58 + 59 = 2700133 to 2700182.
    for (WORD ms = 0; ms < 50; ms++) {
        ShuffleRandom::SeedFrom(At(2024, 2, 29, 23, 59, 58, ms));
        ShuffleQueue queue;
        Fill(queue, 2);
        queue.Shuffle();
        EXPECT_EQ((std::vector<int>{1, 0}), Entries(queue)) << ms;
    }
}

TEST(ShuffleQueue, TwoShufflesContinueOneSequence)
{
    ShuffleRandom::SeedFrom(At(2024, 5, 17, 13, 42, 7, 345));
    ShuffleQueue queue;
    Fill(queue, 4);
    queue.Shuffle();
    queue.Shuffle();
    DWORD afterTwo = ShuffleRandom::state;
    ShuffleRandom::SeedFrom(At(2024, 5, 17, 13, 42, 7, 345));
    // Four entries cost 3 * (4 + 1) = 15 draws a shuffle, so two shuffles take 30 if the second
    // does not seed again.
    for (int i = 0; i < 30; i++)
        ShuffleRandom::Draw();
    EXPECT_EQ(afterTwo, ShuffleRandom::state);
}

}  // namespace
