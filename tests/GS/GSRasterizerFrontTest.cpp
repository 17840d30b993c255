// The rasterizer fronts and the worker loop: the front Create picks, bands and
// their owners, the "SyncPoint" wait, full queues, stopping and teardown, and
// the threaded list drawing GS memory exactly as the single rasterizer does.
#include "Config.h"
#include "EmuLog.h"
#include "GSActiveConfig.h"
#include "GSPerfCounters.h"
#include "GSRasterizerTestSupport.h"
#include "GSScanlineTestSupport.h"
#include "Renderers/SW/GSRasterizer.h"
#include "SanitizerSkip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <dirent.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>
#include <fstream>
#include <random>
#include <string>
#include <system_error>
#include <thread>

using namespace gstest;
using isa_native::GSRasterizer;
using isa_native::GSRasterizerData;
using isa_native::GSRasterizerDataPtr;
using isa_native::GSRasterizerList;
using isa_native::RasterizerWorker;

namespace {

// The names come from Linux's /proc, one entry for each thread alive while the directory is read.
// A thread that ends before its file is opened still adds an empty name, and the result is empty
// when the directory cannot be opened.
std::vector<std::string> ThreadNames()
{
    std::vector<std::string> names;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* e = readdir(dir)) {
            // Drops "." and ".."; the remaining entries are thread ids.
            if (e->d_name[0] == '.')
                continue;
            std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
            std::string name;
            std::getline(comm, name);
            names.push_back(name);
        }
        closedir(dir);
    }
    return names;
}

size_t CountNamed(const std::string& prefix)
{
    size_t n = 0;
    // rfind with position 0 can match only at the start, so this is a prefix test whose result
    // adds 0 or 1. "GS-SW-" therefore matches every name that starts so, and "GS-SW-0" is
    // narrower.
    for (const auto& name : ThreadNames())
        n += name.rfind(prefix, 0) == 0;
    return n;
}

// Baseline key that writes the frame and leaves the rest as Initial set it for the primitive.
// Tests that need shading, depth or anti-aliasing switch those fields on afterwards.
GSScanlineKey FlatKey(uint32_t prim)
{
    GSScanlineKey k = GSScanlineKey::Initial(prim);
    k.fpsm = 0;
    k.fwrite = 1;
    return k;
}

GSVertexSW At(float x, float y, float r = 0, float g = 0)
{
    GSVertexSW v = Vertex();
    v.p.f[0] = x, v.p.f[1] = y;
    // Colour channels are scaled by 128: the alpha here is 128, and a red of 32640 passed by a
    // test is 255. The third channel keeps what Vertex() gave it.
    v.c.f[0] = r, v.c.f[1] = g, v.c.f[3] = 128 * 128;
    return v;
}

// The box is left, top, right, bottom. Taking it as a reference to an array of four lets callers
// pass a braced list and makes a longer one a compile error.
GSRasterizerDataPtr MakeDraw(GSRingHeap& heap, const ScanlineRig& rig, GSScanlineKey key, uint32_t prim,
                             std::vector<GSVertexSW>& vertices, const int32_t (&box)[4])
{
    return rastertest::MakeRecord(heap, rig.p, key, prim, vertices, box);
}

class RasterizerFront : public testing::Test {
protected:
    // ActiveGSConfig is global, so a band setting changed by one test would otherwise reach the
    // tests that run after it.
    void SetUp() override { saved = ActiveGSConfig; }
    void TearDown() override { ActiveGSConfig = saved; }
    GSConfig saved;
};

TEST_F(RasterizerFront, CreatePicksTheFrontFromTheThreadCount)
{
    // The temporary front lives to the end of the full expression, so the pointer from get() is
    // still valid inside dynamic_cast.
    EXPECT_NE(dynamic_cast<isa_native::GSSingleRasterizer*>(GSRasterizerList::Create(0).get()), nullptr);
    EXPECT_NE(dynamic_cast<isa_native::GSSingleRasterizer*>(GSRasterizerList::Create(-3).get()), nullptr);
    auto one = GSRasterizerList::Create(1);
    auto* list = dynamic_cast<GSRasterizerList*>(one.get());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->m_workers.size(), 1u);
    // The worker's name can show up a little after Create returns, so the test polls for up to 200
    // x 5 ms, one second, instead of looking once.
    for (int i = 0; i < 200 && CountNamed("GS-SW-0") == 0; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(CountNamed("GS-SW-0"), 1u);
    EXPECT_TRUE(list->AreWorkersIdle());
}

TEST_F(RasterizerFront, BandSettingsGiveTheBandHeight)
{
    // Settings 1, 4 and 8 give a height of 1 << setting, while 0 and 9 fall back to 16 rows. The
    // entry counts equal 2048 / height + 16: 128 + 16 = 144 for 16 rows, 1024 + 16 = 1040 for 2
    // and 8 + 16 = 24 for 256.
    const struct {
        uint16_t setting;
        int height, entries;
    } cases[] = {{0, 16, 144}, {9, 16, 144}, {1, 2, 1040}, {4, 16, 144}, {8, 256, 24}};
    for (const auto& c : cases) {
        ActiveGSConfig.SoftwareBandShift = c.setting;
        GSRasterizer r(nullptr, 0, 1);
        EXPECT_EQ(r.BandHeight(), c.height) << c.setting;
        EXPECT_EQ(r.BandCount(), c.entries) << c.setting;
    }
}

// With 16-row bands dealt out in turn, worker w owns each band whose number modulo 4 is w. Rows 20
// to 39 touch bands 1 and 2, hence workers 1 and 2. The full 448 rows hold 28 bands, seven for
// each worker, yet each queue gets the draw once.
TEST_F(RasterizerFront, DrawsAreQueuedOnceToEachWorkerOwningTheirBands)
{
    // The rig and the heap are declared before the front, so they are destroyed after it, when its
    // workers are gone.
    ScanlineRig rig(FlatKey(3));
    GSRingHeap heap;
    auto front = GSRasterizerList::Create(4);
    auto& list = static_cast<GSRasterizerList&>(*front);
    std::vector<GSVertexSW> sprite = {At(0, 0), At(16, 448)};
    const struct {
        int32_t box[4];
        int scissorTop;
        uint32_t queued[4];
    } cases[] = {
        {{0, 20, 16, 40}, 0, {0, 1, 1, 0}},
        {{0, 0, 640, 448}, 0, {1, 1, 1, 1}},
        {{0, 0, 16, 10}, 32, {0, 0, 0, 0}},  // above the scissor, which starts a band
        {{0, 0, 16, 10}, 40, {0, 0, 1, 0}},  // clamped to row 40, inside band 2
    };
    for (const auto& c : cases) {
        uint32_t before[4];
        // The write index moves only when a draw is pushed, so the difference below counts queued
        // draws even if the worker has already finished them.
        for (int w = 0; w < 4; w++)
            before[w] = list.m_workers[w]->queue.writeIndex.load();
        auto d = MakeDraw(heap, rig, FlatKey(3), 3, sprite, c.box);
        // Changed before SubmitDraw, because the choice of workers depends on the scissor as well
        // as on the box.
        d->scissor[1] = c.scissorTop;
        list.SubmitDraw(d);
        for (int w = 0; w < 4; w++)
            EXPECT_EQ(list.m_workers[w]->queue.writeIndex.load() - before[w], c.queued[w]) << c.box[1] << " " << w;
    }
    list.WaitForWorkers();
    EXPECT_TRUE(list.AreWorkersIdle());
}

// Filled by a log callback that captures nothing and so can only reach objects with static
// storage. The test clears it before use.
std::vector<std::string> g_logLines;

TEST_F(RasterizerFront, PinningWithTooFewProcessorsWarnsAndRunsUnpinned)
{
    // The fixture restores ActiveGSConfig only, so this test has to put the options back itself.
    const uint32_t options = EmuConfig.Options;
    EmuConfig.Options |= 1u << 10;
    g_logLines.clear();
    EmuLog::setHostCallback(2, [](int, int, std::string_view text) { g_logLines.emplace_back(text); });
    {
        auto front = GSRasterizerList::Create(2);
        EXPECT_EQ(static_cast<GSRasterizerList&>(*front).m_workers.size(), 2u);
    }
    // Callback and options are restored before the first ASSERT, which returns from the test on
    // failure and would otherwise leave both changed for later tests. The front is already
    // destroyed here, so its teardown ran with the callback in place.
    EmuLog::setHostCallback(0, nullptr);
    EmuConfig.Options = options;
    ASSERT_FALSE(g_logLines.empty());
    EXPECT_NE(g_logLines[0].find("Not pinning SW threads, we need 2 processors, but only have 0"), std::string::npos);
}

TEST_F(RasterizerFront, WaitingOnEmptyQueuesCountsNoSyncPoint)
{
    ScanlineRig rig(FlatKey(3));
    GSRingHeap heap;
    // Declared before the front, which keeps a pointer to it, so that the counters outlive the
    // workers.
    GSPerfCounters perf;
    auto front = GSRasterizerList::Create(2);
    auto& list = static_cast<GSRasterizerList&>(*front);
    list.SetPerfCounters(&perf);
    list.WaitForWorkers();
    EXPECT_EQ(perf.Get(GSPerfCounters::SyncPoint), 0.0);
    std::vector<GSVertexSW> sprite = {At(0, 0, 32640), At(64, 64, 32640)};
    // Rows 0 to 63 are four bands, two for each worker, so each draws 32 rows and the total of 64
    // * 64 below has to be summed over both.
    list.SubmitDraw(MakeDraw(heap, rig, FlatKey(3), 3, sprite, {0, 0, 64, 64}));
    list.WaitForWorkers();
    EXPECT_LE(perf.Get(GSPerfCounters::SyncPoint), 1.0);  // 0 when the worker was already done
    // Passing true also resets the count, which is why the next call returns 0. Swapping the two
    // lines would break the test.
    EXPECT_EQ(list.CountDrawnPixels(true), 64 * 64);
    EXPECT_EQ(list.CountDrawnPixels(false), 0);
    EXPECT_EQ(rig.Frame(63, 63) & 0xFF, 0xFFu);
}

// Counts destructions in a counter owned by the test. The destructor overrides a virtual one, so a
// release through a base pointer is counted too, and the counter is atomic because the last
// reference may be dropped on a worker thread.
struct TrackedData : GSRasterizerData {
    explicit TrackedData(std::atomic<int>* d) : destroyed(d) {}
    ~TrackedData() override { destroyed->fetch_add(1); }
    std::atomic<int>* destroyed;
};

// Worker a is given three records, and the first of them also goes to b. Stopping a must release
// its three references, which destroys two records. The first dies only when b's queue lets go of
// it as well.
TEST(RasterizerWorkerLoop, StoppingDropsQueuedDrawsUndrawnAndKeepsSharedRecords)
{
    GSRingHeap heap;
    std::atomic<int> destroyed{0}, drawn{0};
    RasterizerWorker a, b;
    auto onDraw = [&](GSRasterizerData&) { drawn.fetch_add(1); };
    GSRasterizerList::StartWorker(a, nullptr, onDraw, nullptr);
    GSRasterizerList::StartWorker(b, nullptr, onDraw, nullptr);
    // The stop request is already up when the draws arrive: it wins over them.
    a.exitFlag.store(true);
    b.exitFlag.store(true);
    GSRingHeap::SharedPtr<GSRasterizerData> shared;
    for (int i = 0; i < 3; i++) {
        auto d = heap.MakeShared<TrackedData>(&destroyed);
        GSRasterizerList::PushDraw(a, d.get());
        // Moving d out keeps the first record alive past this iteration. The other two are left
        // with a's queue as their only owner once d goes out of scope.
        if (i == 0)
            shared = GSRingHeap::SharedPtr<GSRasterizerData>(std::move(d));
    }
    // The queue takes a reference of its own, so resetting shared on the next line does not
    // destroy the record.
    GSRasterizerList::PushDraw(b, shared.get());
    shared.reset();
    GSRasterizerList::StopWorker(a);
    EXPECT_EQ(drawn.load(), 0);
    EXPECT_EQ(destroyed.load(), 2);  // the third lives on in b's queue
    GSRasterizerList::StopWorker(b);
    EXPECT_EQ(destroyed.load(), 3);
    EXPECT_EQ(drawn.load(), 0);
    // No record holds the ring any more, so its use count is back to 1.
    EXPECT_EQ(heap.CurrentRing()->useCount.load(), 1u);
}

TEST(RasterizerWorkerLoop, AFullQueueMakesTheProducerWait)
{
    GSRingHeap heap;
    std::atomic<bool> release{false};
    std::atomic<int> drawn{0};
    RasterizerWorker w;
    GSRasterizerList::StartWorker(
        w, nullptr,
        [&](GSRasterizerData&) {
            // Holds the worker inside its first draw until the test opens the gate. Without it the
            // worker could drain the queue as fast as it is filled, and the queue might never be
            // full.
            while (!release.load())
                std::this_thread::yield();
            drawn.fetch_add(1);
        },
        [] { return 7; });
    // One record is pushed every time, so each occupied slot is one more reference to it. The use
    // count of 1 at the end shows that all of them were given back.
    auto d = heap.MakeShared<GSRasterizerData>();
    std::atomic<bool> done{false};
    // The last push blocks until release is set. Pushing from the test's own thread would hang,
    // since that thread is the one that sets it.
    std::thread producer([&] {
        for (uint32_t i = 0; i < RasterizerWorker::kQueueSize; i++)
            GSRasterizerList::PushDraw(w, d.get());
        done.store(true);
    });
    // The first draw is held inside onDraw with its slot still taken: the
    // queue fills at 65,535 and the 65,536th push waits.
    for (int i = 0; i < 400 && w.queue.writeIndex.load() != RasterizerWorker::kQueueMask; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Gives a push that wrongly went through time to show up in done or in the write index.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(done.load());
    EXPECT_EQ(w.queue.writeIndex.load(), RasterizerWorker::kQueueMask);
    release.store(true);
    producer.join();
    EXPECT_TRUE(done.load());
    // Stopping a worker drops what is still queued, so the test waits for the queue to empty
    // first. A slot is freed only after onDraw returns, so an empty queue also means that drawn
    // has its final value.
    while (!w.Empty())
        std::this_thread::yield();
    EXPECT_EQ(drawn.load(), static_cast<int>(RasterizerWorker::kQueueSize));
    GSRasterizerList::StopWorker(w);
    EXPECT_EQ(d.UseCount(), 1u);
}

// The loop runs on the test's own thread. The flag and the notify must both come first, or the
// loop would sleep on an empty queue with nobody to wake it. Without an onExit function the result
// is 0.
TEST(RasterizerWorkerLoop, TheLoopReturnsItsExitResult)
{
    RasterizerWorker w;
    w.onExit = [] { return 42; };
    w.exitFlag.store(true);
    w.sem.notify();
    EXPECT_EQ(GSRasterizerList::WorkerLoop(w), 42);
    RasterizerWorker bare;
    bare.exitFlag.store(true);
    bare.sem.notify();
    EXPECT_EQ(GSRasterizerList::WorkerLoop(bare), 0);
}

TEST(RasterizerWorkerLoop, TearingDownFourWorkersLeavesNoThread)
{
    GSRasterizerList::Create(1).reset();  // host services may start threads of their own on first use
    // Taken after the warm-up, so the total at the end can be compared exactly. That also catches
    // a leftover thread with some other name, which the prefix count would miss.
    const size_t before = ThreadNames().size();
    {
        auto front = GSRasterizerList::Create(4);
        for (int i = 0; i < 200 && CountNamed("GS-SW-") < 4; i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(CountNamed("GS-SW-"), 4u);
    }
    // Joined threads leave /proc a moment after the join returns.
    for (int i = 0; i < 200 && ThreadNames().size() != before; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(CountNamed("GS-SW-"), 0u);
    EXPECT_EQ(ThreadNames().size(), before);
}

// Create in an address space cut to about two workers beyond what the
// process uses: exits 0 when Create threw and no worker thread is left.
[[noreturn]] void CreateWorkersWithoutRoom()
{
    // New threads get the default stack size, so the room is computed from it. The 8 MiB set below
    // is used only if the query fails.
    pthread_attr_t attr;
    size_t stack = 8 << 20;
    if (pthread_getattr_default_np(&attr) == 0) {
        pthread_attr_getstacksize(&attr, &stack);
        pthread_attr_destroy(&attr);
    }
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0;
    // The first field of statm is the total virtual size in pages, which is the quantity RLIMIT_AS
    // restricts.
    statm >> pages;
    // With 8 MiB stacks this allows 2 * (8 + 1) + 4 = 22 MiB beyond present use, far too little
    // for 64 workers.
    const rlim_t limit = pages * static_cast<size_t>(sysconf(_SC_PAGESIZE)) + 2 * (stack + (1 << 20)) + (4 << 20);
    // The hard limit is lowered too, and an unprivileged process cannot raise it again, so this
    // must run in a child process.
    const rlimit cut{limit, limit};
    setrlimit(RLIMIT_AS, &cut);
    bool thrown = false;
    try {
        auto front = GSRasterizerList::Create(64);
    } catch (const std::system_error&) {
        thrown = true;
    }
    for (int i = 0; i < 200 && CountNamed("GS-SW-") != 0; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // _Exit skips destructors and exit handlers, which might need memory that is no longer
    // available. The process must also be down to its one calling thread.
    std::_Exit(thrown && CountNamed("GS-SW-") == 0 && ThreadNames().size() == 1 ? 0 : 1);
}

// A worker that cannot start (no address space left for its stack): the
// list stops and joins the workers it had started and Create throws the
// error, which the software renderer reports.
TEST(RasterizerWorkerLoop, AFailedWorkerStartStopsAndJoinsTheStartedOnes)
{
    if (kBuiltWithSanitizer || kBuiltWithThreadSanitizer)
        GTEST_SKIP() << "a sanitizer's shadow memory needs more address space than the limit leaves";
    // Start-up work of the host services happens here in the parent, without the limit, so the
    // child need not do it in the reduced address space.
    GSRasterizerList::Create(1).reset();
    // The fast style forks straight from this test. A fork copies only the calling thread, so the
    // child starts with exactly one and can demand one at the end.
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(CreateWorkersWithoutRoom(), ::testing::ExitedWithCode(0), "");
}

// ---- Differential: the threaded list against the single rasterizer ----

struct RandomDraw {
    GSScanlineKey key;
    uint32_t prim;
    uint8_t scanmsk;
    std::vector<GSVertexSW> vertices;
    int32_t box[4];
};

// The seed fixes the whole list, including which rng calls are made, so adding, removing or
// reordering a call changes all later draws.
std::vector<RandomDraw> RandomDraws(uint32_t seed, int count)
{
    std::mt19937 rng(seed);
    // Gives multiples of 1/16 from 0 up to limit - 1/16. With the 10 subtracted below, x runs from
    // -10 to 649.9375 and y from -10 to 459.9375, so some primitives cross the edges of a 640 x
    // 448 area.
    auto coord = [&](int limit) { return static_cast<float>(rng() % (limit * 16)) / 16.0f; };
    std::vector<RandomDraw> draws;
    for (int i = 0; i < count; i++) {
        RandomDraw d;
        d.prim = rng() % 4;
        d.key = FlatKey(d.prim);
        // The && skips the rng call for sprites, and the next line makes one only for lines and
        // triangles. The sequence therefore depends on the primitive.
        d.key.iip = d.prim != 3 && (rng() & 1);
        d.key.aa1 = (d.prim == 1 || d.prim == 2) && (rng() % 3 == 0);
        if (rng() & 1) {  // depth tested and written
            d.key.zpsm = 0;
            d.key.ztst = 2;
            d.key.ztest = 1;
            d.key.zwrite = 1;
        }
        d.scanmsk = rng() % 4 == 0 ? static_cast<uint8_t>(2 + (rng() & 1)) : 0;
        // Counts are whole primitives: 1 to 40 points, 3 to 12 triangle vertices, and 2 to 8
        // vertices for lines and sprites.
        const int n = d.prim == 0 ? 1 + static_cast<int>(rng() % 40) : d.prim == 2 ? 3 * (1 + static_cast<int>(rng() % 4))
                                                                              : 2 * (1 + static_cast<int>(rng() % 4));
        for (int k = 0; k < n; k++) {
            // From the last field to the first, as the seeds were first drawn.
            const float g = static_cast<float>(rng() % 32768), r = static_cast<float>(rng() % 32768);
            const float y = coord(470) - 10;
            GSVertexSW v = At(coord(660) - 10, y, r, g);
            // The upper double of p overlays its lanes 2 and 3, so x and y stay as At set them.
            // The depth is at most 16777214.
            v.p.d[1] = static_cast<double>(rng() % 0xFFFFFF);
            v.t.u[3] = rng();
            d.vertices.push_back(v);
        }
        // The box bounds the vertices, as the renderer's does: points inside
        // the scissor are drawn without clipping.
        float lo[2] = {1e9f, 1e9f}, hi[2] = {-1e9f, -1e9f};
        for (const GSVertexSW& v : d.vertices)
            for (int a = 0; a < 2; a++)
                lo[a] = std::min(lo[a], v.p.f[a]), hi[a] = std::max(hi[a], v.p.f[a]);
        // Right and bottom are exclusive, hence the extra 1: a point at x = 9.6 lands on column
        // 10, and ceil(9.6) + 1 = 11 still includes it.
        const int32_t box[4] = {static_cast<int32_t>(std::floor(lo[0])), static_cast<int32_t>(std::floor(lo[1])),
                                static_cast<int32_t>(std::ceil(hi[0])) + 1, static_cast<int32_t>(std::ceil(hi[1])) + 1};
        std::memcpy(d.box, box, sizeof(box));
        draws.push_back(std::move(d));
    }
    return draws;
}

std::vector<uint8_t> DrawAll(ScanlineRig& rig, const std::vector<uint8_t>& start, int threads,
                             std::vector<RandomDraw>& draws)
{
    // Each run starts from the same memory, so the results differ only if the drawing does.
    std::memcpy(rig.mem.memoryBase, start.data(), kGSMemorySize);
    GSRingHeap heap;
    {
        auto front = GSRasterizerList::Create(threads);
        for (auto& d : draws) {
            auto record = MakeDraw(heap, rig, d.key, d.prim, d.vertices, d.box);
            // Must be set before SubmitDraw, since a worker may pick up the record at once.
            record->scanmsk = d.scanmsk;
            front->SubmitDraw(record);
        }
        // Destroying the list drops draws that are still queued, so without this wait the last
        // ones could be missing from the result.
        front->WaitForWorkers();
    }
    return {rig.mem.memoryBase, rig.mem.memoryBase + kGSMemorySize};
}

TEST(RasterizerDifferential, WorkersLeaveGSMemoryAsTheSingleRasterizerDoes)
{
    ScanlineRig rig(FlatKey(2));
    std::vector<uint8_t> start(kGSMemorySize);
    std::mt19937 rng(207);
    // Random bytes give the depth tests varied values to compare with, and a stray write shows up
    // where a zero fill might hide it.
    for (auto& b : start)
        b = static_cast<uint8_t>(rng());
    for (uint32_t seed = 1; seed <= 3; seed++) {
        auto draws = RandomDraws(seed, 60);
        const auto single = DrawAll(rig, start, 0, draws);
        // Guards against a vacuous pass: if the draws changed nothing, the comparisons below would
        // succeed without testing anything.
        EXPECT_NE(0, std::memcmp(single.data(), start.data(), kGSMemorySize));
        // One worker exercises the queue alone; the larger counts add the split into bands.
        for (int threads : {1, 2, 4, 8}) {
            const auto threaded = DrawAll(rig, start, threads, draws);
            EXPECT_EQ(0, std::memcmp(single.data(), threaded.data(), kGSMemorySize))
                << "seed " << seed << ", " << threads << " workers";
        }
    }
}

} // namespace

namespace {

std::vector<std::string> g_warnings;

// With the code area full even after a reset, the draw is dropped with one
// line, and a record without routines draws nothing.
TEST(RasterizerLookup, ASecondFailedLookupDropsTheDraw)
{
    // An empty routine from the generator makes the lookup fail however much room there is, before
    // and after the reset.
    auto none = [](uint64_t, uint8_t*, size_t) { return GSGeneratedRoutine{}; };
    isa_native::GSDrawScanline drawer(none, none);
    GSRasterizerData data;
    data.primClass = 2;
    int waits = 0;
    g_warnings.clear();
    EmuLog::setHostCallback(3, [](int, int, std::string_view text) { g_warnings.emplace_back(text); });
    // The first failure logs the overflow, calls the wait function once and tries again. The
    // second logs the dropped draw and returns false, which accounts for the two lines and the
    // single wait expected below.
    const bool found = isa_native::LookupOrResetDrawFunctions(drawer, data, [&] { waits++; });
    EmuLog::setHostCallback(0, nullptr);
    EXPECT_FALSE(found);
    EXPECT_EQ(waits, 1);
    ASSERT_EQ(g_warnings.size(), 2u);
    EXPECT_NE(g_warnings[0].find("JIT cache overflow"), std::string::npos);
    EXPECT_NE(g_warnings[1].find("dropped"), std::string::npos);
    EXPECT_EQ(data.drawScanline, nullptr);
    GSVertexSW v[3] = {At(0, 0), At(9, 0), At(0, 9)};
    // The record only points at the array here, so v has to stay alive until Draw returns.
    data.vertices = v;
    data.vertexCount = 3;
    GSRasterizer r(&drawer, 0, 1);
    r.Draw(data);
    EXPECT_EQ(r.m_pixels, 0u);
}

} // namespace
