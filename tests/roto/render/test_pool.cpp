// The worker threads: every index once, slots within range, the threads kept from one loop to
// the next whatever the number of slots asked for, and the calling thread's own work beside the
// items.
#include "pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace
{

TEST(Pool, EveryIndexOnceOnTheSlotsAsked)
{
    static const struct {
        int n, slots;
    } cases[] = {{0, 2}, {1, 4}, {5, 1}, {7, 2}, {100, 3}, {3, 8}, {1000, 4}, {64, 2}};
    // Loop after loop on the same threads, with more and fewer slots than the time before.
    for (int round = 0; round < 20; round++)
        for (const auto &c : cases) {
            SCOPED_TRACE(::testing::Message() << "n " << c.n << " slots " << c.slots);
            std::vector<std::atomic<int>> runs((size_t)c.n);
            std::atomic<int> bad_slot{0}, off_thread_with_one_slot{0};
            const std::thread::id caller = std::this_thread::get_id();
            roto_parallel_for(c.n, c.slots, [&](int i, int slot) {
                runs[(size_t)i]++;
                if (slot < 0 || slot >= c.slots)
                    bad_slot++;
                if (c.slots == 1 && std::this_thread::get_id() != caller)
                    off_thread_with_one_slot++;
            });
            for (int i = 0; i < c.n; i++)
                ASSERT_EQ(runs[(size_t)i].load(), 1) << "index " << i;
            EXPECT_EQ(bad_slot.load(), 0);
            EXPECT_EQ(off_thread_with_one_slot.load(), 0);
        }
}

// Each slot is one thread at a time: work keyed by slot needs no locks.
TEST(Pool, ASlotIsNeverRunTwiceAtOnce)
{
    const int slots = 4;
    std::vector<std::atomic<int>> busy(slots);
    std::atomic<int> overlaps{0}, sum{0};
    for (int round = 0; round < 50; round++)
        roto_parallel_for(64, slots, [&](int i, int slot) {
            if (busy[(size_t)slot].fetch_add(1) != 0)
                overlaps++;
            sum += i;
            std::this_thread::yield();
            busy[(size_t)slot]--;
        });
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_EQ(sum.load(), 50 * (63 * 64 / 2));
}

// The calling thread's own work runs once, on that thread, before it takes any item, while the
// other threads already take items; with one slot, before the items, in order.
TEST(Pool, OwnWorkBesideTheItems)
{
    static const struct {
        int n, slots;
    } cases[] = {{0, 2}, {6, 1}, {12, 2}, {40, 3}};
    const std::thread::id caller = std::this_thread::get_id();
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << "n " << c.n << " slots " << c.slots);
        std::vector<std::atomic<int>> runs((size_t)c.n);
        std::atomic<int> by_others{0}, own_runs{0}, caller_items_before_own{0};
        std::vector<int> order;
        bool others_ran_during_own = false;
        roto_parallel_for_own(
            c.n, c.slots,
            [&] {
                own_runs++;
                EXPECT_EQ(std::this_thread::get_id(), caller);
                if (c.slots < 2 || c.n == 0)
                    return;
                // The other threads are at work meanwhile: wait (10 s at most) for one item of
                // theirs.
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                while (by_others.load() == 0 && std::chrono::steady_clock::now() < until)
                    std::this_thread::yield();
                others_ran_during_own = by_others.load() > 0;
            },
            [&](int i, int slot) {
                runs[(size_t)i]++;
                if (slot != 0)
                    by_others++;
                else if (own_runs.load() == 0)
                    caller_items_before_own++;
                if (c.slots == 1)
                    order.push_back(i);
                // Items that take a while, so that the calling thread would be in time for some
                // of them before its own work if it took items first.
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            });
        EXPECT_EQ(own_runs.load(), 1);
        EXPECT_EQ(caller_items_before_own.load(), 0);
        for (int i = 0; i < c.n; i++)
            ASSERT_EQ(runs[(size_t)i].load(), 1) << "index " << i;
        if (c.slots >= 2 && c.n > 0) {
            EXPECT_TRUE(others_ran_during_own);
        }
        if (c.slots == 1) {
            for (int i = 0; i < c.n; i++)
                EXPECT_EQ(order[(size_t)i], i);
        }
    }
}

// Items may wait for what the calling thread's own work makes: here each item for its own value,
// made one after another by the own work.
TEST(Pool, ItemsWaitForOwnWork)
{
    for (int slots : {1, 2, 3}) {
        SCOPED_TRACE(slots);
        const int n = 8;
        std::vector<int> made(n, 0);
        std::atomic<int> count{0}, seen{0}, late{0};
        roto_parallel_for_own(
            n, slots,
            [&] {
                for (int i = 0; i < n; i++) {
                    std::this_thread::sleep_for(std::chrono::microseconds(100));
                    made[(size_t)i] = i + 1;
                    count.store(i + 1, std::memory_order_release);
                }
            },
            [&](int i, int) {
                // 10 s at most, so that a fault fails the test instead of hanging it.
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                while (count.load(std::memory_order_acquire) <= i)
                    if (std::chrono::steady_clock::now() > until) {
                        late++;
                        return;
                    }
                if (made[(size_t)i] == i + 1)
                    seen++;
            });
        EXPECT_EQ(late.load(), 0);
        EXPECT_EQ(seen.load(), n);
    }
}

TEST(Pool, ThreadCount)
{
    roto_set_threads(3);
    EXPECT_EQ(roto_threads(), 3);
    roto_set_threads(0);
    EXPECT_EQ(roto_threads(), 1);
}

} // namespace
