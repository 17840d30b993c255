// The GS register handlers and the tables the GIF decoder dispatches through.
// Every handler compares against the draw-time block, so that the next vertex
// kick decides a flush with one test of the dirty word.
#include "GSState.h"

#include "GSActiveConfig.h"
#include "GSDataAccess.h"
#include "GSPsm.h"
#include "GSRegisterFields.h"
#include "GSRegisterNumbers.h"

#include <cstring>

using namespace gs_registers;

namespace {

// The kMask values name the bits passed to the dirty compare for each register, so a write that
// differs only in other bits does not count as a state change.
constexpr uint64_t kMaskAlpha = 0xFF000000FFull;
constexpr uint64_t kMaskClamp = (uint64_t{1} << 44) - 1;
constexpr uint64_t kMaskDimx = 0x7777777777777777ull;
constexpr uint64_t kMaskFogcol = 0xFFFFFF;
constexpr uint64_t kMaskFrame = 0xFFFFFFFF3F3F01FFull;
constexpr uint64_t kMaskMiptbp = (uint64_t{1} << 60) - 1;
constexpr uint64_t kMaskPrim = 0x7FF;
constexpr uint64_t kMaskScissor = 0x07FF07FF07FF07FFull;
constexpr uint64_t kMaskTest = 0x7FFFF;
constexpr uint64_t kMaskTex1 = 0xFFF001803FDull;
constexpr uint64_t kMaskTexa = kTexaBits;
constexpr uint64_t kMaskXyoffset = 0xFFFF0000FFFFull;
// Bits 28 and 29 are left out: WriteFrame and WriteZbuf derive them from the frame's format, and a
// change of that format already shows in kMaskFrame.
constexpr uint64_t kMaskZbuf = 0x10F0001FFull;
// These two masks decide when UpdateAddressing has to run: the base, width and format of the
// frame, and the base and format of the depth buffer, but not the write masks.
constexpr uint64_t kFrameAddressFields = 0x3F3F01FF;
constexpr uint64_t kZbufAddressFields = 0x3F0001FF;
constexpr uint64_t kDepthFormatBits = uint64_t{3} << 28;

constexpr uint32_t kQOne = 0x3F800000;
constexpr uint32_t kQLargestFinite = 0x7F7FFFFF;

// Infinity has an empty mantissa and is not caught: 0x7F800000 gives false, 0x7FC00000 gives true.
bool IsNaNBits(uint32_t b) { return (b & 0x7F800000) == 0x7F800000 && (b & 0x7FFFFF) != 0; }

}  // namespace

// ---- Tables ----

void GSState::FillHandlerTables()
{
    // Read once for both tables, because the packed UV handler that raises packedUVWritten and the
    // A+D one that lowers it have to be installed as a pair. A change of the setting takes effect
    // only when the tables are filled again.
    const bool packedUV = ActiveGSConfig.trackPackedUV();
    // Filling every slot first means that a descriptor without a handler is consumed with no
    // effect, and the dispatch needs no null test.
    for (RegisterHandler& h : packedHandlers)
        h = &GSState::WriteNothing;
    packedHandlers[kPackedPrim] = &GSState::WritePrim;
    packedHandlers[kPackedRgbaq] = &GSState::WriteRgbaqPacked;
    packedHandlers[kPackedSt] = &GSState::WriteStPacked;
    packedHandlers[kPackedUv] = packedUV ? &GSState::WriteUvPackedFlag : &GSState::WriteUvPacked;
    packedHandlers[kPackedTex0_1] = &GSState::WriteTex0Reg<0>;
    packedHandlers[kPackedTex0_2] = &GSState::WriteTex0Reg<1>;
    packedHandlers[kPackedClamp1] = &GSState::WriteClamp<0>;
    packedHandlers[kPackedClamp2] = &GSState::WriteClamp<1>;
    packedHandlers[kPackedFog] = &GSState::WriteFogPacked;
    packedHandlers[kPackedAd] = &GSState::WriteAD;

    // InstallPrimHandlers, called at the end, copies from the per-type vertex tables, so they have
    // to be filled by then.
    FillVertexHandlerTables();

    // Handlers in this table may read only the eight bytes of the value. A REGLIST packet passes a
    // pointer to a bare 64-bit value, and the second one of a unit has nothing of its own behind
    // it.
    for (RegisterHandler& h : adHandlers)
        h = &GSState::WriteNothing;
    adHandlers[kRegPrim] = &GSState::WritePrim;
    adHandlers[kRegRgbaq] = &GSState::WriteRgbaq;
    adHandlers[kRegRgbaqAlias] = &GSState::WriteRgbaq;
    adHandlers[kRegSt] = &GSState::WriteSt;
    adHandlers[kRegUv] = packedUV ? &GSState::WriteUvClearFlag : &GSState::WriteUv;
    adHandlers[kRegTex0_1] = &GSState::WriteTex0Reg<0>;
    adHandlers[kRegTex0_2] = &GSState::WriteTex0Reg<1>;
    adHandlers[kRegClamp1] = &GSState::WriteClamp<0>;
    adHandlers[kRegClamp2] = &GSState::WriteClamp<1>;
    adHandlers[kRegFog] = &GSState::WriteFog;
    adHandlers[kRegTex1_1] = &GSState::WriteTex1<0>;
    adHandlers[kRegTex1_2] = &GSState::WriteTex1<1>;
    adHandlers[kRegTex2_1] = &GSState::WriteTex2<0>;
    adHandlers[kRegTex2_2] = &GSState::WriteTex2<1>;
    adHandlers[kRegXyoffset1] = &GSState::WriteXyoffset<0>;
    adHandlers[kRegXyoffset2] = &GSState::WriteXyoffset<1>;
    adHandlers[kRegPrmodecont] = &GSState::WritePrmodecont;
    adHandlers[kRegPrmode] = &GSState::WritePrmode;
    adHandlers[kRegTexclut] = &GSState::WriteTexclut;
    adHandlers[kRegScanmsk] = &GSState::WriteScanmsk;
    adHandlers[kRegMiptbp1_1] = &GSState::WriteMiptbp1<0>;
    adHandlers[kRegMiptbp1_2] = &GSState::WriteMiptbp1<1>;
    adHandlers[kRegMiptbp2_1] = &GSState::WriteMiptbp2<0>;
    adHandlers[kRegMiptbp2_2] = &GSState::WriteMiptbp2<1>;
    adHandlers[kRegTexa] = &GSState::WriteTexa;
    adHandlers[kRegFogcol] = &GSState::WriteFogcol;
    adHandlers[kRegTexflush] = &GSState::WriteTexflush;
    adHandlers[kRegScissor1] = &GSState::WriteScissor<0>;
    adHandlers[kRegScissor2] = &GSState::WriteScissor<1>;
    adHandlers[kRegAlpha1] = &GSState::WriteAlpha<0>;
    adHandlers[kRegAlpha2] = &GSState::WriteAlpha<1>;
    adHandlers[kRegDimx] = &GSState::WriteDimx;
    adHandlers[kRegDthe] = &GSState::WriteDthe;
    adHandlers[kRegColclamp] = &GSState::WriteColclamp;
    adHandlers[kRegTest1] = &GSState::WriteTest<0>;
    adHandlers[kRegTest2] = &GSState::WriteTest<1>;
    adHandlers[kRegPabe] = &GSState::WritePabe;
    adHandlers[kRegFba1] = &GSState::WriteFba<0>;
    adHandlers[kRegFba2] = &GSState::WriteFba<1>;
    adHandlers[kRegFrame1] = &GSState::WriteFrame<0>;
    adHandlers[kRegFrame2] = &GSState::WriteFrame<1>;
    adHandlers[kRegZbuf1] = &GSState::WriteZbuf<0>;
    adHandlers[kRegZbuf2] = &GSState::WriteZbuf<1>;
    adHandlers[kRegBitbltbuf] = &GSState::WriteBitbltbuf;
    adHandlers[kRegTrxpos] = &GSState::WriteTrxpos;
    adHandlers[kRegTrxreg] = &GSState::WriteTrxreg;
    adHandlers[kRegTrxdir] = &GSState::WriteTrxdir;
    adHandlers[kRegHwreg] = &GSState::WriteHwreg;

    // The vertex slots take the current type's members again at once, so a
    // settings change never drops vertices until the next PRIM.
    InstallPrimHandlers(PrimType());
}

// Copies the entries of one primitive type into the live slots, so that the type is looked up at a
// PRIM write and not at each vertex. The columns are XYZF2, XYZF3, XYZ2 and XYZ3, in that order
// for both tables.
void GSState::InstallPrimHandlers(uint32_t type)
{
    type &= 7;
    packedHandlers[kPackedXyzf2] = packedXYZHandlers[type][0];
    packedHandlers[kPackedXyzf3] = packedXYZHandlers[type][1];
    packedHandlers[kPackedXyz2] = packedXYZHandlers[type][2];
    packedHandlers[kPackedXyz3] = packedXYZHandlers[type][3];
    adHandlers[kRegXyzf2] = adXYZHandlers[type][0];
    adHandlers[kRegXyzf3] = adXYZHandlers[type][1];
    adHandlers[kRegXyz2] = adXYZHandlers[type][2];
    adHandlers[kRegXyz3] = adXYZHandlers[type][3];
    currentRunXYZF2Handler = runXYZF2Handlers[type];
    currentRunXYZ2Handler = runXYZ2Handlers[type];
}

// The address byte is cut to seven bits, so the index stays below 128; address 0xC7, for example,
// reaches slot 0x47. The handler gets the start of the unit, where the value lies.
void GSState::WriteAD(const uint8_t* data)
{
    (this->*adHandlers[data[8] & 0x7F])(data);
}

// ---- PRIM ----

void GSState::ApplyPrim(uint64_t value)
{
    // With PRMODECONT bit 0 set, PRIM supplies the type and the attributes. Otherwise only the
    // type changes and the attributes from PRMODE stay: 0x5B with a written 0x44 becomes 0x5C. The
    // context bit is then unchanged, so no context has to be selected.
    if (env.PRMODECONT & 1) {
        env.PRIM = value;
        SelectCurrentContext();
    } else {
        env.PRIM = (env.PRIM & ~uint64_t{7}) | (value & 7);
    }
    UpdateDirty(kDirtyPrim, env.PRIM, drawnEnv.PRIM, kMaskPrim);
    // Takes the type from the stored register, after either branch above, so the vertex slots
    // always match env.PRIM.
    InstallPrimHandlers(static_cast<uint32_t>(env.PRIM & 7));
    // The vertices of an unfinished primitive are dropped.
    if (indexQueue->count == 0)
        vertexQueue->next = 0;
    vertexQueue->tail = vertexQueue->head = vertexQueue->next;
}

void GSState::WritePrim(const uint8_t* data) { ApplyPrim(GSLoad64(data)); }

// Only records the choice. The attributes in env.PRIM stay as they are until the next write of
// PRIM or PRMODE.
void GSState::WritePrmodecont(const uint8_t* data) { env.PRMODECONT = GSLoad64(data) & 1; }

void GSState::WritePrmode(const uint8_t* data)
{
    if (env.PRMODECONT & 1)
        return;
    // PRMODE has no storage of its own here. Its attributes go into env.PRIM, and the type bits
    // are put back because PRMODE does not carry a type. The context bit may have changed, hence
    // the selection that follows.
    StoreRegister(&GSEnvRegisters::PRIM, kDirtyPrim, (GSLoad64(data) & ~uint64_t{7}) | (env.PRIM & 7), kMaskPrim);
    SelectCurrentContext();
}

// ---- Vertex attributes ----

void GSState::WriteRgbaqPacked(const uint8_t* data)
{
    // Each component is the low byte of its own 32-bit word. Q is not in this unit: it comes from
    // the last packed ST, or is the 1.0 set at the tag, so ST has to come before RGBAQ for its Q
    // to reach the same vertex.
    currentVertex.RGBA[0] = data[0];
    currentVertex.RGBA[1] = data[4];
    currentVertex.RGBA[2] = data[8];
    currentVertex.RGBA[3] = data[12];
    currentVertex.Q = pendingQ;
}

void GSState::WriteRgbaq(const uint8_t* data)
{
    std::memcpy(currentVertex.RGBA, data, 4);
    uint32_t q = GSLoad32(data + 4);
    // The tests work on the bits: only positive zero becomes 1.0, while 0x80000000 passes as it
    // is. NaN is replaced by the largest finite float. Later code divides by Q, as RewriteLargeST
    // does.
    if (q == 0)
        q = kQOne;
    else if (IsNaNBits(q))
        q = kQLargestFinite;
    currentVertex.Q = GSBitsToFloat(q);
}

void GSState::WriteStPacked(const uint8_t* data)
{
    std::memcpy(&currentVertex.S, data, 4);
    std::memcpy(&currentVertex.T, data + 4, 4);
    // S and T take effect at once, but Q waits in pendingQ until a packed RGBAQ picks it up. Zero
    // becomes the smallest normal here, not 1.0 as in WriteRgbaq.
    uint32_t q = GSLoad32(data + 8);
    if (q == 0)
        q = kQSmallestNormal;
    else if (IsNaNBits(q))
        q = kQLargestFinite;
    pendingQ = GSBitsToFloat(q);
}

// Leaves pendingQ alone; on the A+D route Q comes with RGBAQ.
void GSState::WriteSt(const uint8_t* data)
{
    std::memcpy(&currentVertex.S, data, 4);
    std::memcpy(&currentVertex.T, data + 4, 4);
}

void GSState::WriteUvPacked(const uint8_t* data)
{
    const uint64_t v = GSLoad64(data);
    // U is in bits 0-13 and V in bits 32-45; the shift by 16 brings V to bits 16-29. U 0x10 with V
    // 0x20 gives 0x00200010, the same layout that WriteUv stores.
    currentVertex.UV = static_cast<uint32_t>((v & 0x3FFF) | ((v >> 16) & 0x3FFF0000));
}

void GSState::WriteUvPackedFlag(const uint8_t* data)
{
    WriteUvPacked(data);
    // The flag tells which form wrote UV last; WriteUvClearFlag resets it.
    packedUVWritten = 1;
}

void GSState::WriteUv(const uint8_t* data) { currentVertex.UV = GSLoad32(data) & 0x3FFF3FFF; }

void GSState::WriteUvClearFlag(const uint8_t* data)
{
    WriteUv(data);
    packedUVWritten = 0;
}

void GSState::WriteFogPacked(const uint8_t* data)
{
    // The fog value sits at bits 100-107 of the unit, that is, bit 36 of its upper half.
    currentVertex.FOG = static_cast<uint32_t>((GSLoad64(data + 8) >> 36) & 0xFF);
}

void GSState::WriteFog(const uint8_t* data) { currentVertex.FOG = data[7]; }

// ---- Texture registers ----

template <int i>
void GSState::WriteTex0Reg(const uint8_t* data)
{
    const TEX0Register tex0(GSLoad64(data));
    GSDrawContext& c = env.ctxt[i];
    const uint32_t tw = static_cast<uint32_t>(tex0.TW);
    const uint32_t bpp = GSLocalMemory::Format(static_cast<uint32_t>(tex0.PSM)).bpp;
    // Automatic mip bases apply to widths from 32 up to 1024 texels, or up to 512 for 32-bit
    // formats.
    const uint32_t maxTw = bpp < 32 ? 10 : 9;
    // MTBA is read from TEX1 as it stands now, so setting it afterwards has no effect on the mip
    // bases until TEX0 is written again.
    if (TEX1Register(c.TEX1).MTBA && tex0.PSM < PSM_Z_32 && tw >= 5 && tw <= maxTw) {
        // Mip bases packed after level 0, as the GS computes them.
        const uint32_t size = (bpp / 4) << (2 * tw);
        MIPTBPRegister m(c.MIPTBP1);
        const uint32_t tbp1 = static_cast<uint32_t>(tex0.TBP0) + size / 512;
        const uint32_t tbw1 = tw < 7 ? 1 : (1u << tw) / 128;
        const uint32_t tbp2 = tbp1 + (size > 2048 ? size : 2048) / 2048;
        const uint32_t tbw2 = (tbw1 > 2 ? tbw1 : 2) / 2;
        const uint32_t tbp3 = tbp2 + (size < 8192 ? 1 : size / 8192);
        const uint32_t tbw3 = tbw1 < 4 ? 1 : (tbw1 > 2 ? tbw1 : 2) / 4;
        // The base and width fields wrap to 14 and 6 bits. Only levels 1 to 3 are set; MIPTBP2
        // keeps its value.
        m.TBP1 = tbp1 & 0x3FFF;
        m.TBW1 = tbw1 & 0x3F;
        m.TBP2 = tbp2 & 0x3FFF;
        m.TBW2 = tbw2 & 0x3F;
        m.TBP3 = tbp3 & 0x3FFF;
        m.TBW3 = tbw3 & 0x3F;
        StoreContextRegister(i, &GSDrawContext::MIPTBP1, kDirtyMiptbp1, m.u64, kMaskMiptbp);
    }
    WriteTex0(i, tex0.u64);
}

template <int i>
void GSState::WriteTex2(const uint8_t* data)
{
    // TEX2 replaces the format in bits 20-25 and the CLUT fields from bit 37 up; base, width, size
    // and function stay from TEX0. The merged value goes straight to WriteTex0, so no mip bases
    // are computed.
    constexpr uint64_t kTaken = (uint64_t{0x3F} << 20) | (~uint64_t{0} << 37);
    const uint64_t v = (env.ctxt[i].TEX0 & ~kTaken) | (GSLoad64(data) & kTaken);
    WriteTex0(i, v);
}

template <int i>
void GSState::WriteClamp(const uint8_t* data)
{
    StoreContextRegister(i, &GSDrawContext::CLAMP, kDirtyClamp, GSLoad64(data), kMaskClamp);
}

template <int i>
void GSState::WriteTex1(const uint8_t* data)
{
    StoreContextRegister(i, &GSDrawContext::TEX1, kDirtyTex1, GSLoad64(data), kMaskTex1);
}

template <int i>
void GSState::WriteMiptbp1(const uint8_t* data)
{
    StoreContextRegister(i, &GSDrawContext::MIPTBP1, kDirtyMiptbp1, GSLoad64(data), kMaskMiptbp);
}

template <int i>
void GSState::WriteMiptbp2(const uint8_t* data)
{
    StoreContextRegister(i, &GSDrawContext::MIPTBP2, kDirtyMiptbp2, GSLoad64(data), kMaskMiptbp);
}

// Stores the value without marking anything dirty, unlike the registers around it.
void GSState::WriteTexclut(const uint8_t* data) { env.TEXCLUT = GSLoad64(data); }

void GSState::WriteTexa(const uint8_t* data)
{
    StoreRegister(&GSEnvRegisters::TEXA, kDirtyTexa, GSLoad64(data), kMaskTexa);
}

void GSState::WriteTexflush(const uint8_t*)
{
    // A flush is noted only while TEX0 is not already marked dirty.
    if (!(dirtyRegisters & kDirtyTex0))
        texFlushPending = 1;
}

// ---- Geometry registers ----

template <int i>
void GSState::WriteXyoffset(const uint8_t* data)
{
    const uint64_t raw = GSLoad64(data);
    // Two different comparisons: the dirty bit is judged against the values of the queued draw,
    // the early return below against the live register. The first has to run even when the second
    // finds nothing to do.
    UpdateContextDirty(i, kDirtyXyoffset, raw, drawnEnv.ctxt[i].XYOFFSET, kMaskXyoffset);
    const uint64_t v = raw & kMaskXyoffset;
    GSDrawContext& c = env.ctxt[i];
    if (v == c.XYOFFSET)
        return;
    // The masked value is stored, so unused bits cannot cause a needless update. The scissor
    // depends on the offset and has to be recomputed before the derived context state is
    // refreshed.
    c.XYOFFSET = v;
    c.UpdateScissor();
    RefreshContextDerived();
}

template <int i>
void GSState::WriteScissor(const uint8_t* data)
{
    const uint64_t v = GSLoad64(data);
    UpdateContextDirty(i, kDirtyScissor, v, drawnEnv.ctxt[i].SCISSOR, kMaskScissor);
    GSDrawContext& c = env.ctxt[i];
    // The raw value is compared and stored here, so a change in unused bits recomputes the scissor
    // though it does not count as dirty.
    if (v == c.SCISSOR)
        return;
    c.SCISSOR = v;
    c.UpdateScissor();
    RefreshContextDerived();
}

void GSState::WriteScanmsk(const uint8_t* data)
{
    const uint64_t v = GSLoad64(data);
    StoreRegister(&GSEnvRegisters::SCANMSK, kDirtyScanmsk, v, 3);
    // Modes 2 and 3 restart the countdown at each write, even when the value is the same.
    if (v & 2)
        scanMaskCountdown = 2;
}

// ---- Pixel operations ----

template <int i>
void GSState::WriteAlpha(const uint8_t* data)
{
    uint64_t v = GSLoad64(data);
    // The reserved selector 3 reads as 2.
    for (int k = 0; k < 4; k++)
        if (((v >> (2 * k)) & 3) == 3)
            v &= ~(uint64_t{1} << (2 * k));
    StoreContextRegister(i, &GSDrawContext::ALPHA, kDirtyAlpha, v, kMaskAlpha);
}

void GSState::WriteDimx(const uint8_t* data)
{
    StoreRegister(&GSEnvRegisters::DIMX, kDirtyDimx, GSLoad64(data), kMaskDimx);
}

void GSState::WriteDthe(const uint8_t* data)
{
    StoreRegister(&GSEnvRegisters::DTHE, kDirtyDthe, GSLoad64(data), 1);
}

void GSState::WriteColclamp(const uint8_t* data)
{
    StoreRegister(&GSEnvRegisters::COLCLAMP, kDirtyColclamp, GSLoad64(data), 1);
}

template <int i>
void GSState::WriteTest(const uint8_t* data)
{
    StoreContextRegister(i, &GSDrawContext::TEST, kDirtyTest, GSLoad64(data), kMaskTest);
}

void GSState::WritePabe(const uint8_t* data)
{
    StoreRegister(&GSEnvRegisters::PABE, kDirtyPabe, GSLoad64(data), 1);
}

void GSState::WriteFogcol(const uint8_t* data)
{
    StoreRegister(&GSEnvRegisters::FOGCOL, kDirtyFogcol, GSLoad64(data), kMaskFogcol);
}

template <int i>
void GSState::WriteFba(const uint8_t* data)
{
    StoreContextRegister(i, &GSDrawContext::FBA, kDirtyFba, GSLoad64(data), 1);
}

template <int i>
void GSState::WriteFrame(const uint8_t* data)
{
    uint64_t v = GSLoad64(data);
    GSDrawContext& c = env.ctxt[i];
    // The width field is bits 16-21. Bit 21 set means 32 or more, and the width is held at 32: a
    // written 40 becomes 32.
    if (v & (uint64_t{1} << 21))
        v = (v & ~(uint64_t{0x3F} << 16)) | (uint64_t{32} << 16);
    // The depth buffer has a depth format unless the frame itself has one.
    if ((v & kDepthFormatBits) == kDepthFormatBits)
        c.ZBUF &= ~kDepthFormatBits;
    else
        c.ZBUF |= kDepthFormatBits;
    const bool addressChanged = ((v ^ c.FRAME) & kFrameAddressFields) != 0;
    FRAMERegister f(v);
    // The upper-bits formats are drawn as 32-bit colour with the other bits protected. A set FBMSK
    // bit blocks writing, so 8H leaves bits 24-31 open, 4HL bits 24-27 and 4HH bits 28-31.
    switch (f.PSM) {
    case PSM_P_8H: f.PSM = PSM_C_32; f.FBMSK = 0x00FFFFFF; break;
    case PSM_P_4HL: f.PSM = PSM_C_32; f.FBMSK = 0xF0FFFFFF; break;
    case PSM_P_4HH: f.PSM = PSM_C_32; f.FBMSK = 0x0FFFFFFF; break;
    default: break;
    }
    // UpdateAddressing works on the context, so the register has to be stored first. The dirty
    // test comes last and sees the value after the substitution.
    c.FRAME = f.u64;
    if (addressChanged)
        c.UpdateAddressing(mem);
    UpdateContextDirty(i, kDirtyFrame, c.FRAME, drawnEnv.ctxt[i].FRAME, kMaskFrame);
}

template <int i>
void GSState::WriteZbuf(const uint8_t* data)
{
    uint64_t v = GSLoad64(data);
    GSDrawContext& c = env.ctxt[i];
    // Applies the rule of WriteFrame from the other side, so the pair ends up consistent whichever
    // of the two registers is written first.
    if ((c.FRAME & kDepthFormatBits) == kDepthFormatBits)
        v &= ~kDepthFormatBits;
    else
        v |= kDepthFormatBits;
    const bool addressChanged = ((v ^ c.ZBUF) & kZbufAddressFields) != 0;
    c.ZBUF = v;
    if (addressChanged)
        c.UpdateAddressing(mem);
    UpdateContextDirty(i, kDirtyZbuf, c.ZBUF, drawnEnv.ctxt[i].ZBUF, kMaskZbuf);
}

// ---- Transfer registers ----

void GSState::StoreTransferRegister(uint64_t GSEnvRegisters::*reg, uint64_t value)
{
    // A pending transfer belongs to the old register values, so it has to be flushed before the
    // new one is stored. Writing the same value again costs no flush.
    if (value != env.*reg)
        FlushPendingTransfer();
    env.*reg = value;
}

void GSState::WriteBitbltbuf(const uint8_t* data)
{
    StoreTransferRegister(&GSEnvRegisters::BITBLTBUF, GSLoad64(data));
}

void GSState::WriteTrxpos(const uint8_t* data)
{
    StoreTransferRegister(&GSEnvRegisters::TRXPOS, GSLoad64(data));
}

void GSState::WriteTrxreg(const uint8_t* data)
{
    StoreTransferRegister(&GSEnvRegisters::TRXREG, GSLoad64(data));
}

void GSState::WriteHwreg(const uint8_t* data)
{
    // Takes eight bytes of image data, and only while the direction is an upload; otherwise the
    // value is dropped.
    if ((env.TRXDIR & 3) == 0)
        WriteImageData(data, 8);
}
