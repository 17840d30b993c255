// The background reader of one disc image: after each sequential read it loads
// the next run of sectors into one of four cache slots on its own thread, and
// the image serves later reads from those slots.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

class DiscImage;

class DiscReadAhead {
public:
    static constexpr int kSlots = 4;
    static constexpr uint32_t kSlotSectors = 128;
    // Prefetching stops once this many sectors past a read are cached.
    static constexpr uint32_t kAheadWindow = 64;

    // Starts the worker; throws std::system_error when it cannot.
    explicit DiscReadAhead(DiscImage& image);
    ~DiscReadAhead();
    DiscReadAhead(const DiscReadAhead&) = delete;
    DiscReadAhead& operator=(const DiscReadAhead&) = delete;

    // Copies a request wholly held by a ready slot; waits for a slot that is
    // loading the first sector.
    bool lookup(uint32_t first, uint32_t count, uint8_t* destination);
    // Records a finished read and may ask the worker for the next run.
    void noteRead(uint32_t first, uint32_t count);

    // Blocks until no request is pending and no slot is loading (tests and
    // benchmarks).
    void waitIdle();

private:
    struct Slot {
        uint32_t first = 0;
        uint32_t count = 0;  // 0: empty
        bool loading = false;
        uint64_t stamp = 0;
        std::vector<uint8_t> data;
    };

    void run();
    bool covers(const Slot& slot, uint32_t sector) const;

    DiscImage& image_;
    std::mutex mutex_;
    std::condition_variable requestReady_;
    std::condition_variable slotLoaded_;
    Slot slots_[kSlots];
    uint32_t pendingFirst_ = 0;
    uint32_t pendingCount_ = 0;
    uint32_t recentEnds_[4] = {0, 0, 0, 0};
    uint32_t recentIndex_ = 0;
    uint64_t useCounter_ = 0;
    bool stop_ = false;
    bool working_ = false;
    std::thread worker_;
};
