// The software renderer's rasterizers: GSRasterizer cuts one draw record into
// calls of its scanline routines for the rows it owns; the fronts behind
// IRasterizer draw on the calling thread (GSSingleRasterizer) or spread draws
// over "GS-SW-%d" workers in bands of rows (GSRasterizerList).
#pragma once

#include "GSDrawScanline.h"
#include "GSRingHeap.h"
#include "Threading.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class GSPerfCounters;

namespace isa_native {

using GSRasterizerDataPtr = GSRingHeap::SharedPtr<GSRasterizerData>;

class IRasterizer {
public:
    virtual ~IRasterizer() = default;
    virtual void SubmitDraw(const GSRasterizerDataPtr& data) = 0;
    virtual void WaitForWorkers() = 0;
    virtual bool AreWorkersIdle() = 0;
    virtual int CountDrawnPixels(bool reset) = 0;
    virtual void PrintDrawStats() = 0;
};

// An edge function E(px, py) = a px + b py + c over integer pixel coordinates.
struct GSEdgeFunction {
    int64_t a, b, c;
    int64_t operator()(int64_t px, int64_t py) const { return a * px + b * py + c; }
};

class GSRasterizer {
public:
    static constexpr int kEdgeCapacity = 2048;
    // Scissors end at 2048: no row at or past it is ever drawn.
    static constexpr int kMaxRows = 2048;
    static constexpr int kPrimPoint = 0, kPrimLine = 1, kPrimTriangle = 2, kPrimSprite = 3;

    // threadId of threads; a single rasterizer is worker 0 of 1. Tests give
    // other edge-buffer sizes.
    GSRasterizer(GSDrawScanline* scanline, int threadId, int threads, int edgeCapacity = kEdgeCapacity);
    virtual ~GSRasterizer();
    GSRasterizer(const GSRasterizer&) = delete;
    GSRasterizer& operator=(const GSRasterizer&) = delete;

    void Draw(GSRasterizerData& data);
    // The primitives Draw walks for the record (0 for one it skips).
    static uint64_t PrimCount(const GSRasterizerData& data);

    bool IsOwnedRow(int y) const
    {
        return static_cast<uint32_t>(y) < static_cast<uint32_t>(kMaxRows) && m_myBands[y >> m_bandShift] != 0;
    }
    int BandHeight() const { return 1 << m_bandShift; }
    int BandCount() const { return (kMaxRows >> m_bandShift) + 16; }

    uint32_t m_pixels = 0;

    using LineWalker = void (GSRasterizer::*)(const GSVertexSW& va, const GSVertexSW& vb, const GSVertexSW& d);
    using EdgeWalker = void (GSRasterizer::*)(const GSVertexSW& va, const GSVertexSW& vb, const GSVertexSW& d,
                                              const GSEdgeFunction& e1, const GSEdgeFunction& e2);
    static const std::array<LineWalker, 16> RasterizeLineTable;
    static const std::array<EdgeWalker, 32> RasterizeEdgeTable;

    // The walkers, one instance per table index (GSRasterizerWalkers.cpp).
    template <int kIndex>
    void RasterizeLine(const GSVertexSW& va, const GSVertexSW& vb, const GSVertexSW& d);
    template <int kIndex>
    void RasterizeEdge(const GSVertexSW& va, const GSVertexSW& vb, const GSVertexSW& d, const GSEdgeFunction& e1,
                       const GSEdgeFunction& e2);

private:
    void DrawPoints(const GSVertexSW* vertices, int vertexCount, const uint16_t* indices, int indexCount);
    void DrawPointsClipped(const GSVertexSW* vertices, int vertexCount, const uint16_t* indices, int indexCount);
    template <bool kClip>
    void DrawPointsOf(const GSVertexSW* vertices, int vertexCount, const uint16_t* indices, int indexCount);
    void DrawLine(const GSVertexSW* vertices, const uint16_t* index);
    void DrawTriangle(const GSVertexSW* vertices, const uint16_t* index);
    void DrawTriangleEdges(const GSVertexSW* vertices, const uint16_t* index, const GSVertexSW* v[3],
                           const GSVertexSW d[3], bool o);
    void DrawSprite(const GSVertexSW* vertices, const uint16_t* index);
    void AppendSpan(int left, int right, int y, const GSVertexSW& origin, float ox, float oy, const GSVertexSW& dx,
                    const GSVertexSW& dy);
    int FindMyNextScanline(int y) const;
    int NextRow(int y) const;
    bool MaskPasses(int y) const { return !(m_scanmsk & 2) || ((y ^ m_scanmsk) & 1); }

    // The entries of one primitive pass: its set-up runs once, before the first
    // entry is drawn; a full buffer is drawn early and the pass goes on.
    void BeginPass(const GSVertexSW* vertices, const uint16_t* index, const GSVertexSW* dscan, bool edge);
    GSVertexSW& NewEntry();
    void FlushEntries();
    void EmitWalkerEntry(const GSVertexSW& at, int x, int y, int coverage);

    // The routines are reached only from these: see the note by their types.
    [[gnu::noinline]] void CallSetup(const GSVertexSW* vertices, const uint16_t* index, const GSVertexSW& dscan);
    [[gnu::noinline]] void DrawSpanEntry(const GSVertexSW& entry);
    [[gnu::noinline]] void DrawEdgeEntry(const GSVertexSW& entry);
    [[gnu::noinline]] void CallScanline(int pixels, int left, int top, const GSVertexSW& scan);
    [[gnu::noinline]] void CallFill(const int32_t (&rect)[4], const GSVertexSW& vertex);

public:
    GSDrawScanline* m_scanline;
    int m_threadId;
    int m_threads;
    int m_bandShift;
    uint8_t* m_myBands = nullptr;
    uint8_t m_scanmsk = 0;
    int32_t m_scissor[4] = {};
    float m_fscissorX[4] = {};
    float m_fscissorY[4] = {};
    struct {
        GSVertexSW* buff = nullptr;
        int count = 0;
        int capacity = kEdgeCapacity;
    } m_edge;
    uint32_t m_drawPixels = 0;
    GSScanlineLocalData m_local;
    GSSetupPrimRoutine m_setupPrim = nullptr;
    GSDrawScanlineRoutine m_drawScanline = nullptr;
    GSDrawEdgeRoutine m_drawEdge = nullptr;

private:
    const GSRasterizerData* m_data = nullptr;
    double m_zmax = 0;
    const GSVertexSW* m_passVertices = nullptr;
    const uint16_t* m_passIndex = nullptr;
    const GSVertexSW* m_passDscan = nullptr;
    bool m_passEdge = false;
    bool m_passSetupDone = false;
};

// Looks the routines up, resetting the code area once when it is full (after
// `beforeReset`); false when even the empty area gave none (the draw is dropped).
bool LookupOrResetDrawFunctions(GSDrawScanline& drawer, GSRasterizerData& data, const std::function<void()>& beforeReset);

class GSSingleRasterizer final : public IRasterizer {
public:
    GSSingleRasterizer();
    ~GSSingleRasterizer() override;

    void SubmitDraw(const GSRasterizerDataPtr& data) override;
    void DrawNow(GSRasterizerData& data);
    void WaitForWorkers() override {}
    bool AreWorkersIdle() override { return true; }
    int CountDrawnPixels(bool reset) override;
    void PrintDrawStats() override;

    GSDrawScanline m_scanline{GSDrawScanline::GeneratedSetupGenerator, GSDrawScanline::GeneratedDrawGenerator};
    GSRasterizer m_rasterizer;
};

// One worker thread: its callbacks, exit flag, draw queue and semaphore.
struct RasterizerWorker {
    static constexpr uint32_t kQueueSize = 65536;
    static constexpr uint32_t kQueueMask = kQueueSize - 1;

    Threading::Thread thread;
    std::function<void()> onStart;
    std::function<void(GSRasterizerData&)> onDraw;
    std::function<int()> onExit;
    // Shared between the GS thread and the worker, so atomic.
    std::atomic<bool> exitFlag{false};
    struct Queue {
        alignas(64) std::atomic<uint32_t> writeIndex{0};  // the GS thread's
        alignas(64) std::atomic<uint32_t> readIndex{0};   // the worker's
        alignas(64) GSRasterizerData** slots = nullptr;   // one counted reference each
    } queue;
    WorkSemaphore sem;

    bool Empty() const
    {
        return queue.writeIndex.load(std::memory_order_acquire) == queue.readIndex.load(std::memory_order_acquire);
    }
};

class GSRasterizerList final : public IRasterizer {
public:
    // threads < 1: a GSSingleRasterizer; otherwise a list of that many workers.
    static std::unique_ptr<IRasterizer> Create(int threads);
    ~GSRasterizerList() override;

    void SubmitDraw(const GSRasterizerDataPtr& data) override;
    void WaitForWorkers() override;
    bool AreWorkersIdle() override;
    int CountDrawnPixels(bool reset) override;
    // Silent: the workers do not count, the table is the single rasterizer's.
    void PrintDrawStats() override {}

    // Where WaitForWorkers counts its "SyncPoint"s; none when null.
    void SetPerfCounters(GSPerfCounters* counters) { m_perf = counters; }

    // The worker side, public for the software renderer's tests.
    static void StartWorker(RasterizerWorker& worker, std::function<void()> onStart,
                            std::function<void(GSRasterizerData&)> onDraw, std::function<int()> onExit);
    static int WorkerLoop(RasterizerWorker& worker);
    static void PushDraw(RasterizerWorker& worker, GSRasterizerData* data);
    static void StopWorker(RasterizerWorker& worker);
    static void DrainWorkerQueue(RasterizerWorker& worker);
    static void RunWorkerThread(int index, uint64_t mask);

    GSDrawScanline m_scanline{GSDrawScanline::GeneratedSetupGenerator, GSDrawScanline::GeneratedDrawGenerator};
    std::vector<GSRasterizer*> m_rasterizers;
    std::vector<RasterizerWorker*> m_workers;
    uint8_t* m_bandOwner = nullptr;
    int m_bandShift;

private:
    explicit GSRasterizerList(int threads);
    // Stops and joins every worker started, frees the rasterizers and tables.
    void Shutdown();
    GSPerfCounters* m_perf = nullptr;
    // Draws whose rows share memory, on the GS thread once the workers are idle.
    GSRasterizer* m_inOrder = nullptr;
};

} // namespace isa_native
