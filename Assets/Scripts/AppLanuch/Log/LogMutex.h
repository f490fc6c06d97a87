#pragma once
// The lock of the logger's short critical sections, which many threads take at once. It spins a little before it
// sleeps, so a thread that finds it taken usually gets it without a system call; sleepers are woken by the futex of
// the standard atomic wait.
#include <atomic>

namespace tazu {

// On a cache line of its own: threads spinning on it would otherwise slow down the holder's writes nearby.
class alignas(64) LogMutex {
public:
    void lock() {
        for (int i = 0; i < kSpins; ++i) {
            int expected = 0;
            if (state_.load(std::memory_order_relaxed) == 0 &&
                state_.compare_exchange_weak(expected, 1, std::memory_order_acquire, std::memory_order_relaxed))
                return;
            Pause();
        }
        // 2: held, and someone may be sleeping on it.
        while (state_.exchange(2, std::memory_order_acquire) != 0) state_.wait(2, std::memory_order_relaxed);
    }
    bool try_lock() {
        int expected = 0;
        return state_.compare_exchange_strong(expected, 1, std::memory_order_acquire, std::memory_order_relaxed);
    }
    void unlock() {
        if (state_.exchange(0, std::memory_order_release) == 2) state_.notify_one();
    }

private:
    static constexpr int kSpins = 16384;
    static void Pause() {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
    std::atomic<int> state_{0};
};

}  // namespace tazu
