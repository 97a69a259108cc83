// The frame matte's worker threads: a parallel loop over independent pieces of work (the paths
// of an instant, or the instants of a motion-blurred frame). Only the matte code uses it; the
// document, the panels and every global stay on the main thread.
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

// The number of threads a frame matte may use (the "-threads" flag); at least 1. The default is
// the number of cores.
void roto_set_threads(int n);
int roto_threads(void);

// Runs fn(index, slot) for every index 0 .. n-1 on up to `slots` threads, the caller's own thread
// among them, and returns when all are done. `slot` (0 .. slots-1) tells which thread runs the
// call, so each can use state of its own; indices are taken in increasing order. With one slot
// everything runs on the calling thread. fn must not throw. Called from the main thread only, and
// not from within fn.
void roto_parallel_for(int n, int slots, const std::function<void(int index, int slot)> &fn);

// As roto_parallel_for, but the calling thread first runs own() while the other threads start on
// the items, and then takes items as well: work of the main thread (reading the document) and
// work for the threads overlap. With one slot, own() and then every item in order. An item may
// wait for something own() makes (own() never waits for an item, so it comes).
void roto_parallel_for_own(int n, int slots, const std::function<void()> &own,
                           const std::function<void(int index, int slot)> &fn);

#endif
