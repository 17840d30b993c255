/*
 * Exercises Vif1Worker, a job queue behind static calls that takes VIF1 data and callbacks and
 * runs them in order on its own thread, or on the caller when no worker was started. Jobs record
 * what they did through the fixture, which locks its list because the test thread reads it, and a
 * gate can hold a job so that others pile up behind it. The later tests drive the worker through
 * DMA registers: one compares a run with the worker to a run without it, the other checks that a
 * long drain blocks while the worker is held. The worker must be stopped before the memory it was
 * started with goes away.
 */
#include "GraphicsFixture.h"

#include "graphics/DmaRegisters.h"
#include "graphics/Vif1Worker.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

using namespace lyr_test;

namespace {

// A gate a job can wait at until the test opens it.
class Gate {
public:
    // The gate stays open for good, so a job that arrives later passes straight through.
    void open()
    {
        std::lock_guard lock(mutex_);
        open_ = true;
        cv_.notify_all();
    }
    void wait()
    {
        std::unique_lock lock(mutex_);
        // The condition is tested before sleeping and after each wakeup, so an earlier open() is
        // not missed and a spurious wakeup does not let the job through.
        cv_.wait(lock, [&] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool open_ = false;
};

class Vif1WorkerTest : public GraphicsTest {
protected:
    void TearDown() override
    {
        // Tests may end with the worker still running. It was started with the fixture's memory,
        // so it has to end before the base class tears down.
        Vif1Worker::stop();
        GraphicsTest::TearDown();
    }
    // Appends under a lock: jobs run on the worker, checks on the test thread.
    void note(int v)
    {
        std::lock_guard lock(mutex);
        events.push_back(v);
    }
    // Returns a copy made under the lock, which the caller can read while jobs go on adding.
    std::vector<int> taken()
    {
        std::lock_guard lock(mutex);
        return events;
    }
    std::mutex mutex;
    std::vector<int> events;
};

}  // namespace

TEST_F(Vif1WorkerTest, WithoutAWorkerEverythingRunsInPlace)
{
    EXPECT_FALSE(Vif1Worker::isRunning());
    Vif1Worker::waitIdle();
    // The list is read right after this call without waiting, which holds only if the job ran
    // before submitCall returned.
    Vif1Worker::submitCall([&] { note(1); });
    EXPECT_EQ(taken(), std::vector<int>{1});
}

TEST_F(Vif1WorkerTest, JobsRunInOrderAndCallsOnTheWorkerRunAtOnce)
{
    Vif1Worker::start(m.get());
    ASSERT_TRUE(Vif1Worker::isRunning());
    Vif1Worker::submitCall([&] {
        note(1);
        EXPECT_TRUE(Vif1Worker::isWorkerThread());
        // Queueing this call would put 2 after 3, and waiting for the queue from inside one of its
        // own jobs would never end.
        Vif1Worker::submitCall([&] { note(2); });  // in place, before the queued job
        Vif1Worker::waitIdle();                    // returns at once on the worker
        note(3);
    });
    Bytes mark;
    put32(mark, vifCode(0x07, 0, 0x44));
    Vif1Worker::submitData(mark);
    Vif1Worker::submitData({});
    // Reads the register that the MARK data sets. A 4 shows that data and calls share one order, a
    // -4 that the call overtook the data. The empty submission between them must change nothing.
    Vif1Worker::submitCall([&] { note(m->vif1Regs.mark == 0x44 ? 4 : -4); });
    Vif1Worker::waitIdle();
    EXPECT_EQ(taken(), (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(Vif1WorkerTest, StopFinishesEveryQueuedJob)
{
    Vif1Worker::start(m.get());
    Gate gate;
    // Holds the worker on the first job so that the next 50 are still queued when the gate opens.
    Vif1Worker::submitCall([&] { gate.wait(); });
    for (int i = 0; i < 50; ++i)
        Vif1Worker::submitCall([&, i] { note(i); });
    // Opened before stop(), which waits for the queued jobs and would otherwise wait for the
    // closed gate too.
    gate.open();
    Vif1Worker::stop();
    EXPECT_FALSE(Vif1Worker::isRunning());
    EXPECT_EQ(taken().size(), 50u);
    EXPECT_EQ(taken().back(), 49);
}

TEST_F(Vif1WorkerTest, WaitIdleCoversTheJobsSubmittedBeforeIt)
{
    Vif1Worker::start(m.get());
    Gate gate;
    for (int i = 1; i <= 12; ++i)
        Vif1Worker::submitCall([&, i] {
            // The tenth job blocks with two more behind it, so waitIdle has to cover both a
            // running job and waiting ones.
            if (i == 10)
                gate.wait();
            note(i);
        });
    // A second thread opens the gate because the test thread is itself blocked in waitIdle.
    std::thread opener([&] { gate.open(); });
    Vif1Worker::waitIdle();
    EXPECT_EQ(taken().size(), 12u);
    opener.join();
}

TEST_F(Vif1WorkerTest, AThrowingJobIsReportedAndTheNextRuns)
{
    Vif1Worker::start(m.get());
    testing::internal::CaptureStderr();
    Vif1Worker::submitCall([] { throw std::runtime_error("job went wrong"); });
    Vif1Worker::submitCall([&] { note(7); });
    // The capture may be read only once the worker has written its report.
    Vif1Worker::waitIdle();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[vif1] job went wrong\n"), std::string::npos);
    EXPECT_EQ(taken(), std::vector<int>{7});
    // Taking the value also clears it. Nothing runs between the two calls, so the second must
    // return zero.
    Vif1Worker::takeBusyNanoseconds();
    EXPECT_EQ(Vif1Worker::takeBusyNanoseconds(), 0u);
}

namespace {

// A GIF chain and a VIF1 chain (UNPACK, MPG, MSCAL, MSKPATH3 around a held
// PATH3 packet, DIRECT), started by CHCR stores; what reaches the hook, the
// device and VU memory.
struct PathRun {
    std::vector<RecordedPacket> hooked;
    // The batch consumer is not told the path, so these entries carry path 0.
    std::vector<RecordedPacket> device;
    Bytes vu1Data;
    Bytes vu1Code;
    std::vector<uint32_t> interrupts;
    std::vector<uint32_t> starts;
};

}  // namespace

// Each call builds its own memory, so the two runs start from the same state and share nothing but
// the global hook.
static PathRun runBothChains(bool withWorker)
{
    PathRun out;
    auto m = std::make_unique<PS2Memory>();
    EXPECT_TRUE(m->initialize());
    GifPacketBatch batch;
    batch.setConsumer([&](const uint8_t* d, uint32_t n) { out.device.push_back({0, Bytes(d, d + n)}); });
    m->gifPacketBatch = &batch;
    setGifPacketHook([&](uint32_t path, const uint8_t* d, uint32_t n) { out.hooked.push_back({path, Bytes(d, d + n)}); });
    m->vu1StartHook = [&](uint32_t pc, uint32_t, uint32_t) {
        out.starts.push_back(pc);
        return 0u;
    };
    if (withWorker)
        Vif1Worker::start(m.get());

    Bytes vif;
    put32(vif, vifCode(0x01, 0, 0x0101));
    put32(vif, vifCode(0x6C, 1, 0x10));  // UNPACK V4-32
    for (uint32_t i = 0; i < 4; ++i)
        put32(vif, 0x500 + i);
    put32(vif, vifCode(0x4A, 2, 0));  // MPG 16 bytes
    put64(vif, 0x1111111111111111ull);
    put64(vif, 0x2222222222222222ull);
    put32(vif, vifCode(0x06, 0, 0x8000));  // MSKPATH3 on
    // The start address counts 8-byte instructions, so IMM 2 becomes pc 16.
    put32(vif, vifCode(0x14, 0, 2));       // MSCAL
    put32(vif, 0);
    put32(vif, vifCode(0x50, 0, 2));  // DIRECT
    append(vif, gifPacket(1, 0, 0x22));
    put32(vif, 0);
    put32(vif, 0);
    put32(vif, 0);
    put32(vif, vifCode(0x06, 0, 0));  // MSKPATH3 off
    // The DMA tag counts quadwords, so the stream is filled up with zero words, which are NOPs.
    while (vif.size() % 16)
        put32(vif, 0);
    std::memcpy(m->rdram + 0x20000, vif.data(), vif.size());
    const uint64_t vifTags[2] = {dmaTag(uint32_t(vif.size() / 16), 3 /* ref */, 0x20000), 0};
    const uint64_t vifEnd[2] = {dmaTag(0, 7), 0};
    std::memcpy(m->rdram + 0x10000, vifTags, 16);
    std::memcpy(m->rdram + 0x10010, vifEnd, 16);

    // The GIF chain lives in the scratchpad.
    const Bytes g1 = gifPacket(1, 2, 0x31);
    // A cnt tag is followed by its own data, two quadwords from 0x110, so the next tag is read at
    // 0x130.
    const uint64_t gifTagQ[2] = {dmaTag(2, 1 /* cnt */), 0};
    std::memcpy(m->scratchpad + 0x100, gifTagQ, 16);
    std::memcpy(m->scratchpad + 0x110, g1.data(), 32);
    const uint64_t gifEnd[2] = {dmaTag(0, 7), 0};
    std::memcpy(m->scratchpad + 0x130, gifEnd, 16);

    // VIF1 first (its MSKPATH3 pair leaves PATH3 open again), then the GIF
    // chain from the scratchpad.
    m->write32(dma::kVif1 + dma::kTadr, 0x10000);
    m->write32(dma::kVif1, 0x104);
    // Bit 31 of the tag address selects the scratchpad, here offset 0x100.
    m->write32(dma::kGif + dma::kTadr, 0x80000100);
    m->write32(dma::kGif, 0x104);
    // The results below are read on this thread, so the worker must have finished. Without a
    // worker this returns at once.
    Vif1Worker::waitIdle();
    if (withWorker)
        Vif1Worker::stop();
    setGifPacketHook(nullptr);
    out.vu1Data.assign(m->vu1Data, m->vu1Data + kVu1MemorySize);
    out.vu1Code.assign(m->vu1Code, m->vu1Code + 64);
    out.interrupts = m->takePendingDmaInterrupts();
    return out;
}

TEST_F(Vif1WorkerTest, TheWorkerGivesTheSameResultsInTheSameOrder)
{
    const PathRun inPlace = runBothChains(false);
    const PathRun onWorker = runBothChains(true);
    // The run without the worker is first held to fixed values, so two runs that are wrong in the
    // same way do not pass.
    ASSERT_EQ(inPlace.hooked.size(), 2u);
    EXPECT_EQ(inPlace.hooked[0].path, 2u);
    EXPECT_EQ(inPlace.hooked[1].path, 3u);
    EXPECT_EQ(inPlace.starts, std::vector<uint32_t>{16});
    EXPECT_EQ(inPlace.interrupts, (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(onWorker.hooked, inPlace.hooked);
    EXPECT_EQ(onWorker.device, inPlace.device);
    EXPECT_TRUE(onWorker.vu1Data == inPlace.vu1Data);
    EXPECT_TRUE(onWorker.vu1Code == inPlace.vu1Code);
    EXPECT_EQ(onWorker.interrupts, inPlace.interrupts);
    EXPECT_EQ(onWorker.starts, inPlace.starts);
}

TEST_F(Vif1WorkerTest, AnMfifoDrainHandsTheWorkerOnePieceAtATime)
{
    // ref, ref, next back: a VIF1 drain of NOPs gathers about 43 MiB, handed
    // over in pieces. While the worker is held, the drain may queue its first
    // piece but must then wait instead of queueing the rest.
    constexpr uint32_t kRing = 0x200000, kData = 0x800000, kQwc = 0x40;
    storeTag(kRing, dmaTag(kQwc, dma::kRef, kData));
    storeTag(kRing + 16, dmaTag(kQwc, dma::kRef, kData + 0x10000));
    // One round of the three tags yields 2 * 0x40 * 16 = 2,048 bytes and leads back to the first
    // tag. The write position set below is kRing + 48, which the walk never reaches, so the ring
    // does not run empty.
    storeTag(kRing + 32, dmaTag(0, dma::kNext, kRing));
    m->writeIORegister(dma::kDCtrl, dma::kDCtrlDmae | 2u << dma::kDCtrlMfdShift);
    m->writeIORegister(dma::kDRbor, kRing);
    m->writeIORegister(dma::kDRbsr, 0x1FFFF0);
    m->writeIORegister(dma::kFromSpr + dma::kMadr, kRing + 48);
    m->writeIORegister(dma::kVif1 + dma::kTadr, kRing);

    Vif1Worker::start(m.get());
    Gate gate;
    Vif1Worker::submitCall([&] { gate.wait(); });
    std::atomic<bool> drained{false};
    // The register store does not return while the drain waits for the worker, so it needs a
    // thread of its own.
    std::thread game([&] {
        m->writeIORegister(dma::kVif1, 1u << dma::kChcrModShift | dma::kChcrStr);
        drained = true;
    });
    // A slow machine can only make the next check pass, not fail, since the gate is still closed.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // EXPECT and not ASSERT: an early return would destroy a thread that was not joined, which
    // ends the process, and leave the gate closed.
    EXPECT_FALSE(drained.load()) << "the drain queued every piece behind a held worker";
    gate.open();
    game.join();
    EXPECT_TRUE(drained.load());
    Vif1Worker::waitIdle();
    EXPECT_EQ(m->ioRegisters[dma::kVif1 + dma::kTadr], kRing + 16);
}
