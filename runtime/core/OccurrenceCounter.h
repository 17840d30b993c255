// How often each key has come up, for warnings that go quiet after the first
// few: callers on any thread count here and decide what to print.
#pragma once

#include <cstdint>
#include <mutex>
#include <unordered_map>

template <typename Key>
class OccurrenceCounter {
public:
    // The number of times key has come up, this time included.
    uint64_t note(const Key& key)
    {
        std::lock_guard lock(mutex_);
        return ++counts_[key];
    }

private:
    std::mutex mutex_;
    std::unordered_map<Key, uint64_t> counts_;
};
