// Worker threads of the frame matte. The threads are started at the first parallel loop that
// needs them and then wait for the next loop, so a frame (which runs a few such loops) does not
// pay for starting threads; they are stopped and joined when the program exits.
#include "pool.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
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

namespace
{

// One loop at a time, started from the main thread. Helper h (0-based) takes part in a loop when
// h < `helpers`; it runs as slot h + 1, the calling thread being slot 0.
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
        int helpers = std::min(slots - 1, (int)threads_.size());
        {
            std::lock_guard<std::mutex> lock(mu_);
            fn_ = &fn;
            n_ = n;
            next_.store(0);
            helpers_ = helpers;
            running_ = helpers;
            generation_++;
            published_.store(generation_, std::memory_order_release);
        }
        wake_.notify_all();
        if (own)
            (*own)();
        work(0);
        // The helpers usually finish within microseconds of this thread: wait for them awake a
        // little before sleeping (waking a sleeping thread costs tens of microseconds on a
        // virtual machine, as much as a small loop).
        spin([this] { return finished_.load(std::memory_order_acquire) == generation_; });
        std::unique_lock<std::mutex> lock(mu_);
        done_.wait(lock, [this] { return running_ == 0; });
        fn_ = nullptr;
    }

  private:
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

    void helper(int h)
    {
        unsigned seen = 0;
        for (;;) {
            // The next loop of a frame usually starts within microseconds: watch for it awake a
            // little before sleeping.
            spin([&] { return published_.load(std::memory_order_acquire) != seen; });
            std::unique_lock<std::mutex> lock(mu_);
            wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
            if (stop_)
                return;
            seen = generation_;
            if (h >= helpers_)
                continue;
            lock.unlock();
            work(h + 1);
            lock.lock();
            if (--running_ == 0) {
                finished_.store(generation_, std::memory_order_release);
                done_.notify_one();
            }
        }
    }

    std::mutex mu_;
    std::condition_variable wake_, done_;
    std::vector<std::thread> threads_;
    const std::function<void(int, int)> *fn_ = nullptr;
    int n_ = 0;
    std::atomic<int> next_{0};
    int helpers_ = 0, running_ = 0;
    unsigned generation_ = 0;
    // generation_ as published to the helpers, and the last generation all helpers finished:
    // read without the lock while spinning.
    std::atomic<unsigned> published_{0}, finished_{0};
    static constexpr int SPIN_US = 50;
    bool stop_ = false;
};

} // namespace

namespace
{

void parallel_for(int n, int slots, const std::function<void()> *own,
                  const std::function<void(int, int)> &fn)
{
    if (slots > n)
        slots = n;
    if (slots <= 1) {
        if (own)
            (*own)();
        for (int i = 0; i < n; i++)
            fn(i, 0);
        return;
    }
    static Pool pool;
    pool.run(n, slots, own, fn);
}

} // namespace

void roto_parallel_for(int n, int slots, const std::function<void(int index, int slot)> &fn)
{
    parallel_for(n, slots, nullptr, fn);
}

void roto_parallel_for_own(int n, int slots, const std::function<void()> &own,
                           const std::function<void(int index, int slot)> &fn)
{
    parallel_for(n, slots, &own, fn);
}
