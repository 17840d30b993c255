// The rasterizer fronts: the single rasterizer on the calling thread and the
// list of "GS-SW-%d" workers, each with its queue of shared draw records.
#include "GSRasterizer.h"

#include "Config.h"
#include "EmuHost.h"
#include "EmuLog.h"
#include "GSActiveConfig.h"
#include "GSLog.h"
#include "GSPerfCounters.h"
#include "HiResTimer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

namespace isa_native {

// Called on the submitting thread before a record is drawn or queued, so the routine pointers are
// already in the shared record when a worker opens it.
bool LookupOrResetDrawFunctions(GSDrawScanline& drawer, GSRasterizerData& data,
                                const std::function<void()>& beforeReset)
{
    if (LookupDrawFunctions(drawer, data))
        return true;
    // The reset discards code that a queued draw may still be running, so the list passes
    // WaitForWorkers here. The single rasterizer passes null because its draws finish before
    // SubmitDraw returns.
    if (beforeReset)
        beforeReset();
    drawer.ResetCodeCache();
    if (LookupDrawFunctions(drawer, data))
        return true;
    GSWarningPrintf("GS software rasterizer: no routines for key %016llx after a code reset, draw %d dropped.",
                    static_cast<unsigned long long>(data.scanlineParams.key.key), data.serial);
    data.setupPrim = nullptr;
    data.drawScanline = nullptr;
    data.drawEdge = nullptr;
    return false;
}

// ---- The single rasterizer ----

GSSingleRasterizer::GSSingleRasterizer() : m_rasterizer(&m_scanline, 0, 1) {}

GSSingleRasterizer::~GSSingleRasterizer() = default;

void GSSingleRasterizer::SubmitDraw(const GSRasterizerDataPtr& data)
{
    DrawNow(*data);
}

void GSSingleRasterizer::DrawNow(GSRasterizerData& data)
{
    if (!LookupOrResetDrawFunctions(m_scanline, data, nullptr))
        return;
    if (!m_scanline.countStats) {
        m_rasterizer.Draw(data);
        return;
    }
    // Only Draw is timed; the routine lookup above stays outside the ticks.
    const uint64_t start = HiResTimer::now();
    m_rasterizer.Draw(data);
    const uint64_t ticks = HiResTimer::now() - start;
    m_scanline.CountDraw(data.scanlineParams.key.key, data.frame, GSRasterizer::PrimCount(data),
                         m_rasterizer.m_drawPixels, ticks);
}

int GSSingleRasterizer::CountDrawnPixels(bool reset)
{
    const int pixels = static_cast<int>(m_rasterizer.m_pixels);
    if (reset)
        m_rasterizer.m_pixels = 0;
    return pixels;
}

void GSSingleRasterizer::PrintDrawStats()
{
    m_scanline.PrintScanlineStats();
}

// ---- The worker side ----

void GSRasterizerList::StartWorker(RasterizerWorker& worker, std::function<void()> onStart,
                                   std::function<void(GSRasterizerData&)> onDraw, std::function<int()> onExit)
{
    // Callbacks, indexes and slots are all set before the thread starts, because WorkerLoop reads
    // them without a lock.
    worker.onStart = std::move(onStart);
    worker.onDraw = std::move(onDraw);
    worker.onExit = std::move(onExit);
    worker.exitFlag.store(false);
    worker.queue.writeIndex.store(0);
    worker.queue.readIndex.store(0);
    worker.queue.slots = static_cast<GSRasterizerData**>(
        std::aligned_alloc(32, RasterizerWorker::kQueueSize * sizeof(GSRasterizerData*)));
    if (!worker.queue.slots)
        throw std::system_error(std::make_error_code(std::errc::not_enough_memory), "GS-SW queue");
    // The thread keeps a reference to the record, which must stay at its address until StopWorker
    // has joined.
    if (!worker.thread.start([&worker] { WorkerLoop(worker); }))
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again), "GS-SW thread");
}

// Sleeps on the semaphore, then draws until it catches up with the write index, so one wake can
// serve several pushes. The exit flag is tested once per wake: a batch already begun is drawn to
// its end.
int GSRasterizerList::WorkerLoop(RasterizerWorker& worker)
{
    if (worker.onStart)
        worker.onStart();
    auto& q = worker.queue;
    for (;;) {
        worker.sem.waitForWork();
        // A stop request wins over queued work: the queue is drained undrawn.
        if (worker.exitFlag.load(std::memory_order_acquire))
            break;
        uint32_t read = q.readIndex.load(std::memory_order_relaxed);
        // This acquire pairs with the release in PushDraw, so the slot is filled before its index
        // is seen here.
        while (read != q.writeIndex.load(std::memory_order_acquire)) {
            GSRasterizerData* data = q.slots[read];
            worker.onDraw(*data);
            // Dropped before the index moves, so a queue that tests empty holds no more references
            // to its records.
            GSRasterizerDataPtr::Release(data);
            // Only now is the draw done: the idle and full tests read this.
            read = (read + 1) & RasterizerWorker::kQueueMask;
            q.readIndex.store(read, std::memory_order_release);
        }
    }
    return worker.onExit ? worker.onExit() : 0;
}

// Works for one pushing thread only, as the write index is loaded and stored without an atomic
// exchange. One slot stays unused to tell full from empty: with write at 65535, next wraps to 0,
// and if read is also 0 the push waits, leaving 65535 draws queued at most.
void GSRasterizerList::PushDraw(RasterizerWorker& worker, GSRasterizerData* data)
{
    auto& q = worker.queue;
    const uint32_t write = q.writeIndex.load(std::memory_order_relaxed);
    const uint32_t next = (write + 1) & RasterizerWorker::kQueueMask;
    while (next == q.readIndex.load(std::memory_order_acquire))
        std::this_thread::yield();
    q.slots[write] = data;
    // Counted before the index is published: once the worker sees the slot, it may draw and
    // release the record at once.
    GSRasterizerDataPtr::AddRef(data);
    q.writeIndex.store(next, std::memory_order_release);
    // Notified after the store, so that the woken worker finds the new draw in the queue.
    worker.sem.notify();
}

void GSRasterizerList::StopWorker(RasterizerWorker& worker)
{
    worker.exitFlag.store(true, std::memory_order_release);
    worker.sem.notify();
    // The drain moves the read index, which belongs to the worker until its thread has ended. The
    // callbacks are cleared later still, since the loop calls onExit on its way out.
    worker.thread.join();
    // The semaphores close with the record (WorkSemaphore's destructor).
    DrainWorkerQueue(worker);
    worker.onExit = nullptr;
    worker.onDraw = nullptr;
    worker.onStart = nullptr;
}

// Gives back the references of draws never drawn, then frees the slots. The null slots make a
// second call harmless.
void GSRasterizerList::DrainWorkerQueue(RasterizerWorker& worker)
{
    auto& q = worker.queue;
    if (!q.slots)
        return;
    uint32_t read = q.readIndex.load(std::memory_order_acquire);
    const uint32_t write = q.writeIndex.load(std::memory_order_acquire);
    while (read != write) {
        GSRasterizerDataPtr::Release(q.slots[read]);
        read = (read + 1) & RasterizerWorker::kQueueMask;
        q.readIndex.store(read, std::memory_order_release);
    }
    std::free(q.slots);
    q.slots = nullptr;
}

// Runs as onStart on the worker itself, since it names and pins the current thread.
void GSRasterizerList::RunWorkerThread(int index, uint64_t mask)
{
    char name[16];
    std::snprintf(name, sizeof(name), "GS-SW-%d", index);
    SetCurrentThreadName(name);
    ThreadHandleHolder handle;
    ThreadHandle::forCurrentThread(&handle);
    // Zero means unpinned, and __builtin_ctzll is undefined for it. A mask of 0x20 is logged as
    // CPU 5.
    if (mask != 0) {
        EmuLog::writeFmt(3, 10, "Pinning GS thread {} to CPU {} (0x{:x})", index, __builtin_ctzll(mask), mask);
        ThreadHandle::setAffinity(&handle, mask);
    }
    EmuHost::closeThreadHandle(index, handle);
}

// ---- The list ----

std::unique_ptr<IRasterizer> GSRasterizerList::Create(int threads)
{
    if (threads < 1)
        return std::make_unique<GSSingleRasterizer>();
    // The constructor is private, so make_unique cannot reach it.
    return std::unique_ptr<IRasterizer>(new GSRasterizerList(threads));
}

GSRasterizerList::GSRasterizerList(int threads) : m_bandShift(static_cast<int>(ActiveGSConfig.softwareBandShift()))
{
    const int bands = (GSRasterizer::kMaxRows >> m_bandShift) + 16;
    // aligned_alloc wants a multiple of the alignment: with a shift of 4, 128 + 16 = 144 bands
    // round up to 192 bytes.
    m_bandOwner = static_cast<uint8_t*>(std::aligned_alloc(64, (static_cast<size_t>(bands) + 63) / 64 * 64));
    // Bands go round the workers in turn, so any run of `threads` neighbouring bands names each
    // worker once; SubmitDraw relies on this.
    for (int b = 0; b < bands; b++)
        m_bandOwner[b] = static_cast<uint8_t>(b % threads);

    const auto& processors = EmuHost::getProcessorList().processors;
    bool pin = EmuConfig.pinSoftwareThreads();
    if (pin && processors.size() < static_cast<size_t>(threads)) {
        EmuLog::writeFmt(2, 16, "Not pinning SW threads, we need {} processors, but only have {}", threads,
                         processors.size());
        pin = false;
    }
    // A constructor that throws never has its destructor run, so the handler has to call Shutdown
    // itself.
    try {
        m_inOrder = new GSRasterizer(&m_scanline, 0, 1);
        for (int i = 0; i < threads; i++) {
            const uint64_t mask = pin ? uint64_t{1} << (processors[static_cast<size_t>(i)] & 63) : 0;
            auto* rasterizer = new GSRasterizer(&m_scanline, i, threads);
            m_rasterizers.push_back(rasterizer);
            auto* worker = new RasterizerWorker;
            // Listed before it starts, so that a failed start is undone with the rest.
            m_workers.push_back(worker);
            // The index and mask are captured by value because the thread may read them after the
            // loop has moved on.
            StartWorker(
                *worker, [i, mask] { RunWorkerThread(i, mask); },
                [rasterizer](GSRasterizerData& data) { rasterizer->Draw(data); }, [] { return 0; });
        }
    } catch (...) {
        // The workers already running would outlive the list they draw for.
        Shutdown();
        throw;
    }
}

GSRasterizerList::~GSRasterizerList() { Shutdown(); }

// Workers are joined before the rasterizers are deleted, since each onDraw holds a raw pointer to
// one. Draws still queued are released undrawn.
void GSRasterizerList::Shutdown()
{
    std::free(m_bandOwner);
    m_bandOwner = nullptr;
    for (RasterizerWorker* worker : m_workers) {
        StopWorker(*worker);
        delete worker;
    }
    m_workers.clear();
    for (GSRasterizer* rasterizer : m_rasterizers)
        delete rasterizer;
    m_rasterizers.clear();
    delete m_inOrder;
    m_inOrder = nullptr;
}

void GSRasterizerList::SubmitDraw(const GSRasterizerDataPtr& ptr)
{
    GSRasterizerData& d = *ptr;
    // The clamped rows choose the bands only: the record keeps its own box,
    // by which Draw tells points needing the scissor test from those that don't.
    // The scissor ends at 2048, so the bands stay inside the owner table.
    const int scissorTop = std::clamp(d.scissor[1], 0, GSRasterizer::kMaxRows);
    // The lower bound is scissorTop, so an inverted scissor becomes an empty range and the clamps
    // below never get a low bound above the high one.
    const int scissorBottom = std::clamp(d.scissor[3], scissorTop, GSRasterizer::kMaxRows);
    const int top = std::clamp(d.bbox[1], scissorTop, scissorBottom);
    const int bottom = std::clamp(d.bbox[3], scissorTop, scissorBottom);
    if (!LookupOrResetDrawFunctions(m_scanline, d, [this] { WaitForWorkers(); }))
        return;
    if (d.rowsShareMemory) {
        // Drawn after every queued draw and before the next: as one thread would.
        WaitForWorkers();
        m_inOrder->Draw(d);
        return;
    }
    const int threads = static_cast<int>(m_workers.size());
    const int first = top >> m_bandShift;
    const int last = (bottom + (1 << m_bandShift) - 1) >> m_bandShift;
    // A worker needs the draw only once, as its rasterizer finds all its own rows. With a shift of
    // 4, 4 threads and rows 20 to 100, first is 1 and last is 7, but bands 1 to 4 already reach
    // workers 1, 2, 3 and 0.
    const int end = std::min(last, first + threads);
    for (int b = first; b < end; b++)
        PushDraw(*m_workers[m_bandOwner[b]], &d);
}

// The read index moves after a draw is finished, so equal indexes mean drawn, not merely taken.
// The answer holds until the next push.
bool GSRasterizerList::AreWorkersIdle()
{
    return std::all_of(m_workers.begin(), m_workers.end(), [](const RasterizerWorker* w) { return w->Empty(); });
}

void GSRasterizerList::WaitForWorkers()
{
    // Returning here keeps calls that had nothing to wait for out of the SyncPoint count.
    if (AreWorkersIdle())
        return;
    for (RasterizerWorker* worker : m_workers) {
        worker->sem.waitForEmpty();
        // The acquire of the index orders the worker's pixels before ours.
        while (!worker->Empty())
            std::this_thread::yield();
    }
    if (m_perf)
        m_perf->Add(GSPerfCounters::SyncPoint, 1);
}

int GSRasterizerList::CountDrawnPixels(bool reset)
{
    // Draws whose rows share memory are done by m_inOrder rather than the workers, so its pixels
    // belong in the total.
    int total = static_cast<int>(m_inOrder->m_pixels);
    if (reset)
        m_inOrder->m_pixels = 0;
    for (GSRasterizer* r : m_rasterizers) {
        total += static_cast<int>(r->m_pixels);
        if (reset)
            r->m_pixels = 0;
    }
    return total;
}

} // namespace isa_native
