// The register state machine of the emulated Graphics Synthesizer: it decodes
// the GIF data of the three paths into register writes, image transfers and
// queued primitives, flushes the queued primitives to the renderer with the
// registers they were queued under, and keeps the display state, the vertex
// trace and the GS local memory with its CLUT. The renderers derive from it.
// Everything here runs on the one GS thread.
#pragma once

#include "GSDisplayState.h"
#include "GSDrawTypes.h"
#include "GSLocalMemory.h"
#include "GSPerfCounters.h"
#include "GSVertexTrace.h"

#include <cstdint>
#include <string>
#include <vector>

struct GSConfig;

class GSState {
public:
    using RegisterHandler = void (GSState::*)(const uint8_t* data);
    using RunHandler = void (GSState::*)(const uint8_t* data, uint32_t units);

    // Save-state record: a size and the caller's buffer.
    struct FreezeRecord {
        int32_t size;
        uint8_t* data;
    };
    static constexpr int32_t kStateVersion = 9;
    static constexpr int32_t kStateSize = 4194813;
    static constexpr int32_t kStateSizeOld = 4194752;

    static constexpr uint32_t kStagingSize = kGSMemorySize;

    GSState();
    virtual ~GSState();
    GSState(const GSState&) = delete;
    GSState& operator=(const GSState&) = delete;

    // Virtual operations, in the order of the renderer interface.
    virtual bool IsCoverageAlphaSupported();
    // True for a draw whose lines the renderer draws as the GS walks them
    // (the hardware renderer at native scale): the overlap walk then takes
    // a line's pixels by that walk, where the segments of a strip going one
    // way share none.
    virtual bool AreLinesWalked() const;
    virtual void ResetGS(bool hardReset);
    virtual void ApplySettingsChange(const GSConfig& previous);
    virtual void DrawPrimitives() = 0;
    virtual void DiscardCachedTextures(bool, bool, bool) {}
    virtual void WriteBackCachedTargets() {}
    virtual void OnLocalMemoryWrite(const BITBLTBUFRegister&, const GSRect&) {}
    virtual void OnLocalMemoryRead(const BITBLTBUFRegister&, const GSRect&, bool /*clut*/) {}
    virtual void CopyLocalToLocal();

    // GIF paths; data is count 16-byte units.
    void TransferGIFPath1(const uint8_t* data, uint32_t count);
    void TransferGIFPath2(const uint8_t* data, uint32_t count);
    void TransferGIFPath3(const uint8_t* data, uint32_t count);

    // Flushes and the draw queue.
    void FlushForReason(int32_t reason);
    void DrawQueuedPrimitives(bool stopAfterFirst, bool keepReason, int32_t reason);
    void SubmitDraw(int32_t reason);
    void SubmitVertices();
    void ResetVertexQueue();
    void GrowBuffer();
    bool TryMergeIntoQueuedDraw();
    void StartNewQueuedDraw();
    void SelectCurrentContext();
    // After env was replaced (a reset, a loaded state): the decoder points at
    // it again, with PRIM's context and vertex handlers, and each context's
    // scissor and addressing brought up to date.
    void AttachEnvironment(bool forgetSubpixelScissors);

    // Local-memory transfers.
    void WriteImageData(const uint8_t* data, int32_t bytes);
    void FlushPendingTransfer();
    void FlushIfTransferOverlapsDraw(bool destinationCheck, bool sourceCheck);
    void BeginLocalToHostTransfer(uint8_t* destination, int32_t length);
    void ReadbackImage(uint8_t* destination, int32_t bytes);
    void ReadbackQuadwords(uint8_t* destination, int32_t count) { ReadbackImage(destination, count * 16); }
    static int32_t TransferSize(int32_t width, int32_t height, uint32_t psm);

    // Texture registers.
    void WriteTex0Context1(uint64_t value) { WriteTex0(0, value); }
    void WriteTex0Context2(uint64_t value) { WriteTex0(1, value); }
    uint64_t GetTex0ForMipLevel(int level) const;
    bool UsesMipLevels() const;
    bool MipMappingEnabled() const { return mipmapping && UsesMipLevels(); }

    // Save and load; 0 on success, -1 on failure.
    int32_t SaveState(FreezeRecord& record, bool sizeQuery);
    int32_t LoadState(const FreezeRecord& record);

    // Display state.
    void SetPrivilegedRegisters(const GSPrivilegedRegisters* regs) { privileged = regs; }
    void RefreshDisplayState();
    // DecodeVideoMode's code for the 480-line progressive mode.
    static constexpr int32_t kProgressiveVideoMode = 4;
    int32_t DecodeVideoMode() const;
    bool GetSyncvFieldFlag() const;
    float VerticalFrequency() const;

    static void AdvanceDrawSerial() { drawSerial++; }
    void FillHandlerTables();

    // Process-wide counters.
    static int64_t drawSerial;
    static int64_t lastTransferSerial;
    static int64_t transferCount;

    // ---- State. Public for the vertex-kick handlers, renderers and tests. ----
    RegisterHandler packedHandlers[16];
    RegisterHandler packedXYZHandlers[8][4];  // XYZF2, XYZF3, XYZ2, XYZ3
    RegisterHandler adHandlers[256];
    RegisterHandler adXYZHandlers[8][4];
    RunHandler currentRunXYZF2Handler, currentRunXYZ2Handler;
    RunHandler runXYZF2Handlers[8];
    RunHandler runXYZ2Handlers[8];

    GSTransferState transfer;
    GSDrawVertex currentVertex;
    float pendingQ;
    alignas(16) int32_t positionOffset[4];

    int32_t queuedDrawCount;
    int32_t queuedDrawIndex;
    uint32_t newDrawPending;
    uint32_t vertexCapacity;
    GSVertexQueue vertexQueues[3];
    GSIndexQueue indexQueues[3];
    GSVertexQueue* vertexQueue;
    GSIndexQueue* indexQueue;
    GSDrawVertex* workVertices;
    uint16_t* workIndices;
    GSQueuedDraw queuedDraws[3];

    VertexTrace vertexTrace;
    GifPathState gifPath[4];

    uint64_t* primAttributes;
    const GSPrivilegedRegisters* privileged;

    GSLocalMemory mem;
    GSEnvRegisters env;
    GSEnvRegisters drawnEnv;
    GSEnvRegisters* activeEnv;
    GSDrawContext* context;

    // The kick's bounds of the queued draw; the hardware draw path makes it
    // its draw rectangle (the unclipped one beside it).
    int32_t drawRect[4];
    uint8_t scissorEmpty;
    uint8_t nativeResolution;
    uint8_t mipmapping;
    uint8_t texFlushPending;
    uint8_t packedUVWritten;
    uint8_t hwDrawFlag;
    uint8_t clutBaseChanged;
    uint8_t splitCheckPending;
    int32_t scanMaskCountdown;
    uint32_t dirtyRegisters;
    int32_t drawnContextIndex;

    std::vector<GSTransferRecord> recentTransfers;
    int32_t hwDrawRectUnclipped[4];
    GSPerfCounters perf;
    GSPerfCounters perfAtLastDump;
    int32_t flushReason;
    int32_t primitiveOverlap;
    std::vector<uint32_t> drawLists;
    std::vector<GSRect> primitiveBoxes;
    uint8_t pairTestsComputed[2];
    int8_t largestFirst[2] = {-1, -1};  // SomePrimitiveSamplesItsLargestCoordinateFirst, -1 not yet known

    GSDisplayState display;

    // ---- Analysis of the draw just measured, for the renderers. ----
    uint8_t pairTestResults[2] = {0, 0};  // cached answers of TrianglePairsFormRects (plain, offset)
    int32_t coverageMode = 1;    // 1 may leave gaps, 2 covers without gaps, 3 the same from pixel (0, 0)

    // Quad, strip and rectangle tests.
    bool TrianglePairsFormRects(bool offsetVariant);
    bool IsFullRectangleQuad(const GSDrawVertex* vertices, const uint16_t* indices, GSDrawVertex& cornerA,
                             GSDrawVertex& cornerB) const;
    bool SpritesFormStrip();
    void ComputeCoverageFlags();
    void GetVertexPairTexRect(const GSDrawVertex& a, const GSDrawVertex& b, float position[4], float texture[4],
                              bool keepPairing) const;
    static void SortRectCorners(float position[4], float texture[4], bool restoreOrientation);

    // Alpha range, alpha-test resolution and draw predicates.
    void ComputeAlphaRange(int32_t textureAlphaLow = 0, int32_t textureAlphaHigh = 500);
    void NarrowAlphaRangeByTest(int32_t method, int32_t aref);
    bool ResolveAlphaTest(uint32_t& frameMask, uint32_t& depthMask);
    bool BlendingHasNoEffect();
    bool IsConstantColor() const;
    bool IsDrawNeedingAA1();
    bool IsAA1LineOrTriangle() const;
    // The drawn primitive blends: ABE, or an AA1 line or triangle without it.
    bool DrawBlends() const;

    // Primitive overlap and draw lists: 0 unknown class, 1 overlap, 2 none.
    uint8_t FindOverlappingPrimitives(bool saveDrawList, bool saveBoxes, float boxScale, uint32_t* batchLimit);
    uint8_t ClassifyPrimitiveOverlap(bool saveDrawList);

    // Texels a textured draw samples, base level, x1 and y1 exclusive, and
    // which edges of the clamp region it reaches (bits: left, top, right, bottom).
    struct TextureRange {
        int32_t rect[4];
        uint8_t boundary;
    };
    TextureRange& ComputeTextureRange(TextureRange& result, uint64_t tex0, uint64_t clamp, bool bilinear,
                                      bool clampToTextureSize);
    // Texels [first, end) that coordinates lowest..highest reach under the
    // region-repeat mapping c -> (c & andMask) | orValue; true when it moves them.
    static bool RegionRepeatRange(int32_t orValue, int32_t andMask, int32_t lowest, int32_t highest, int32_t& first,
                                  int32_t& end);
    // Whether a sprite or triangle of the draw has its largest texture
    // coordinate on `axis` (0 u, 1 v) away from its far edge on that axis;
    // worked out once per draw (per vertex rewrite) and kept.
    bool SomePrimitiveSamplesItsLargestCoordinateFirst(int axis);
    // The vertices changed: the kept answers about them no longer hold.
    void ForgetVertexOrder() { largestFirst[0] = largestFirst[1] = -1; }
    // The sampled range of a sprite-like draw, less what the scissor cuts off.
    void CorrectForScissor(float st[4], const float g[2], const uint32_t wrap[2], const uint32_t sizeExp[2]);

    // Perspective coordinates whose S/Q or T/Q reach the limit (or are NaN)
    // are rewritten to the limit, or 0, after de-indexing the draw.
    void RewriteLargeST(const float limit[4], bool respectClamp);

    // Register dump text: the environment replaces the file, a context is
    // appended to it. A file that cannot be opened is skipped.
    static void DumpEnvironmentRegisters(const GSEnvRegisters& env, const std::string& path);
    // The debug dumps by their GSOption bits, each only inside the dump
    // window.
    bool DumpsWanted(uint32_t option) const;
    // The read-back image of a local-to-host transfer's source rectangle.
    void DumpReadbackImage(const GSRect& source);
    std::string DumpDrawText() const;
    std::string DumpTransfersText() const;
    void WriteDrawTextDumps(bool contextDump, bool vertexDump, bool transfersDump);
    void DumpTransferImages();
    void DumpStatistics(GSPerfCounters& copy, const std::string& path);
    // The text files and transfer images before the draw; its statistics
    // file after it is counted.
    void DumpDraw(bool skipped);
    void DumpDrawStatistics();
    static void DumpContextRegisters(const GSDrawContext& context, const std::string& path);

    // True when a register recorded in dirtyRegisters changes how the queued
    // primitives would be drawn; prunes the bits that do not.
    bool PendingRegistersForceFlush();
    // True when the primitive the decoded vertex completes must wait until
    // everything queued is drawn (vertexCount: vertices of one primitive).
    bool QueuedDrawNeedsSplit(uint32_t vertexCount);
    // The auto-flush overlap test of a textured primitive past the first of
    // its draw: flushes the queue when the primitive samples what it writes.
    template <uint32_t prim> void TestAutoFlushOverlap();
    // Vertex buffer entries 0 and 1 (the first queued sprite) 8 pixels apart
    // across or 2 down, or a region clamp mode.
    bool FirstSpriteIsNarrowOrRegionClamped() const;

    PRIMRegister Prim() const { return PRIMRegister(*primAttributes); }
    uint32_t PrimType() const { return static_cast<uint32_t>(*primAttributes & 7); }

protected:
    // Register handlers.
    void WriteNothing(const uint8_t*) {}
    void WritePrim(const uint8_t* data);
    void WriteRgbaqPacked(const uint8_t* data);
    void WriteRgbaq(const uint8_t* data);
    void WriteStPacked(const uint8_t* data);
    void WriteSt(const uint8_t* data);
    void WriteUvPacked(const uint8_t* data);
    void WriteUvPackedFlag(const uint8_t* data);
    void WriteUv(const uint8_t* data);
    void WriteUvClearFlag(const uint8_t* data);
    void WriteFogPacked(const uint8_t* data);
    void WriteFog(const uint8_t* data);
    void WriteAD(const uint8_t* data);
    template <int i> void WriteTex0Reg(const uint8_t* data);
    template <int i> void WriteTex2(const uint8_t* data);
    template <int i> void WriteClamp(const uint8_t* data);
    template <int i> void WriteTex1(const uint8_t* data);
    template <int i> void WriteXyoffset(const uint8_t* data);
    void WritePrmodecont(const uint8_t* data);
    void WritePrmode(const uint8_t* data);
    void WriteTexclut(const uint8_t* data);
    void WriteScanmsk(const uint8_t* data);
    template <int i> void WriteMiptbp1(const uint8_t* data);
    template <int i> void WriteMiptbp2(const uint8_t* data);
    void WriteTexa(const uint8_t* data);
    void WriteFogcol(const uint8_t* data);
    void WriteTexflush(const uint8_t* data);
    template <int i> void WriteScissor(const uint8_t* data);
    template <int i> void WriteAlpha(const uint8_t* data);
    void WriteDimx(const uint8_t* data);
    void WriteDthe(const uint8_t* data);
    void WriteColclamp(const uint8_t* data);
    template <int i> void WriteTest(const uint8_t* data);
    void WritePabe(const uint8_t* data);
    template <int i> void WriteFba(const uint8_t* data);
    template <int i> void WriteFrame(const uint8_t* data);
    template <int i> void WriteZbuf(const uint8_t* data);
    void WriteBitbltbuf(const uint8_t* data);
    void WriteTrxpos(const uint8_t* data);
    void WriteTrxreg(const uint8_t* data);
    void WriteTrxdir(const uint8_t* data);
    void WriteHwreg(const uint8_t* data);

    // Vertex kicks: the members behind the four vertex registers and the
    // whole ST, RGBAQ, XYZ tags, per primitive type and, for the kicking
    // forms, per build (autoFlush false: the plain build without the
    // auto-flush test). GSStateVertexKick.cpp.
    template <uint32_t prim, bool autoFlush = true> void KickPackedXYZF2(const uint8_t* data);
    template <uint32_t prim, bool autoFlush = true> void KickPackedXYZ2(const uint8_t* data);
    template <uint32_t prim, bool autoFlush = true> void KickXYZF2(const uint8_t* data);
    template <uint32_t prim, bool autoFlush = true> void KickXYZ2(const uint8_t* data);
    template <uint32_t prim> void StorePackedXYZF2(const uint8_t* data);
    template <uint32_t prim> void StorePackedXYZ2(const uint8_t* data);
    template <uint32_t prim> void StoreXYZF3(const uint8_t* data);
    template <uint32_t prim> void StoreXYZ3(const uint8_t* data);
    template <uint32_t prim, bool autoFlush = true> void KickPackedSTRGBAQXYZF2Run(const uint8_t* data, uint32_t units);
    template <uint32_t prim, bool autoFlush = true> void KickPackedSTRGBAQXYZ2Run(const uint8_t* data, uint32_t units);
    // Installs the members above in the per-type tables, with the build the
    // renderer and the auto-flush settings choose.
    void FillVertexHandlerTables();

    template <bool fog> void DecodePackedXYZ(const uint8_t* data);
    template <bool fog> void DecodeXYZ(const uint8_t* data);
    template <uint32_t prim, bool autoFlush, bool fog> void KickRun(const uint8_t* data, uint32_t units);
    template <uint32_t prim, bool autoFlush> void KickDecodedVertex(bool adc, uint32_t depthMode);
    template <uint32_t prim> void StoreDecodedVertex();
    // The flush decisions before a vertex: changed registers (storeOnly: the
    // rule of the forms that never complete a primitive) and the multi-draw
    // split of the first primitive of a queued draw.
    void FlushBeforeVertex(bool storeOnly);
    void FlushForChangedRegisters();
    template <uint32_t prim> void SplitBeforeVertex();
    template <uint32_t prim> void AutoFlushBeforeVertex(bool adc);
    bool SpriteAutoFlushExempt() const;
    uint32_t DepthMode() const;
    template <uint32_t prim> void KickVertex(bool drop, uint32_t depthMode);
    template <uint32_t prim> bool SkipStep(GSVertexQueue& q);
    bool CullTriangleClass(const int32_t* a, const int32_t* b, const int32_t* c, int32_t box[4], bool triangle);
    void StartDraw();
    void UpdateDrawRect(const int32_t box[4], bool widen);

    // Pieces shared by the handlers, the GIF decoder and the load.
    void ApplyPrim(uint64_t value);
    void InstallPrimHandlers(uint32_t type);
    void RefreshContextDerived();
    void UpdateDirty(uint32_t bit, uint64_t a, uint64_t b, uint64_t mask)
    {
        dirtyRegisters = ((a ^ b) & mask) ? (dirtyRegisters | bit) : (dirtyRegisters & ~bit);
    }
    bool DrawnContextIs(int i) const { return PRIMRegister(drawnEnv.PRIM).CTXT == static_cast<uint64_t>(i); }
    GSQueuedDrawView QueuedDrawView(int32_t d) const
    {
        const bool current = d == queuedDrawIndex;
        return {current ? drawnEnv : queuedDraws[d].env, current ? drawnContextIndex : queuedDraws[d].contextIndex,
                current ? drawRect : queuedDraws[d].drawRect};
    }
    void UpdateContextDirty(int i, uint32_t bit, uint64_t value, uint64_t drawn, uint64_t mask)
    {
        if (DrawnContextIs(i))
            UpdateDirty(bit, value, drawn, mask);
    }
    // A register the handlers keep as written: stored, then compared with
    // the draw-time block under its dirty bit (the context's only while that
    // context draws).
    void StoreRegister(uint64_t GSEnvRegisters::*reg, uint32_t bit, uint64_t value, uint64_t mask)
    {
        env.*reg = value;
        UpdateDirty(bit, value, drawnEnv.*reg, mask);
    }
    void StoreContextRegister(int i, uint64_t GSDrawContext::*reg, uint32_t bit, uint64_t value, uint64_t mask)
    {
        env.ctxt[i].*reg = value;
        UpdateContextDirty(i, bit, value, drawnEnv.ctxt[i].*reg, mask);
    }
    // A transfer register: a change ends the transfer under way first.
    void StoreTransferRegister(uint64_t GSEnvRegisters::*reg, uint64_t value);
    void WriteTex0(int i, uint64_t value);
    void ScanQueuedDrawsForClut();
    bool DrawWritesClut(const GSEnvRegisters& e, int32_t ctxIndex, const int32_t rect[4], uint32_t idx,
                        uint32_t tail) const;
    void LoadDrawTimeBlock(const GSQueuedDraw& q);
    void RecordTransfer(uint32_t kind, const GSRect& rect);
    // Appends a record of the current draw and transfer numbers, or with
    // merge grows the newest one when it has the same kind and destination
    // base; either way it is the last recorded transfer.
    void AddTransferRecord(GSTransferRecord record, bool merge);

    void TransferGIF(int path, const uint8_t* data, uint32_t count);
    void Packed(uint8_t code, const uint8_t* data) { (this->*packedHandlers[code & 0xF])(data); }
    void AD(uint8_t address, const uint8_t* data) { (this->*adHandlers[address & 0x7F])(data); }
    void DecodeTag(GifPathState& p, const uint8_t* unit, bool applyPre);
    static void ClassifyTag(GifPathState& p);

private:
    void FreeQueues();
    void ClearQueueRecords();
    void MoveQueuedDraw(int from, int to);
    void CopyPendingVertices(int from, int to, uint32_t start);
};

// Dump file names, joined to the renderer's dump folder.
std::string GSGetDumpPath(const char* format, ...) __attribute__((format(printf, 1, 2)));
