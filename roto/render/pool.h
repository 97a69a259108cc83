// The frame matte's worker threads: a parallel loop over independent pieces of work (the paths
// of an instant, or the instants of a motion-blurred frame). Each renderer has a pool of its own;
// the document is read by the thread that runs the render, never by the pool's threads.
#ifndef ROTO_RENDER_POOL_H
#define ROTO_RENDER_POOL_H

#include <functional>
#include <thread>

// A pause for a thread that waits awake: tells the processor so, where it can be told.
inline void roto_cpu_relax(void)
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

// Waits awake until ready() is true, for a condition another thread makes true soon (within
// microseconds, or at most once it has drawn the path it is drawing) without waiting for anything
// itself; gives the processor up between checks after the first thousand, in case that thread is
// not running or takes longer.
template <typename Ready> void roto_spin_until(Ready ready)
{
    for (int k = 0; !ready(); k++) {
        if (k < 1000)
            roto_cpu_relax();
        else
            std::this_thread::yield();
    }
}

// Worker threads of one renderer: started at the first parallel loop that needs them, then kept
// waiting for the next loop, stopped and joined when the pool is destroyed.
struct ROTO_pool;
ROTO_pool *roto_pool_new(void);
void roto_pool_destroy(ROTO_pool *pool);

// Runs fn(index, slot) for every index 0 .. n-1 on up to `slots` threads of the pool, the caller's
// own thread among them, and returns when all are done. `slot` (0 .. slots-1) tells which thread
// runs the call, so each can use state of its own; indices are taken in increasing order. With
// one slot everything runs on the calling thread. fn must not throw. One loop at a time on a
// pool: called from one thread at a time, and not from within fn.
void roto_parallel_for(ROTO_pool *pool, int n, int slots,
                       const std::function<void(int index, int slot)> &fn);

// As roto_parallel_for, but the calling thread first runs own() while the other threads start on
// the items, and then takes items as well: work of the calling thread (reading the document) and
// work for the threads overlap. With one slot, own() and then every item in order. An item may
// wait for something own() makes (own() never waits for an item, so it comes).
void roto_parallel_for_own(ROTO_pool *pool, int n, int slots, const std::function<void()> &own,
                           const std::function<void(int index, int slot)> &fn);

// The same on the program renderer's pool, and the number of threads a frame matte of the program
// may use (the "-threads" flag; at least 1; the default is the number of cores).
void roto_set_threads(int n);
int roto_threads(void);
void roto_parallel_for(int n, int slots, const std::function<void(int index, int slot)> &fn);
void roto_parallel_for_own(int n, int slots, const std::function<void()> &own,
                           const std::function<void(int index, int slot)> &fn);

#endif
