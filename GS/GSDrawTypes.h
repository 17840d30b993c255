// The records the GS state keeps its registers, vertices, queued draws, GIF
// path decoders and image transfers in. The vertex-kick handlers, the vertex
// trace, the renderers and the save state share them.
#pragma once

#include "GSLocalMemory.h"
#include "GSRegisterNumbers.h"
#include "GSRegisters.h"

#include <cstddef>
#include <cstdint>

// One queued vertex: the shape the renderers and the vertex trace read.
struct GSDrawVertex {
    float S, T;
    uint8_t RGBA[4];
    float Q;
    uint16_t X, Y;  // 12.4 fixed point
    uint32_t Z;
    uint32_t UV;   // U bits 0-13, V bits 16-29
    uint32_t FOG;  // F bits 0-7
};
static_assert(sizeof(GSDrawVertex) == 32);

// A vertex coordinate (X or Y) in pixels from the window offset (OFX or OFY,
// 12.4 too), as the rasterizers take it.
inline float GSPixelCoordinate(uint16_t v, int32_t offset)
{
    return static_cast<float>(static_cast<int32_t>(v) - offset) * (1.0f / 16);
}

// One draw context: the twelve per-context registers, then what is derived
// from them.
struct GSDrawContext {
    uint64_t XYOFFSET, TEX0, TEX1, CLAMP, MIPTBP1, MIPTBP2, SCISSOR, ALPHA, TEST, FBA, FRAME, ZBUF;

    int32_t pixelScissor[4];     // x0, y0, x1 + 1, y1 + 1
    int32_t subpixelScissor[4];  // 12.4 fixed point, half a pixel wider on every side
    alignas(16) int32_t xyOffset[4];  // OFX, OFY, OFX, OFY
    GSAddressHelper frameAddress;
    GSAddressHelper depthAddress;
    const GSPixelOffsetTable* offsetTable;

    static constexpr int kRegisterCount = 12;
    uint64_t* Registers() { return &XYOFFSET; }
    const uint64_t* Registers() const { return &XYOFFSET; }

    void UpdateScissor();
    // Frame and depth addressing and the offset table, from FRAME and ZBUF.
    void UpdateAddressing(GSLocalMemory& mem);
    // TEX0 with TW and TH fitted to the texels the rectangle reaches.
    uint64_t FitTextureSize(const float rect[4], bool linear, bool keep) const;
};

// The register set of the GS: fifteen global registers and two contexts.
struct GSEnvRegisters {
    uint64_t PRIM, PRMODE, PRMODECONT, TEXCLUT, SCANMSK, TEXA, FOGCOL, DIMX, DTHE, COLCLAMP, PABE, BITBLTBUF,
        TRXDIR, TRXPOS, TRXREG;
    GSDrawContext ctxt[2];

    static constexpr int kGlobalCount = 15;
    uint64_t* Globals() { return &PRIM; }
    const uint64_t* Globals() const { return &PRIM; }

    // Zeroes the registers; the contexts' derived fields stay.
    void Reset();
    PRIMRegister Prim() const { return PRIMRegister(PRIM); }
};

// The vertices of one queued draw.
struct GSVertexQueue {
    GSDrawVertex* buffer;
    GSDrawVertex* spareBuffer;
    uint32_t head;  // first vertex of the primitive being assembled
    uint32_t tail;  // vertices held
    uint32_t next;  // first vertex not yet used by a kicked primitive
    uint32_t positionRingCount;
    alignas(16) int32_t positionRing[4][4];
    alignas(16) int32_t fanCentre[4];
};

struct GSIndexQueue {
    uint16_t* buffer;
    uint32_t count;
};

// The registers a queued draw was queued under, kept while other draws queue.
struct GSQueuedDraw {
    GSEnvRegisters env;
    int32_t contextIndex;
    uint32_t dirtyRegisters;
    int32_t drawRect[4];
};

// What one queued draw draws with: for the draw being built the live
// registers, for the others their records.
struct GSQueuedDrawView {
    const GSEnvRegisters& env;
    int32_t contextIndex;
    const int32_t* drawRect;
    // The recorded context, else the one PRIM names.
    const GSDrawContext& Context() const
    {
        const bool recorded = contextIndex >= 0 && contextIndex < 2;
        return env.ctxt[recorded ? contextIndex : static_cast<int>(PRIMRegister(env.PRIM).CTXT)];
    }
};

// The decoder of one GIF path.
struct GifPathState {
    uint64_t tag;   // the two low words of the last tag
    uint64_t regs;  // rebuilt from the register list when saved
    uint32_t nloop; // loops still to come; 0: the next unit is a tag
    uint32_t nreg;  // 1 to 16
    uint32_t regIndex;
    uint32_t kind;  // GifTagKind
    uint8_t regList[16];
};

enum GifTagKind : uint32_t { kGifGeneric = 0, kGifAllAD = 1, kGifStRgbaqXyzf2 = 2, kGifStRgbaqXyz2 = 3 };

// The image transfer in progress.
struct GSTransferState {
    int32_t x, y;
    int32_t width, height;
    int32_t bytesDone;
    int32_t bytesReceived;
    int32_t bytesTotal;
    uint8_t* staging;  // 4 MiB
    GSRect rect;
    BITBLTBUFRegister bitbltbuf;
    TRXPOSRegister trxpos;
    TRXREGRegister trxreg;
    uint8_t write;  // 1 host to local, 0 local to host
};

// One entry of the recent-transfer list.
struct GSTransferRecord {
    BITBLTBUFRegister bitbltbuf;
    int64_t drawSerial;
    GSRect rect;
    uint32_t kind;  // kTransferUpload, kTransferMove or kTransferFill
    uint8_t suppressImage;  // no transfer image is written for this record
    uint8_t gpuMove;        // 1: a local-to-local move the GPU did
    uint8_t reserved0[2];
    int64_t transferNumber;  // GSState::transferCount when recorded or last merged
};

// The kinds of record: a host-to-local transfer, a local-to-local move, and
// a fill the hardware renderer drew as a clear.
inline constexpr uint32_t kTransferUpload = 0, kTransferMove = 1, kTransferFill = 3;

// The privileged registers as the GS front end lays them out in memory.
struct GSPrivilegedRegisters {
    uint64_t PMODE, pad0;
    uint64_t SMODE1, pad1;
    uint64_t SMODE2, pad2;
    uint64_t SRFSH, pad3;
    uint64_t SYNCH1, pad4;
    uint64_t SYNCH2, pad5;
    uint64_t SYNCV, pad6;
    uint64_t DISPFB1, pad7;
    uint64_t DISPLAY1, pad8;
    uint64_t DISPFB2, pad9;
    uint64_t DISPLAY2, pad10;
    uint64_t EXTBUF, pad11;
    uint64_t EXTDATA, pad12;
    uint64_t EXTWRITE, pad13;
    uint64_t BGCOLOR, pad14;
    uint8_t gap0[gs_privileged::kCsr - gs_privileged::kBgcolor - 16];
    uint64_t CSR, pad15;
    uint64_t IMR, pad16;
    uint8_t gap1[gs_privileged::kBusdir - gs_privileged::kImr - 16];
    uint64_t BUSDIR, pad17;
    uint8_t gap2[gs_privileged::kSiglblid - gs_privileged::kBusdir - 16];
    uint64_t SIGLBLID, pad18;
    uint8_t gap3[gs_privileged::kBlockBytes - gs_privileged::kSiglblid - 16];
};
static_assert(offsetof(GSPrivilegedRegisters, DISPLAY2) == gs_privileged::kDisplay2);
static_assert(offsetof(GSPrivilegedRegisters, BGCOLOR) == gs_privileged::kBgcolor);
static_assert(offsetof(GSPrivilegedRegisters, CSR) == gs_privileged::kCsr &&
              offsetof(GSPrivilegedRegisters, IMR) == gs_privileged::kImr &&
              offsetof(GSPrivilegedRegisters, BUSDIR) == gs_privileged::kBusdir &&
              offsetof(GSPrivilegedRegisters, SIGLBLID) == gs_privileged::kSiglblid);
static_assert(sizeof(GSPrivilegedRegisters) == gs_privileged::kBlockBytes);
// The display registers, PMODE to BGCOLOR: what the merge and the display
// state read.
inline constexpr size_t kGSPrivilegedDisplayBytes = gs_privileged::kBgcolor + 16;

// Flush reasons.
enum GSFlushReason : int32_t {
    GSFlushIdle = 1,
    GSFlushReset = 2,
    GSFlushContextChange = 4,
    GSFlushClutChange = 8,
    GSFlushTransfer = 16,
    GSFlushUploadOverTexture = 32,
    GSFlushUploadOverFrame = 64,
    GSFlushUploadOverDepth = 128,
    GSFlushLocalToLocal = 256,
    GSFlushDownloadFifo = 512,
    GSFlushSaveState = 1024,
    GSFlushLoadState = 2048,
    GSFlushAutoFlush = 4096,
    GSFlushVSync = 8192,
    GSFlushReopen = 16384,
    GSFlushVertexCount = 32768,
};
const char* GSFlushReasonText(int32_t reason);

// By primitive type: vertices per primitive, that minus one, primitive class.
inline constexpr int32_t kGSVerticesPerPrim[8] = {1, 2, 2, 3, 3, 3, 2, -1};
inline constexpr int32_t kGSVerticesPerPrimMinusOne[8] = {0, 1, 1, 2, 2, 2, 1, 0};
inline constexpr int32_t kGSPrimClass[8] = {0, 1, 1, 2, 2, 2, 3, 7};

enum GSPrimType : uint32_t {
    GS_POINTLIST = 0, GS_LINELIST, GS_LINESTRIP, GS_TRIANGLELIST, GS_TRIANGLESTRIP, GS_TRIANGLEFAN, GS_SPRITE,
    GS_INVALID
};
enum GSPrimClass : int32_t { GS_POINT_CLASS = 0, GS_LINE_CLASS = 1, GS_TRIANGLE_CLASS = 2, GS_SPRITE_CLASS = 3,
                             GS_NO_CLASS = 7 };

// Dirty-register bits: registers whose compared fields differ from the
// draw-time block.
enum GSDirtyBit : uint32_t {
    kDirtyAlpha = 0x1, kDirtyClamp = 0x2, kDirtyColclamp = 0x4, kDirtyDimx = 0x8, kDirtyDthe = 0x10,
    kDirtyFba = 0x20, kDirtyFogcol = 0x40, kDirtyFrame = 0x80, kDirtyMiptbp1 = 0x100, kDirtyMiptbp2 = 0x200,
    kDirtyPabe = 0x400, kDirtyPrim = 0x800, kDirtyScanmsk = 0x1000, kDirtyScissor = 0x2000, kDirtyTest = 0x4000,
    kDirtyTex0 = 0x8000, kDirtyTex1 = 0x10000, kDirtyTexa = 0x20000, kDirtyXyoffset = 0x40000,
    kDirtyZbuf = 0x80000,
};
