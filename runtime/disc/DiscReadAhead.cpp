/*
 * Loads runs of up to 128 sectors on a worker thread ahead of the reads that will want them, and
 * hands them back by copy. noteRead turns a finished read into at most one pending request; run
 * takes it, refills the least recently used slot and wakes those waiting in lookup or waitIdle.
 * mutex_ guards slots, request and counters. The worker releases it before taking the image's
 * mutex, so slots already loaded can still be copied from during a load.
 */
#include "DiscReadAhead.h"

#include "DiscImage.h"

#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

DiscReadAhead::DiscReadAhead(DiscImage& image) : image_(image)
{
    worker_ = std::thread([this] { run(); });
    pthread_setname_np(worker_.native_handle(), "DiscReadAhead");
}

DiscReadAhead::~DiscReadAhead()
{
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex, or the worker could test its wait condition just before the change
        // and sleep through the notify.
        stop_ = true;
    }
    requestReady_.notify_all();
    if (worker_.joinable())
        worker_.join();
}

bool DiscReadAhead::covers(const Slot& slot, uint32_t sector) const
{
    return slot.count != 0 && sector >= slot.first && uint64_t(sector) < uint64_t(slot.first) + slot.count;
}

bool DiscReadAhead::lookup(uint32_t first, uint32_t count, uint8_t* destination)
{
    const uint64_t end = uint64_t(first) + count;
    std::unique_lock lock(mutex_);
    for (;;) {
        Slot* ready = nullptr;
        bool anyLoading = false;
        for (Slot& slot : slots_) {
            if (!covers(slot, first))
                continue;
            if (slot.loading) {
                anyLoading = true;
                continue;
            }
            ready = &slot;
            break;
        }
        if (ready) {
            // A request is served whole or not at all: with sectors 128 to 255 held, 250 +10 would
            // end at 260 and answers false, even if another slot holds the rest.
            if (uint64_t(ready->first) + ready->count < end)
                return false;
            std::memcpy(destination, ready->data.data() + size_t(first - ready->first) * kCdSectorBytes,
                        size_t(count) * kCdSectorBytes);
            ready->stamp = ++useCounter_;
            return true;
        }
        if (!anyLoading)
            return false;
        slotLoaded_.wait(lock);
    }
}

void DiscReadAhead::noteRead(uint32_t first, uint32_t count)
{
    const uint32_t end = first + count;
    std::lock_guard lock(mutex_);
    // Four remembered ends let up to four interleaved streams count as sequential; the zeros they
    // start with let a first read at sector 0 count too.
    const bool sequential = std::find(std::begin(recentEnds_), std::end(recentEnds_), first) != std::end(recentEnds_);
    recentEnds_[recentIndex_ & 3] = end;
    ++recentIndex_;

    uint32_t uncovered = end;
    bool endCached = false;
    // Repeats until no slot moves it on, since adjoining runs may sit in any slot order. With 116
    // to 243 held and a read ending at 180, uncovered becomes 244, which is 64 ahead, so nothing
    // is requested; an end of 196 asks for 244 onwards.
    for (bool moved = true; moved;) {
        moved = false;
        for (const Slot& slot : slots_) {
            if (covers(slot, uncovered)) {
                uncovered = slot.first + slot.count;
                endCached = moved = true;
            }
        }
    }
    const uint32_t frames = image_.frameCount();
    if (!(sequential || endCached))
        return;
    if (uint64_t(uncovered) >= uint64_t(end) + kAheadWindow || uncovered >= frames)
        return;
    if (pendingCount_ != 0 && pendingFirst_ == uncovered)
        return;
    pendingFirst_ = uncovered;
    pendingCount_ = std::min(frames - uncovered, kSlotSectors);
    requestReady_.notify_one();
}

void DiscReadAhead::run()
{
    std::vector<uint8_t> frame(image_.frameSize());
    std::unique_lock lock(mutex_);
    for (;;) {
        requestReady_.wait(lock, [this] { return stop_ || pendingCount_ != 0; });
        if (stop_)
            return;
        const uint32_t first = pendingFirst_;
        const uint32_t count = pendingCount_;
        pendingFirst_ = pendingCount_ = 0;

        // With every slot empty the first load lands in slot 3; afterwards the
        // least recently used slot is refilled, ties keeping the lower number.
        int chosen = 0;
        for (int i = 1; i < kSlots; ++i)
            if (slots_[i].count == 0 || slots_[i].stamp < slots_[chosen].stamp)
                chosen = i;
        Slot& slot = slots_[chosen];
        slot.first = first;
        slot.count = count;
        // Marked before the mutex is released, so that lookup waits for this slot instead of
        // copying from a buffer still being filled.
        slot.loading = true;
        slot.stamp = ++useCounter_;
        slot.data.resize(size_t(kSlotSectors) * kCdSectorBytes);
        uint8_t* data = slot.data.data();
        working_ = true;
        lock.unlock();

        bool ok = true;
        {
            std::lock_guard imageLock(image_.imageMutex());
            DiscImage::FrameSource& source = image_.frameSource();
            if (source.frameSize == kCdSectorBytes) {
                ok = source.readFrames(first, count, data);
            } else {
                for (uint32_t i = 0; i < count && ok; ++i) {
                    ok = source.readFrame(first + i, frame.data());
                    if (ok)
                        std::memcpy(data + size_t(i) * kCdSectorBytes, frame.data() + image_.dataOffset(),
                                    kCdSectorBytes);
                }
            }
        }

        lock.lock();
        slot.loading = false;
        working_ = false;
        // An emptied slot covers nothing, so a lookup that waited for it answers false.
        if (!ok)
            slot.count = 0;
        if (cdTraceEnabled())
            std::fprintf(stderr, "[cd] read ahead %u +%u%s\n", first, count, ok ? "" : " failed");
        slotLoaded_.notify_all();
    }
}

void DiscReadAhead::waitIdle()
{
    std::unique_lock lock(mutex_);
    slotLoaded_.wait(lock, [this] { return stop_ || (pendingCount_ == 0 && !working_); });
}
