// Worker threads of the frame matte. Threads are started for one parallel loop and joined at its
// end: a frame has one or two such loops, so starting them costs microseconds against
// milliseconds of work, and nothing outlives the call (no threads left running at exit).
#include "pool.h"

#include <atomic>
#include <thread>
#include <vector>

static int thread_count = 0; // 0: not set, use the number of cores

void roto_set_threads(int n)
{
    thread_count = n < 1 ? 1 : n;
}

int roto_threads(void)
{
    if (thread_count > 0)
        return thread_count;
    unsigned cores = std::thread::hardware_concurrency();
    return cores > 0 ? (int)cores : 1;
}

void roto_parallel_for(int n, int slots, const std::function<void(int index, int slot)> &fn)
{
    if (n <= 0)
        return;
    if (slots > n)
        slots = n;
    if (slots <= 1) {
        for (int i = 0; i < n; i++)
            fn(i, 0);
        return;
    }
    std::atomic<int> next{0};
    auto run = [&](int slot) {
        for (int i = next.fetch_add(1); i < n; i = next.fetch_add(1))
            fn(i, slot);
    };
    std::vector<std::thread> threads;
    threads.reserve((size_t)slots - 1);
    for (int s = 1; s < slots; s++) {
        try {
            threads.emplace_back(run, s);
        } catch (...) {
            break; // no more threads to be had: the ones started and this one do the rest
        }
    }
    run(0);
    for (std::thread &t : threads)
        t.join();
}
