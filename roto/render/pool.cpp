// Worker threads of the frame matte. The threads are started at the first parallel loop that
// needs them and then wait for the next loop, so a frame (which runs a few such loops) does not
// pay for starting threads; they are stopped and joined when the program exits.
#include "pool.h"

#include <algorithm>
#include <atomic>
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

    void run(int n, int slots, const std::function<void(int, int)> &fn)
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
        }
        wake_.notify_all();
        work(0);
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

    void helper(int h)
    {
        unsigned seen = 0;
        std::unique_lock<std::mutex> lock(mu_);
        for (;;) {
            wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
            if (stop_)
                return;
            seen = generation_;
            if (h >= helpers_)
                continue;
            lock.unlock();
            work(h + 1);
            lock.lock();
            if (--running_ == 0)
                done_.notify_one();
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
    bool stop_ = false;
};

} // namespace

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
    static Pool pool;
    pool.run(n, slots, fn);
}
