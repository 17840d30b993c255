// The producing side of the host GS queue: GIF packets, V-blanks, read-backs
// and read-late markers from the game thread and the VIF1 worker.
#include "SdlHost.h"

#include "HostSystemInfo.h"
#include "KelvaneGs.h"
#include "Vu1Runner.h"
#include "disc/DiscImage.h"
#include "graphics/Vif1Worker.h"
#include "kernel/KernelSleepStats.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace kelvanegs {

namespace {

// Both waits below sleep at most this long at a time, so a stop request that notifies nobody is
// still noticed.
constexpr auto kWaitStep = std::chrono::milliseconds(10);

// Clamps instead of wrapping: 5,000,000,000 becomes 0xFFFFFFFF, where a plain cast would give
// 705,032,704.
std::uint32_t saturate(std::uint64_t value) { return value > 0xFFFFFFFFull ? 0xFFFFFFFFu : std::uint32_t(value); }

// Block bytes that belong to no slot stay zero. Each register is read whole, but the relaxed loads
// make no common snapshot: one register may be newer than its neighbour.
void fillRegisterBlock(PS2Memory& memory, std::uint8_t* block)
{
    std::memset(block, 0, kPrivilegedBlockBytes);
    for (const PrivilegedBlockSlot& s : kPrivilegedBlockSlots) {
        const std::uint64_t value =
            std::atomic_ref<std::uint64_t>(memory.gsPrivileged[s.slot]).load(std::memory_order_relaxed);
        store64(block + s.offset, value);
    }
}

} // namespace

// The caller holds queueMutex and then handOverMutex, taken in that order throughout so that two
// threads cannot deadlock. An empty handedOver is swapped without a copy; otherwise the records go
// behind those not yet taken, which keeps the stream in order.
void SdlHost::handOverLocked()
{
    if (handedOver.empty()) {
        handedOver.swap(queue);
    } else {
        handedOver.insert(handedOver.end(), queue.begin(), queue.end());
        queue.clear();
    }
}

void SdlHost::queueGifPacket(std::uint32_t path, const std::uint8_t* data, std::uint32_t size)
{
    std::lock_guard queueLock(queueMutex);
    appendRecord(queue, HostGsRecordType::GifPacket, path, data, size);
    // Smaller amounts stay in queue until a later packet crosses the threshold, or a V-blank or
    // read-back hands everything over.
    if (queue.size() >= kHandOverThreshold) {
        std::lock_guard handOverLock(handOverMutex);
        handOverLocked();
        if (hostWaiting)
            workCondition.notify_one();
    }
}

void SdlHost::gatherFrameStats(std::uint32_t* stats)
{
    const std::int64_t t = now();
    // The first V-blank reports 0. queueFrame moves lastVblankTime forward by its own wait, so
    // with V-blanks 16 ms apart and 4 ms waited, this gives 12000 and stats[1] gives 4000.
    stats[0] = lastVblankTime ? saturate(std::uint64_t(std::max<std::int64_t>(t - lastVblankTime, 0)) / 1000) : 0;
    lastVblankTime = t;
    stats[1] = waitedAtLastVblankUs;
    stats[2] = readBackWaitUs.exchange(0);
    stats[3] = readBackCount.exchange(0);
    Vu1Stats vu1;
    takeVu1RunnerStats(vu1);
    stats[4] = vu1.runs;
    stats[5] = saturate(vu1.totalNanos / 1000);
    stats[6] = saturate(vu1.maxNanos / 1000);
    vu1OverOneMs.fetch_add(vu1.slowRuns);
    vu1Uploads.fetch_add(vu1.programChanges);
    vu1CompiledBytes.fetch_add(vu1.codeBytes);
    vu1CacheResets.fetch_add(vu1.cacheResets);
    stats[7] = saturate(takeCdReadStats().readMicroseconds);
    stats[8] = saturate(takeKernelSleepNanoseconds() / 1000);
    stats[9] = saturate(Vif1Worker::takeBusyNanoseconds() / 1000);
    stats[10] = saturate(Vif1Worker::takeWaitNanoseconds() / 1000);
}

void SdlHost::queueFrame(std::uint64_t)
{
    // The game thread's own scratch: a V-blank without the worker allocates nothing.
    std::vector<std::uint8_t>& payload = vblankScratch;
    payload.assign(kVblankPayloadBytes, 0);
    if (runtime)
        fillRegisterBlock(runtime->memory, payload.data());
    std::uint32_t stats[kEeFrameStatsCount];
    gatherFrameStats(stats);
    std::memcpy(payload.data() + kPrivilegedBlockBytes, stats, sizeof(stats));

    std::unique_lock<std::mutex> handOverLock;
    if (Vif1Worker::isRunning()) {
        // Counted before the job is submitted, so the wait below includes this V-blank even while
        // the worker has not reached it. The job takes its own copy because the next call refills
        // the scratch.
        vblanksOnWorker.fetch_add(1);
        Vif1Worker::submitCall([this, copy = payload] { vblankJob(copy); });
        handOverLock = std::unique_lock(handOverMutex);
    } else {
        std::lock_guard queueLock(queueMutex);
        appendRecord(queue, HostGsRecordType::Vblank, 0, payload.data(), payload.size());
        handOverLock = std::unique_lock(handOverMutex);
        handOverLocked();
        ++pendingVblanks;
        workCondition.notify_one();
    }

    const std::int64_t waitStart = now();
    // The V-blank just queued counts too: with two already outstanding the sum is 3, and the game
    // thread stays until it falls to 2 or a stop comes.
    while (vblanksOnWorker.load() + pendingVblanks >= kMaxOutstandingVblanks && !stopping &&
           !(runtime && runtime->isStopRequested()))
        doneCondition.wait_for(handOverLock, kWaitStep);
    handOverLock.unlock();
    const std::int64_t waited = std::max<std::int64_t>(now() - waitStart, 0);
    waitedAtLastVblankUs = saturate(std::uint64_t(waited) / 1000);
    lastVblankTime += waited;
}

void SdlHost::vblankJob(const std::vector<std::uint8_t>& payload)
{
    {
        std::lock_guard queueLock(queueMutex);
        appendRecord(queue, HostGsRecordType::Vblank, 0, payload.data(), payload.size());
        std::lock_guard handOverLock(handOverMutex);
        handOverLocked();
        ++pendingVblanks;
        workCondition.notify_one();
        // Moved from one count to the other under handOverMutex, so the waiter in queueFrame
        // cannot see this V-blank in both or in neither.
        vblanksOnWorker.fetch_sub(1);
    }
    doneCondition.notify_all();
}

std::uint32_t SdlHost::readVram(std::uint8_t* buffer, std::uint32_t bytes)
{
    const std::int64_t start = now();
    auto request = std::make_shared<ReadBackRequest>();
    // Rounded up to whole quadwords: 20 bytes ask for 2, a 32-byte buffer, of which 20 are copied
    // out at the end.
    request->quadwords = (bytes + 15) / 16;
    request->buffer.assign(std::size_t(request->quadwords) * 16, 0);
    // The record carries the request's address; the host finds the request
    // itself in the queue of outstanding read-backs, which keeps it alive.
    const ReadBackRequest* address = request.get();
    std::uint8_t payload[16] = {};
    std::memcpy(payload, &address, sizeof(address));

    bool done = false;
    {
        std::unique_lock queueLock(queueMutex);
        appendRecord(queue, HostGsRecordType::ReadBack, 0, payload, 8);
        std::unique_lock handOverLock(handOverMutex);
        // Entered under the same lock as the hand-over, so the record cannot be taken before its
        // request can be found.
        readBacks.push_back(request);
        handOverLocked();
        if (hostWaiting)
            workCondition.notify_one();
        // wait_for releases handOverMutex alone; keeping queueMutex would block the worker's
        // appends for the whole wait.
        queueLock.unlock();
        while (!request->done && !stopping) {
            if (runtime && runtime->isStopRequested())
                break;
            doneCondition.wait_for(handOverLock, kWaitStep);
        }
        done = request->done;
    }
    readBackWaitUs.fetch_add(saturate(std::uint64_t(std::max<std::int64_t>(now() - start, 0)) / 1000));
    readBackCount.fetch_add(1);
    if (!done)
        return 0;
    if (buffer)
        std::memcpy(buffer, request->buffer.data(), bytes);
    return bytes;
}

void SdlHost::readLate(std::uint8_t* destination, std::uint32_t bytes, std::uint64_t bitbltbuf, std::uint64_t trxpos,
                       std::uint64_t trxreg)
{
    readDepth(destination, bytes, bitbltbuf, trxpos, trxreg);
    const std::uint32_t quadwords = (bytes + 15) / 16;
    // Queued without a hand-over: the marker travels with the next one, and the caller does not
    // wait for it.
    Vif1Worker::submitCall([this, quadwords] {
        std::lock_guard queueLock(queueMutex);
        appendRecord(queue, HostGsRecordType::ReadLate, quadwords, nullptr, 0);
    });
    readBackCount.fetch_add(1);
}

} // namespace kelvanegs
