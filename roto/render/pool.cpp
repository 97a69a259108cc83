// Worker threads of the frame matte. The threads are started at the first parallel loop that
// needs them and then wait for the next loop, so a frame (which runs a few such loops) does not
// pay for starting threads; they are stopped and joined when the program exits.
#include "pool.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace
{

// One loop at a time, started from the main thread. Helper h (0-based) takes part in a loop when
// h < `helpers`; it runs as slot h + 1, the calling thread being slot 0.
//
// A loop does not wait for a helper to wake up: a helper joins the loop it finds open when it
// wakes, and the calling thread closes the loop to helpers once every item is taken, then waits
// only for the helpers inside it. Waking a sleeping thread costs this virtual machine 100 us and
// more, as much as a frame's first loop (clearing the matte beside the document's reading), so a
// helper woken at a frame's start joins the next loop, the paths', instead of holding up both.
class Pool
{
  public:
    ~Pool()
    {
        {
            std::lock_guard<std::mutex> lock(mu_);
            stop_ = true;
        }
        wake_.notify_all();
        for (std::thread &t : threads_)
            t.join();
    }

    void run(int n, int slots, const std::function<void()> *own,
             const std::function<void(int, int)> &fn)
    {
        while ((int)threads_.size() < slots - 1) {
            try {
                threads_.emplace_back(&Pool::helper, this, (int)threads_.size());
            } catch (...) {
                break; // no more threads to be had: those there and this one do the rest
            }
        }
        // Written while no helper is inside a loop; a helper reads them only inside one.
        fn_ = &fn;
        n_ = n;
        next_.store(0);
        helpers_ = std::min(slots - 1, (int)threads_.size());
        {
            std::lock_guard<std::mutex> lock(mu_);
            generation_++;
            state_.store((uint64_t)generation_ << 32 | OPEN, std::memory_order_release);
        }
        wake_.notify_all();
        if (own)
            (*own)();
        work(0);
        // Every item is taken: no helper comes in any more; wait for those inside, awake a
        // little first (they usually finish within microseconds of this thread).
        if (state_.fetch_and(~OPEN, std::memory_order_acq_rel) & INSIDE) {
            spin([this] { return (state_.load(std::memory_order_acquire) & INSIDE) == 0; });
            std::unique_lock<std::mutex> lock(mu_);
            done_.wait(lock,
                       [this] { return (state_.load(std::memory_order_acquire) & INSIDE) == 0; });
        }
        fn_ = nullptr;
    }

  private:
    // The current loop's generation (high 32 bits), whether helpers may still join it (OPEN) and
    // how many are inside it (INSIDE).
    static constexpr uint64_t OPEN = 1ull << 31, INSIDE = OPEN - 1;

    void work(int slot)
    {
        for (int i = next_.fetch_add(1); i < n_; i = next_.fetch_add(1))
            (*fn_)(i, slot);
    }

    // Calls ready() for up to SPIN_US microseconds, until it is true.
    template <typename Ready> static void spin(Ready ready)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(SPIN_US);
        while (!ready()) {
            for (int k = 0; k < 16; k++)
                roto_cpu_relax();
            if (std::chrono::steady_clock::now() > until)
                return;
        }
    }

    // Joins loop g if it is still open; false when it is closed or over.
    bool enter(unsigned g)
    {
        uint64_t s = state_.load(std::memory_order_acquire);
        do {
            if ((unsigned)(s >> 32) != g || !(s & OPEN))
                return false;
        } while (!state_.compare_exchange_weak(s, s + 1, std::memory_order_acq_rel,
                                               std::memory_order_acquire));
        return true;
    }

    void leave(void)
    {
        const uint64_t s = state_.fetch_sub(1, std::memory_order_acq_rel);
        if (!(s & OPEN) && (s & INSIDE) == 1) { // the last one out of a closed loop
            std::lock_guard<std::mutex> lock(mu_);
            done_.notify_one();
        }
    }

    void helper(int h)
    {
        unsigned seen = 0;
        for (;;) {
            // The next loop of a frame usually starts within microseconds: watch for it awake a
            // little before sleeping.
            spin([&] { return (unsigned)(state_.load(std::memory_order_acquire) >> 32) != seen; });
            {
                std::unique_lock<std::mutex> lock(mu_);
                wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
                if (stop_)
                    return;
                seen = generation_;
            }
            if (!enter(seen))
                continue;
            if (h < helpers_)
                work(h + 1);
            leave();
        }
    }

    std::mutex mu_;
    std::condition_variable wake_, done_;
    std::vector<std::thread> threads_;
    const std::function<void(int, int)> *fn_ = nullptr;
    int n_ = 0;
    std::atomic<int> next_{0};
    int helpers_ = 0;
    unsigned generation_ = 0; // guarded by mu_
    std::atomic<uint64_t> state_{0};
    static constexpr int SPIN_US = 50;
    bool stop_ = false;
};

} // namespace

struct ROTO_pool {
    Pool pool;
};

ROTO_pool *roto_pool_new(void)
{
    return new ROTO_pool;
}

void roto_pool_destroy(ROTO_pool *pool)
{
    delete pool;
}

namespace
{

void parallel_for(ROTO_pool *pool, int n, int slots, const std::function<void()> *own,
                  const std::function<void(int, int)> &fn)
{
    if (slots > n)
        slots = n;
    if (slots <= 1 || !pool) {
        if (own)
            (*own)();
        for (int i = 0; i < n; i++)
            fn(i, 0);
        return;
    }
    pool->pool.run(n, slots, own, fn);
}

} // namespace

void roto_parallel_for(ROTO_pool *pool, int n, int slots,
                       const std::function<void(int index, int slot)> &fn)
{
    parallel_for(pool, n, slots, nullptr, fn);
}

void roto_parallel_for_own(ROTO_pool *pool, int n, int slots, const std::function<void()> &own,
                           const std::function<void(int index, int slot)> &fn)
{
    parallel_for(pool, n, slots, &own, fn);
}
