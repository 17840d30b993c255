// The GS state object: construction, destruction, reset, settings changes and
// the vertex and index buffers.
#include "GSState.h"

#include "Assertions.h"
#include "GSActiveConfig.h"
#include "GSLog.h"
#include "GSPsm.h"
#include "HostFile.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <new>

int64_t GSState::drawSerial = 0;
int64_t GSState::lastTransferSerial = 0;
int64_t GSState::transferCount = 0;

namespace {

constexpr uint32_t kInitialVertices = 10000;
constexpr uint32_t kBufferAlignment = 32;
constexpr uint32_t kIndicesPerVertex = 6;

// aligned_alloc takes a size that is a multiple of the alignment, so the byte count is rounded up:
// 100 becomes 128. The block is released with std::free.
void* AlignedAlloc(size_t bytes)
{
    return std::aligned_alloc(kBufferAlignment, (bytes + kBufferAlignment - 1) & ~size_t{kBufferAlignment - 1});
}

// Never returns null: a failed allocation is logged, reported and then thrown as bad_alloc, so
// callers need no check of their own.
template <class T>
T* AllocateOrDie(size_t bytes, const char* what)
{
    void* p = AlignedAlloc(bytes);
    if (!p) {
        GSErrorPrintf("GS: failed to allocate %zu bytes for %s.", bytes, what);
        ReportAssertionFailure("GS/GSState", __LINE__, "GrowBuffer", "Memory allocation failed");
        throw std::bad_alloc();
    }
    return static_cast<T*>(p);
}

// Replaces `buffer` with a new block of `bytes` that starts with its first
// `kept` elements.
template <class T>
void Regrow(T*& buffer, size_t bytes, size_t kept, const char* what)
{
    // The new block is obtained before the old one is touched. If this throws, buffer still holds
    // its old block and its owner can free it as usual.
    T* grown = AllocateOrDie<T>(bytes, what);
    // A null buffer is a first allocation: there is nothing to copy, whatever kept says, and the
    // free below does nothing.
    if (buffer)
        std::memcpy(grown, buffer, sizeof(T) * kept);
    std::free(buffer);
    buffer = grown;
}

// The hardware and software renderers have separate mipmap options. The constructor and
// ApplySettingsChange both read the setting here, so they choose the same way.
bool MipmappingSetting()
{
    return ActiveGSConfig.testOption(GSIsHardwareRenderer() ? GSOptionHardwareMipmapping : GSOptionSoftwareMipmap);
}

}  // namespace

const char* GSFlushReasonText(int32_t reason)
{
    switch (reason) {
    case GSFlushReset: return "RESET";
    case GSFlushContextChange: return "CONTEXT CHANGE";
    case GSFlushClutChange: return "CLUT CHANGE (RELOAD REQ)";
    case GSFlushTransfer: return "GS TRANSFER";
    case GSFlushUploadOverTexture: return "GS UPLOAD OVERWRITES CURRENT TEXTURE OR CLUT";
    case GSFlushUploadOverFrame: return "GS UPLOAD OVERWRITES CURRENT FRAME BUFFER";
    case GSFlushUploadOverDepth: return "GS UPLOAD OVERWRITES CURRENT ZBUFFER";
    case GSFlushLocalToLocal: return "GS LOCAL TO LOCAL OVERWRITES CURRENT TEXTURE OR CLUT";
    case GSFlushDownloadFifo: return "DOWNLOAD FIFO";
    case GSFlushSaveState: return "SAVESTATE";
    case GSFlushLoadState: return "LOAD SAVESTATE";
    case GSFlushAutoFlush: return "AUTOFLUSH OVERLAP DETECTED";
    case GSFlushVSync: return "VSYNC";
    case GSFlushReopen: return "GS REOPEN";
    case GSFlushVertexCount: return "VERTEX COUNT";
    default: return "UNKNOWN";
    }
}

// Clears the register words only. What a context derives from them is brought up to date by the
// caller; ResetGS does so through AttachEnvironment.
void GSEnvRegisters::Reset()
{
    std::memset(Globals(), 0, sizeof(uint64_t) * kGlobalCount);
    for (GSDrawContext& c : ctxt)
        std::memset(c.Registers(), 0, sizeof(uint64_t) * GSDrawContext::kRegisterCount);
}

GSState::GSState()
{
    std::memset(packedHandlers, 0, sizeof(packedHandlers));
    std::memset(packedXYZHandlers, 0, sizeof(packedXYZHandlers));
    std::memset(adHandlers, 0, sizeof(adHandlers));
    std::memset(adXYZHandlers, 0, sizeof(adXYZHandlers));
    currentRunXYZF2Handler = currentRunXYZ2Handler = nullptr;
    for (int i = 0; i < 8; i++)
        runXYZF2Handlers[i] = runXYZ2Handlers[i] = nullptr;
    transfer = GSTransferState{};
    std::memset(&currentVertex, 0, sizeof(currentVertex));
    queuedDrawCount = 1;
    queuedDrawIndex = 0;
    newDrawPending = 0;
    vertexCapacity = 0;
    // The buffer pointers must be null before ClearQueueRecords, which carries them over, and
    // before GrowBuffer, which copies from and frees any that are not null.
    std::memset(vertexQueues, 0, sizeof(vertexQueues));
    std::memset(indexQueues, 0, sizeof(indexQueues));
    ClearQueueRecords();
    workVertices = nullptr;
    workIndices = nullptr;
    pendingQ = 1.0f;
    std::memset(positionOffset, 0, sizeof(positionOffset));

    vertexTrace.Bind(this);
    std::memset(gifPath, 0, sizeof(gifPath));
    primAttributes = nullptr;
    privileged = nullptr;

    std::memset(&env, 0, sizeof(env));
    std::memset(&drawnEnv, 0, sizeof(drawnEnv));
    activeEnv = &env;
    context = nullptr;
    std::memset(drawRect, 0, sizeof(drawRect));
    scissorEmpty = 0;
    texFlushPending = packedUVWritten = hwDrawFlag = clutBaseChanged = splitCheckPending = 0;
    scanMaskCountdown = 0;
    dirtyRegisters = 0;
    drawnContextIndex = -1;
    std::memset(hwDrawRectUnclipped, 0, sizeof(hwDrawRectUnclipped));
    flushReason = GSFlushIdle;
    primitiveOverlap = 0;
    pairTestsComputed[0] = pairTestsComputed[1] = 0;
    ForgetVertexOrder();
    std::memset(&display, 0, sizeof(display));

    nativeResolution = ActiveGSConfig.upscaleMultiplier() == 1.0f;
    mipmapping = MipmappingSetting();
    drawSerial = 0;
    transferCount = 0;

    // The destructor does not run for an object whose constructor throws, so the handler below
    // frees the staging block and whatever queue buffers were already allocated.
    try {
        transfer.staging = AllocateOrDie<uint8_t>(kStagingSize, "transfer");
        currentVertex.Q = 1.0f;
        primAttributes = &env.PRIM;
        env.PRMODECONT = 1;
        queuedDrawCount = 1;
        // GrowBuffer reads the current queues' counts, so these pointers must be set first.
        // ResetGS later moves them to record 0.
        vertexQueue = &vertexQueues[2];
        indexQueue = &indexQueues[2];
        GrowBuffer();
        ResetVertexQueue();
        // The derived renderer's reset runs once it is constructed: the
        // renderer constructors call ResetGS themselves when they override it.
        GSState::ResetGS(false);
        FillHandlerTables();
    } catch (...) {
        FreeQueues();
        std::free(transfer.staging);
        throw;
    }
}

GSState::~GSState()
{
    FreeQueues();
    std::free(transfer.staging);
}

// Empties the three queue and draw records but keeps their buffers: the pointers are saved around
// the memset, which would otherwise leak the blocks.
void GSState::ClearQueueRecords()
{
    for (int i = 0; i < 3; i++) {
        GSDrawVertex* b = vertexQueues[i].buffer;
        GSDrawVertex* s = vertexQueues[i].spareBuffer;
        uint16_t* ib = indexQueues[i].buffer;
        std::memset(&vertexQueues[i], 0, sizeof(GSVertexQueue));
        vertexQueues[i].buffer = b;
        vertexQueues[i].spareBuffer = s;
        indexQueues[i].count = 0;
        indexQueues[i].buffer = ib;
        std::memset(static_cast<void*>(&queuedDraws[i]), 0, sizeof(GSQueuedDraw));
        queuedDraws[i].dirtyRegisters = 0xFFFF;
    }
}

// Leaves every pointer null, so a second call does no harm and the next GrowBuffer allocates
// afresh. Counts and vertexCapacity are not touched; ResetGS clears them itself.
void GSState::FreeQueues()
{
    for (int i = 0; i < 3; i++) {
        std::free(vertexQueues[i].buffer);
        std::free(vertexQueues[i].spareBuffer);
        std::free(indexQueues[i].buffer);
        vertexQueues[i].buffer = vertexQueues[i].spareBuffer = nullptr;
        indexQueues[i].buffer = nullptr;
    }
    std::free(workVertices);
    std::free(workIndices);
    workVertices = nullptr;
    workIndices = nullptr;
}

// Grows all queues and both work buffers together to one size, half as large again as the
// capacity. From 0 it allocates 10000 vertices and 60000 indices and sets the capacity to 9997;
// the next call allocates 14995 vertices.
void GSState::GrowBuffer()
{
    uint32_t count = vertexCapacity * 3 / 2;
    if (count < kInitialVertices)
        count = kInitialVertices;
    const size_t vertexBytes = size_t{count} * sizeof(GSDrawVertex);
    const size_t indexBytes = size_t{count} * kIndicesPerVertex * sizeof(uint16_t);
    for (GSVertexQueue& v : vertexQueues) {
        Regrow(v.buffer, vertexBytes, v.tail, "vertices");
        Regrow(v.spareBuffer, vertexBytes, 0, "vertices");  // the spare's contents are not kept
    }
    for (GSIndexQueue& q : indexQueues)
        Regrow(q.buffer, indexBytes, q.count, "indices");
    // The work buffers keep as many elements as the current queue holds.
    Regrow(workVertices, vertexBytes, vertexQueue->tail, "vertices");
    Regrow(workIndices, indexBytes, indexQueue->count, "indices");
    // The capacity is stated three entries below what was allocated, which leaves that much room
    // past it.
    vertexCapacity = count - 3;
}

bool GSState::IsCoverageAlphaSupported()
{
    // Asked for every AA1 primitive by the draw analysis: a renderer that
    // does not draw coverage itself simply says no.
    return false;
}

bool GSState::AreLinesWalked() const
{
    // Only a renderer that batches its draws by overlap asks.
    return false;
}

// Follows PRIM's CTXT bit to one of the two contexts and takes copies of its offset and scissor
// state. The copies do not follow later changes to the context; RefreshContextDerived takes them
// again.
void GSState::SelectCurrentContext()
{
    context = &activeEnv->ctxt[PRIMRegister(*primAttributes).CTXT];
    std::memcpy(positionOffset, context->xyOffset, sizeof(positionOffset));
    // The right and bottom edges are exclusive: a scissor from 10 to 10 on either axis holds no
    // pixel and counts as empty.
    scissorEmpty = !(context->pixelScissor[0] < context->pixelScissor[2] &&
                     context->pixelScissor[1] < context->pixelScissor[3]);
}

// Needs a selected context; it dereferences the pointer without a test.
void GSState::RefreshContextDerived()
{
    std::memcpy(positionOffset, context->xyOffset, sizeof(positionOffset));
    scissorEmpty = !(context->pixelScissor[0] < context->pixelScissor[2] &&
                     context->pixelScissor[1] < context->pixelScissor[3]);
}

void GSState::AttachEnvironment(bool forgetSubpixelScissors)
{
    activeEnv = &env;
    // Set before SelectCurrentContext and PrimType, which both read through this pointer.
    primAttributes = &env.PRIM;
    SelectCurrentContext();
    InstallPrimHandlers(PrimType());
    for (GSDrawContext& c : env.ctxt) {
        c.UpdateScissor();
        if (forgetSubpixelScissors)
            for (int k = 0; k < 4; k++)
                c.subpixelScissor[k] = -1;
        c.UpdateAddressing(mem);
    }
}

void GSState::ResetGS(bool hardReset)
{
    // Comes first so that primitives still queued are flushed before the registers they rely on
    // are cleared.
    FlushForReason(GSFlushReset);

    std::memset(gifPath, 0, sizeof(gifPath));
    std::memset(&currentVertex, 0, sizeof(currentVertex));
    env.Reset();
    // PRIM takes its attributes from PRIM itself, as after a GS reset.
    env.PRMODECONT = 1;
    mem.clut.Reset();

    // Only a soft reset under a hardware renderer sets the subpixel scissors to -1.
    AttachEnvironment(!hardReset && GSIsHardwareRenderer());
    // AttachEnvironment copied the offset and scissor before its loop called UpdateScissor, so
    // they are read again here.
    RefreshContextDerived();
    vertexQueue->head = vertexQueue->tail = vertexQueue->next = 0;
    indexQueue->count = 0;
    scanMaskCountdown = 0;
    texFlushPending = 0;
    hwDrawFlag = 0;
    dirtyRegisters = 0;
    drawnContextIndex = -1;

    // Dirty bits come from comparing env with drawnEnv, so the two must match now that
    // dirtyRegisters is 0.
    drawnEnv = env;

    queuedDrawCount = 1;
    queuedDrawIndex = 0;
    ClearQueueRecords();
    // With the capacity at 0, GrowBuffer goes back to the initial size instead of growing from the
    // old one. The counts are already zero and FreeQueues nulls the buffers, so no old vertices
    // are carried over.
    vertexCapacity = 0;
    FreeQueues();
    vertexQueue = &vertexQueues[0];
    indexQueue = &indexQueues[0];
    GrowBuffer();
    ResetVertexQueue();

    perf.Reset();
    perfAtLastDump.Reset();
}

// The mipmap setting is read again on every call. The handler tables are refilled only when an
// auto-flush or packed UV setting differs from previous.
void GSState::ApplySettingsChange(const GSConfig& previous)
{
    mipmapping = MipmappingSetting();
    if (ActiveGSConfig.swAutoFlush() != previous.swAutoFlush() ||
        ActiveGSConfig.hwAutoFlushLevel() != previous.hwAutoFlushLevel() ||
        ActiveGSConfig.trackPackedUV() != previous.trackPackedUV())
        FillHandlerTables();
}

// Formats the name printf-style and joins it to the dump folder of the renderer kind in use. A
// name longer than 511 characters is cut, not overrun.
std::string GSGetDumpPath(const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    char name[512];
    std::vsnprintf(name, sizeof(name), format, ap);
    va_end(ap);
    const std::string& dir = GSIsHardwareRenderer() ? ActiveGSConfig.HwDumpDirectory : ActiveGSConfig.SwDumpDirectory;
    return HostPath::join(dir, name);
}
