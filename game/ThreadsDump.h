// The "threads" trace: a thread beside the game thread that prints, every
// period, the guest kernel's threads, the semaphores and event flags with
// waiters, the VIF1 and from-scratchpad DMA registers and the head of the
// VIF1 tag ring. It only looks: the kernel through its published snapshot,
// the DMA registers through pinned words, guest RAM through atomic word loads.
#pragma once

#include "Threading.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

class PS2Runtime;

namespace lyr {

class ThreadsDump {
public:
    ~ThreadsDump() { stop(); }

    // Call on the thread that owns the runtime, before its game thread runs
    // (the DMA registers are pinned here). Restarts a running dump.
    void start(PS2Runtime& runtime, std::chrono::milliseconds period);
    // Ends the wait at once and joins; nothing when no dump runs. The runtime
    // must outlive the dump until this returns.
    void stop();
    std::uint64_t rounds() const { return rounds_.load(std::memory_order_acquire); }

    static constexpr std::size_t kRegisterCount = 13;

private:
    void run();
    void dumpRound() const;
    std::uint32_t ramWord(std::uint32_t address) const;

    PS2Runtime* runtime_ = nullptr;
    std::chrono::milliseconds period_{};
    std::array<const std::uint32_t*, kRegisterCount> registers_{};
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::atomic<std::uint64_t> rounds_{0};
    Threading::Thread thread_;
};

// The process's one dump.
ThreadsDump& threadsDump();

}  // namespace lyr
