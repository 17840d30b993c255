/*
 * Turns GIF packets into GS register state, primitives, image transfers and a latched display
 * picture. A packet enters through processGifPacket, which either recognises a complete image
 * upload or walks its tags; vertex writes queue a vertex and kick, and a kick that completes a
 * primitive may hand it to the back end. finishFrame snapshots the display registers, has the back
 * end build the picture and keeps it for takeDisplayedFrame. deviceMutex_ guards the register
 * state, frameMutex_ the picture building and latchMutex_ the kept picture; where deviceMutex_ is
 * held with another, it is taken first.
 */
#include "PS2GsDevice.h"

#include "GSCpuBackend.h"
#include "GSRasterFields.h"
#include "GraphicsFaults.h"
#include "GraphicsHooks.h"
#include "PS2Memory.h"
#include "Vif1Worker.h"

#include "GS/GSRegisterNumbers.h"
#include "common/GifTag.h"
#include "common/UnalignedWords.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Vertices that complete a primitive, indexed by PRIM type: 1 for a point, 3 for a triangle, 2 for
// a sprite. The reserved type's 0 is not compared, since vertexKick returns before that.
constexpr uint32_t kVerticesNeeded[8] = {1, 2, 2, 3, 3, 3, 2, 0};
constexpr uint32_t kVertexSlots = 6;
// A PACKED tag (16), four A+D qwords (64) and an IMAGE tag (16); the pixel data follows directly.
constexpr uint32_t kUploadHeaderBytes = 96;
constexpr uint32_t kFrameTraceCap = 400;
constexpr uint32_t kCsrSignal = 1u << 0, kCsrFinish = 1u << 1;

using namespace gs_registers;

using raster_fields::field;

float asFloat(uint32_t bitsValue)
{
    float f;
    std::memcpy(&f, &bitsValue, 4);
    return f;
}

// Q of RGBAQ and ST: a zero (of either sign) reads as 1.0.
float qValue(uint32_t bitsValue)
{
    return (bitsValue & 0x7FFFFFFF) == 0 ? 1.0f : asFloat(bitsValue);
}

}  // namespace

PS2GsDevice::PS2GsDevice() : PS2GsDevice(false) {}

// With drawAlways the device draws even when a GIF packet hook is installed; the default
// constructor leaves drawing to such a hook.
PS2GsDevice::PS2GsDevice(bool drawAlways)
    : backend_(std::make_unique<GSCpuBackend>()), drawAlways_(drawAlways)
{
    for (GSRasterVertex& v : vertices_)
        v = GSRasterVertex{};
    reset();
}

PS2GsDevice::~PS2GsDevice() = default;

void PS2GsDevice::attachMemory(uint8_t* gsMemory, uint64_t size, uint64_t* privileged)
{
    {
        // The inner scope ends this lock before reset(), which takes deviceMutex_ itself.
        std::lock_guard lock(deviceMutex_);
        gsMemory_ = gsMemory;
        gsMemorySize_ = size;
        privileged_ = privileged;
        if (!backend_)
            backend_ = std::make_unique<GSCpuBackend>();
        backend_->attachVram(gsMemory, uint32_t(std::min<uint64_t>(size, 0xFFFFFFFF)));
    }
    reset();
}

// The caller holds deviceMutex_. The vertex slots keep their old contents, but with vertexCount_
// at 0 they are rewritten before a primitive reads them.
void PS2GsDevice::resetLocked()
{
    for (GSRasterContext& c : contexts_) {
        c = GSRasterContext{};
        c.ZPSM = 0;
        // Ten 64-pixel units make 640 pixels, matching the scissor columns 0 to 639 set below.
        c.FBW = 10;
        c.SCAX1 = 639;
        c.SCAY1 = 447;
    }
    effective_ = primSet_ = prmodeSet_ = GSRasterAttributes{};
    R_ = G_ = B_ = A_ = 0x80;
    Q_ = 1.0f;
    S_ = T_ = 0;
    U_ = V_ = 0;
    FOG_ = 0;
    fogR_ = fogG_ = fogB_ = 0;
    AC_ = 1;
    PABE_ = 0;
    SCANMSK_ = DIMX_ = DTHE_ = COLCLAMP_ = 0;
    TA0_ = AEM_ = TA1_ = 0;
    texclut_ = GSRasterTexClut{};
    transferRegs_ = GSRasterTransfer{};
    transferRegs_.XDIR = kXdirOff;
    vertexCount_ = 0;
    copySourceTbp_ = copySourceTbw_ = copyUnused_ = copyDestinationFbp_ = 0;
    copySourcePsm_ = copyValid_ = 0;
    packetsProcessed_ = 0;
}

// The two locks are taken one after the other, not nested. Once the latch is cleared,
// takeDisplayedFrame answers false until finishFrame latches another picture.
void PS2GsDevice::reset()
{
    {
        std::lock_guard lock(deviceMutex_);
        resetLocked();
        if (backend_) {
            backend_->flush();
            backend_->endFrame(kEndFrameReset);
            backend_->reset();
        }
    }
    std::lock_guard lock(latchMutex_);
    latchPixels_.clear();
    latchWidth_ = latchHeight_ = 0;
    latchDisplayBase_ = latchSourceBase_ = 0;
    latchFromCopy_ = latchHasFrame_ = 0;
}

void PS2GsDevice::storePrivileged(uint32_t slot, uint64_t value)
{
    // Guest reads and the host's V-blank snapshot read these on other threads.
    if (privileged_)
        std::atomic_ref<uint64_t>(privileged_[slot]).store(value, std::memory_order_relaxed);
}

// The device lock is held for the whole packet, so packets from different threads cannot mix their
// register writes.
void PS2GsDevice::processGifPacket(const uint8_t* data, uint32_t size)
{
    if (!data || size < 16)
        return;
    std::lock_guard lock(deviceMutex_);
    if (!backend_)
        return;
    ++packetsProcessed_;
    if (takeUploadShortcut(data, size))
        return;
    walk(data, size, !leavesDrawingToHook());
}

// Handles a packet that is exactly one host-to-local upload without walking it. Every test comes
// before the first state change, so a false answer leaves the packet whole for walk().
bool PS2GsDevice::takeUploadShortcut(const uint8_t* data, uint32_t size)
{
    if (size < kUploadHeaderBytes)
        return false;
    const GifTag first = GifTag::read(data);
    if (first.flg() != kGifFlgPacked || first.nloop() != 4 || first.nreg() != 1 || first.reg(0) != kPackedAd)
        return false;
    static constexpr uint8_t kOrder[4] = {kRegBitbltbuf, kRegTrxpos, kRegTrxreg, kRegTrxdir};
    uint64_t values[4];
    for (int i = 0; i < 4; ++i) {
        const uint8_t* q = data + 16 + 16 * i;
        // The low byte of an A+D qword's upper half names the register; another order or another
        // register sends the packet to the general walk.
        if (uint8_t(load64(q + 8)) != kOrder[i])
            return false;
        values[i] = load64(q);
    }
    if (field(values[3], 0, 2) != kXdirHostToLocal || field(values[2], 0, 12) == 0 || field(values[2], 32, 12) == 0)
        return false;
    const GifTag second = GifTag::read(data + 80);
    // The size must match exactly: an IMAGE tag with NLOOP 256 carries 4096 bytes, so the packet
    // must be 4192 bytes long.
    if (second.flg() != kGifFlgImage || second.nloop() == 0 || size != kUploadHeaderBytes + second.nloop() * 16)
        return false;
    // The first three registers go through the normal write; TRXDIR's part is done by hand below,
    // so the transfer begins once, after its buffer, position and size are set.
    for (int i = 0; i < 3; ++i)
        writeRegister(kOrder[i], values[i]);
    transferRegs_.XDIR = field(values[3], 0, 2);
    backend_->beginTransfer(currentTransfer());
    backend_->writeTransferData(data + kUploadHeaderBytes, second.nloop() * 16);
    return true;
}

// One walk over the packet's tags. With `everything` each register and vertex
// is written as the GS would; without it (a hook draws) only A+D writes and
// image data reach the device, and register lists are stepped over whole.
void PS2GsDevice::walk(const uint8_t* data, uint32_t size, bool everything)
{
    uint32_t offset = 0;
    // Each step is checked or clamped against the bytes left, so offset cannot pass size and the
    // unsigned difference cannot wrap. A tail shorter than a tag is ignored.
    while (size - offset >= 16) {
        const GifTag tag = GifTag::read(data + offset);
        offset += 16;
        if (everything) {
            // Q returns to 1.0 at each tag, so vertices that need another Q must get it from a
            // register write after the tag.
            Q_ = 1.0f;
            if (tag.pre())
                writePrim(tag.prim());
        }
        switch (tag.flg()) {
        case kGifFlgPacked:
            // One qword per register, with the descriptors repeating every NREG qwords: with NREG
            // 3, qwords 0 to 5 use descriptors 0, 1, 2, 0, 1, 2.
            for (uint64_t i = 0; i < uint64_t(tag.nloop()) * tag.nreg(); ++i) {
                if (size - offset < 16) {
                    reportGraphicsFault(GraphicsFault::GifPacketTruncated, "GIF packet ends inside a PACKED tag",
                                        size);
                    return;
                }
                const uint8_t descriptor = tag.reg(uint32_t(i % tag.nreg()));
                if (everything)
                    writePackedRegister(descriptor, load64(data + offset), load64(data + offset + 8));
                else if (descriptor == kPackedAd)
                    writeRegister(data[offset + 8], load64(data + offset));
                offset += 16;
            }
            break;
        case kGifFlgReglist: {
            // The list is skipped by its length; one that runs past the packet ends the walk
            // without a report.
            if (!everything) {
                const uint64_t bytes = tag.dataBytes();
                if (bytes > size - offset)
                    return;
                offset += uint32_t(bytes);
                break;
            }
            const uint64_t count = uint64_t(tag.nloop()) * tag.nreg();
            for (uint64_t i = 0; i < count; ++i) {
                if (size - offset < 8) {
                    reportGraphicsFault(GraphicsFault::GifPacketTruncated, "GIF packet ends inside a REGLIST tag",
                                        size);
                    return;
                }
                writeRegister(tag.reg(uint32_t(i % tag.nreg())), load64(data + offset));
                offset += 8;
            }
            // Registers are 8 bytes but tags start on whole qwords, so an odd count has 8 bytes of
            // padding: three registers take 24 bytes and the next tag is at 32.
            if (count & 1)
                offset += std::min<uint32_t>(8, size - offset);
            break;
        }
        case kGifFlgImage: {
            // Image data cut off by the packet's end is passed on as far as it goes.
            const uint32_t bytes = uint32_t(std::min<uint64_t>(uint64_t(tag.nloop()) * 16, size - offset));
            backend_->writeTransferData(data + offset, bytes);
            offset += bytes;
            break;
        }
        default: break;
        }
    }
}

// The type is taken from PRIM in either mode, the other attributes only while AC is 1. Dropping
// the queued vertices means a strip or fan does not continue across a PRIM write.
void PS2GsDevice::writePrim(uint64_t value)
{
    primSet_ = raster_fields::attributes(value);
    if (AC_ == 1)
        effective_ = primSet_;
    else
        effective_.type = primSet_.type;
    vertexCount_ = 0;
}

// Fills the slot at vertexCount_ without advancing it; vertexKick must follow. Colour, Q and
// texture coordinates are captured here, so they must be written before the position. The modulo
// matters for the reserved type, whose count keeps growing until the next PRIM write.
void PS2GsDevice::queueVertex(float x, float y, double z, uint8_t fog)
{
    GSRasterVertex& v = vertices_[vertexCount_ % kVertexSlots];
    v.X = x;
    v.Y = y;
    v.Z = z;
    v.R = R_, v.G = G_, v.B = B_, v.A = A_;
    v.Q = Q_;
    v.S = S_, v.T = T_;
    v.U = U_, v.V = V_;
    v.FOG = fog;
}

// Takes one PACKED qword as two halves; the fields lie at other bits than in the 64-bit registers
// that writeRegister decodes.
void PS2GsDevice::writePackedRegister(uint8_t descriptor, uint64_t low, uint64_t high)
{
    switch (descriptor) {
    case kPackedPrim: writePrim(field(low, 0, 11)); break;
    case kPackedRgbaq:
        // Each colour byte sits at the bottom of its own 32-bit word. This form leaves Q_ alone,
        // so Q comes from the last ST.
        R_ = uint8_t(low), G_ = uint8_t(low >> 32), B_ = uint8_t(high), A_ = uint8_t(high >> 32);
        break;
    case kPackedSt:
        S_ = asFloat(uint32_t(low));
        T_ = asFloat(uint32_t(low >> 32));
        Q_ = qValue(uint32_t(high));
        break;
    case kPackedUv: U_ = uint16_t(field(low, 0, 14)), V_ = uint16_t(field(low, 32, 14)); break;
    case kPackedXyzf2:
    case kPackedXyzf3:
        // The fog value also stays in FOG_, where later vertices without a fog field of their own
        // pick it up.
        FOG_ = uint8_t(field(high, 36, 8));
        queueVertex(float(field(low, 0, 16)) / 16.0f, float(field(low, 32, 16)) / 16.0f, field(high, 4, 24), FOG_);
        // Bit 47 of the upper half, like the XYZF3 descriptor, advances the vertex queue without
        // drawing.
        vertexKick(descriptor == kPackedXyzf2 && !((high >> 47) & 1));
        break;
    case kPackedXyz2:
    case kPackedXyz3:
        // Positions are 12.4 fixed point: 0x8008 / 16 gives 2048.5.
        queueVertex(float(field(low, 0, 16)) / 16.0f, float(field(low, 32, 16)) / 16.0f,
                    double(float(uint32_t(high))), FOG_);
        vertexKick(descriptor == kPackedXyz2 && !((high >> 47) & 1));
        break;
    case kPackedFog: FOG_ = uint8_t(field(high, 36, 8)); break;
    case kPackedAd: writeRegister(uint8_t(high), low); break;
    case kPackedNop: break;
    // These descriptors equal their register numbers and carry the plain 64-bit value in the low
    // half.
    case 6: case 7: case 8: case 9: writeRegister(descriptor, low); break;
    default: break;
    }
}

// The palette load uses the TEXCLUT value current at this moment, so TEXCLUT must be written
// before TEX0 or TEX2.
void PS2GsDevice::writeTex0(GSRasterContext& c, uint64_t v)
{
    raster_fields::setTex0(c.tex0, v);
    backend_->loadClut(c.tex0, texclut_);
}

// Changes only the format and palette fields; the texture's base, width, size and function stay
// from the last TEX0.
void PS2GsDevice::writeTex2(GSRasterContext& c, uint64_t v)
{
    raster_fields::setTex2(c.tex0, v);
    backend_->loadClut(c.tex0, texclut_);
}

void PS2GsDevice::writeFrame(int index, uint64_t v)
{
    GSRasterContext& c = contexts_[index];
    raster_fields::setFrame(c, v);
    const bool trace = gsTraceEnabled();
    static std::atomic<uint32_t> traced{0};
    // Prints a context's FRAME value only when it differs from the last one traced; the cap is
    // shared by both contexts.
    if (trace && v != lastTracedFrame_[index] && traced.load(std::memory_order_relaxed) < kFrameTraceCap) {
        traced.fetch_add(1, std::memory_order_relaxed);
        lastTracedFrame_[index] = v;
        std::fprintf(stderr, "[gs-trace] FRAME_%d fbp=%u fbw=%u psm=%u fbmsk=%08x\n", index + 1, c.FBP, c.FBW,
                     unsigned(c.PSM), c.FBMSK);
    }
}

GSRasterTransfer PS2GsDevice::currentTransfer() const
{
    return transferRegs_;
}

// Applies one register in its 64-bit form, as A+D and REGLIST deliver it. The registers of the two
// contexts have consecutive numbers, so subtracting the first gives the context index 0 or 1.
void PS2GsDevice::writeRegister(uint8_t reg, uint64_t v)
{
    switch (reg) {
    case kRegPrim: writePrim(v); break;
    case kRegRgbaq:
        R_ = uint8_t(v), G_ = uint8_t(v >> 8), B_ = uint8_t(v >> 16), A_ = uint8_t(v >> 24);
        Q_ = qValue(uint32_t(v >> 32));
        break;
    case kRegSt: S_ = asFloat(uint32_t(v)), T_ = asFloat(uint32_t(v >> 32)); break;
    case kRegUv: U_ = uint16_t(field(v, 0, 14)), V_ = uint16_t(field(v, 16, 14)); break;
    case kRegXyzf2:
    case kRegXyzf3:
        FOG_ = uint8_t(v >> 56);
        queueVertex(float(field(v, 0, 16)) / 16.0f, float(field(v, 16, 16)) / 16.0f, field(v, 32, 24), FOG_);
        vertexKick(reg == kRegXyzf2);
        break;
    case kRegXyz2:
    case kRegXyz3:
        queueVertex(float(field(v, 0, 16)) / 16.0f, float(field(v, 16, 16)) / 16.0f, double(uint32_t(v >> 32)), FOG_);
        vertexKick(reg == kRegXyz2);
        break;
    case kRegTex0_1: case kRegTex0_2: writeTex0(contexts_[reg - kRegTex0_1], v); break;
    case kRegClamp1: case kRegClamp2: contexts_[reg - kRegClamp1].CLAMP = v; break;
    case kRegFog: FOG_ = uint8_t(v >> 56); break;
    case kRegTex1_1: case kRegTex1_2: contexts_[reg - kRegTex1_1].TEX1 = v; break;
    case kRegTex2_1: case kRegTex2_2: writeTex2(contexts_[reg - kRegTex2_1], v); break;
    case kRegXyoffset1: case kRegXyoffset2: raster_fields::setXyoffset(contexts_[reg - kRegXyoffset1], v); break;
    case kRegPrmodecont:
        AC_ = uint8_t(v & 1);
        // Both PRIM and PRMODE are kept as last written, so switching AC brings back the right set
        // of attributes; the type still comes from PRIM.
        effective_ = AC_ ? primSet_ : prmodeSet_;
        effective_.type = primSet_.type;
        break;
    case kRegPrmode:
        prmodeSet_ = raster_fields::attributes(v);
        if (AC_ == 0) {
            effective_ = prmodeSet_;
            effective_.type = primSet_.type;
        }
        break;
    case kRegTexclut: texclut_ = raster_fields::texClut(v); break;
    case kRegScanmsk: SCANMSK_ = v; break;
    case kRegDimx: DIMX_ = v; break;
    case kRegDthe: DTHE_ = v; break;
    case kRegColclamp: COLCLAMP_ = v; break;
    case kRegMiptbp1_1: case kRegMiptbp1_2: contexts_[reg - kRegMiptbp1_1].MIPTBP1 = v; break;
    case kRegMiptbp2_1: case kRegMiptbp2_2: contexts_[reg - kRegMiptbp2_1].MIPTBP2 = v; break;
    case kRegTexa:
        TA0_ = uint8_t(v), AEM_ = uint8_t(field(v, 15, 1)), TA1_ = uint8_t(v >> 32);
        break;
    case kRegFogcol: fogR_ = uint8_t(v), fogG_ = uint8_t(v >> 8), fogB_ = uint8_t(v >> 16); break;
    case kRegTexflush: backend_->flushTexturePageCache(); break;
    case kRegScissor1: case kRegScissor2: raster_fields::setScissor(contexts_[reg - kRegScissor1], v); break;
    case kRegAlpha1: case kRegAlpha2: contexts_[reg - kRegAlpha1].ALPHA = v; break;
    case kRegTest1: case kRegTest2: contexts_[reg - kRegTest1].TEST = v; break;
    case kRegFba1: case kRegFba2: contexts_[reg - kRegFba1].FBA = v; break;
    case kRegPabe: PABE_ = uint8_t(v & 1); break;
    case kRegFrame1: case kRegFrame2: writeFrame(reg - kRegFrame1, v); break;
    case kRegZbuf1: case kRegZbuf2: raster_fields::setZbuf(contexts_[reg - kRegZbuf1], v); break;
    case kRegBitbltbuf:
        transferRegs_.SBP = field(v, 0, 14);
        transferRegs_.SBW = uint8_t(field(v, 16, 6));
        transferRegs_.SPSM = uint8_t(field(v, 24, 6));
        transferRegs_.DBP = field(v, 32, 14);
        transferRegs_.DBW = uint8_t(field(v, 48, 6));
        transferRegs_.DPSM = uint8_t(field(v, 56, 6));
        break;
    case kRegTrxpos:
        transferRegs_.SSAX = uint16_t(field(v, 0, 11));
        transferRegs_.SSAY = uint16_t(field(v, 16, 11));
        transferRegs_.DSAX = uint16_t(field(v, 32, 11));
        transferRegs_.DSAY = uint16_t(field(v, 48, 11));
        transferRegs_.DIR = uint8_t(field(v, 59, 2));
        break;
    case kRegTrxreg:
        transferRegs_.RRW = uint16_t(field(v, 0, 12));
        transferRegs_.RRH = uint16_t(field(v, 32, 12));
        break;
    case kRegTrxdir:
        // The direction write starts the transfer with the buffer, position and size registers as
        // they stand, so those must be written first.
        transferRegs_.XDIR = field(v, 0, 2);
        backend_->beginTransfer(currentTransfer());
        break;
    // The register's 8 bytes are image data for the current transfer, the same as a piece of an
    // IMAGE tag.
    case kRegHwreg: {
        uint8_t bytes[8];
        store64(bytes, v);
        backend_->writeTransferData(bytes, 8);
        break;
    }
    case kRegPrivDispfb1: storePrivileged(kGsDispfb1, v); break;
    case kRegPrivDisplay1: storePrivileged(kGsDisplay1, v); break;
    case kRegPrivDispfb2: storePrivileged(kGsDispfb2, v); break;
    case kRegPrivDisplay2: storePrivileged(kGsDisplay2, v); break;
    case kRegPrivBgcolor: storePrivileged(kGsBgcolor, v); break;
    case kRegSignal:
    case kRegLabel:
        if (privileged_) {
            std::atomic_ref<uint64_t> siglblid(privileged_[kGsSiglblid]);
            const uint64_t id = v & 0xFFFFFFFF, mask = v >> 32;
            // SIGNAL owns the low 32 bits of SIGLBLID and LABEL the high 32.
            const int shift = reg == kRegSignal ? 0 : 32;
            uint64_t old = siglblid.load(std::memory_order_relaxed), next;
            // Only bits set in the mask change: a part of 0xAB34 with ID 0x12 and mask 0xFF
            // becomes 0xAB12. The exchange retries with the fresh value if another thread changed
            // the register, so the other half is not lost.
            do {
                const uint64_t part = (old >> shift) & 0xFFFFFFFF;
                next = (old & ~(0xFFFFFFFFull << shift)) | (((part & ~mask) | (id & mask)) << shift);
            } while (!siglblid.compare_exchange_weak(old, next, std::memory_order_relaxed));
            // LABEL updates its ID silently; only SIGNAL raises a status bit.
            if (reg == kRegSignal)
                std::atomic_ref<uint64_t>(privileged_[kGsCsr]).fetch_or(kCsrSignal, std::memory_order_relaxed);
        }
        break;
    case kRegFinish:
        // The back end is flushed before the FINISH bit is raised, so a guest polling CSR does not
        // see it ahead of the flush.
        backend_->flush();
        backend_->endFrame(kEndFrameFinish);
        if (privileged_)
            std::atomic_ref<uint64_t>(privileged_[kGsCsr]).fetch_or(kCsrFinish, std::memory_order_relaxed);
        break;
    default: break;
    }
}

// Counts the vertex just queued and, once the type has enough, draws if allowed and keeps what the
// next primitive shares. That upkeep also runs when nothing is drawn, so strips and fans stay in
// step.
void PS2GsDevice::vertexKick(bool drawing)
{
    ++vertexCount_;
    const uint32_t type = effective_.type & 7;
    if (type == kPrimReserved)
        return;
    if (vertexCount_ < kVerticesNeeded[type])
        return;
    if (drawing && backend_ && !leavesDrawingToHook()) {
        GSRasterPrimitive p;
        buildPrimitive(p);
        detectDisplayCopy(p);
        backend_->drawPrimitive(p);
    }
    switch (type) {
    // A fan keeps its first vertex in slot 0 and moves the newest to slot 1, so one more vertex
    // completes the next triangle.
    case kPrimTriangleFan:
        vertices_[1] = vertices_[2];
        vertexCount_ = 2;
        break;
    // A strip shifts down by one: vertices 0, 1, 2 are followed by 1, 2, 3.
    case kPrimTriangleStrip:
        vertices_[0] = vertices_[1];
        vertices_[1] = vertices_[2];
        vertexCount_ = 2;
        break;
    case kPrimLineStrip:
        vertices_[0] = vertices_[1];
        vertexCount_ = 1;
        break;
    default: vertexCount_ = 0; break;
    }
}

// Copies the whole current state into the record, so later register writes do not change a
// primitive already handed over. Unused vertex entries get default values.
void PS2GsDevice::buildPrimitive(GSRasterPrimitive& p) const
{
    const uint32_t needed = std::min<uint32_t>(kVerticesNeeded[effective_.type & 7], 3);
    for (uint32_t i = 0; i < 3; ++i)
        p.vertices[i] = i < needed ? vertices_[i] : GSRasterVertex{};
    p.count = uint8_t(needed);
    // CTXT picks which of the two register contexts the primitive uses.
    p.context = contexts_[effective_.CTXT & 1];
    p.attributes = effective_;
    p.TA0 = TA0_, p.AEM = AEM_, p.TA1 = TA1_;
    p.texclut = texclut_;
    p.PABE = PABE_;
    p.SCANMSK = SCANMSK_, p.DIMX = DIMX_, p.DTHE = DTHE_, p.COLCLAMP = COLCLAMP_;
    p.fogR = fogR_, p.fogG = fogG_, p.fogB = fogB_;
    // TW and TH are powers of two, capped at 1024: TW 8 gives 256, and TW 12 still gives 1024.
    p.textureWidth = uint16_t(1u << std::min<uint32_t>(p.context.tex0.TW, 10));
    p.textureHeight = uint16_t(1u << std::min<uint32_t>(p.context.tex0.TH, 10));
    const uint64_t tex1 = p.context.TEX1;
    const uint32_t mmin = field(tex1, 6, 3);
    // One flag covers both filters: it is set when the magnification bit is 1 or when the
    // minification mode is 1 or has bit 2 set.
    p.bilinear = uint8_t(field(tex1, 5, 1) == 1 || mmin == 1 || (mmin & 4));
}

// Remembers a full-screen blended sprite that copies one buffer to another, so presentFrame can be
// told the copy's source as well as its destination. It runs before the primitive is drawn.
void PS2GsDevice::detectDisplayCopy(const GSRasterPrimitive& p)
{
    // The variable is read once per process; a value starting with 0 turns detection off.
    static const bool disabled = [] {
        const char* v = std::getenv("VAXO_DISPLAY_COPY");
        return v && v[0] == '0';
    }();
    if (disabled) {
        copyValid_ = 0;
        return;
    }
    const GSRasterContext& c = p.context;
    // Any primitive drawn into the remembered destination ends the old copy; a matching sprite may
    // set it again below.
    if (copyValid_ && c.FBP == copyDestinationFbp_)
        copyValid_ = 0;
    const GSRasterAttributes& a = p.attributes;
    if (a.type != kPrimSprite || p.count < 2 || !a.TME || !a.ABE || !a.FST || !a.CTXT)
        return;
    const uint32_t fix = field(c.ALPHA, 32, 8);
    if ((c.ALPHA & 0xFF) != 0x64 || (fix != 0x60 && fix != 0x80) || c.tex0.TBP0 == c.FBP)
        return;
    // The offsets are in sixteenths of a pixel and are subtracted to get window positions: OFX
    // 0x8000 is 2048, so a vertex at X 2048 lands on column 0.
    const int ofx = c.OFX / 16, ofy = c.OFY / 16;
    const int x0 = int(p.vertices[0].X) - ofx, y0 = int(p.vertices[0].Y) - ofy;
    const int x1 = int(p.vertices[1].X) - ofx, y1 = int(p.vertices[1].Y) - ofy;
    int minX = std::min(x0, x1), maxX = std::max(x0, x1), minY = std::min(y0, y1), maxY = std::max(y0, y1);
    // An empty extent is widened to one pixel, which the full-screen test below then rejects.
    if (maxX == minX)
        maxX = minX + 1;
    if (maxY == minY)
        maxY = minY + 1;
    // The sprite must start at or before 0, 0 and reach at least 640, 448; one ending at 639 or
    // 447 is not taken.
    if (minX > 0 || minY > 0 || maxX <= 639 || maxY <= 447)
        return;
    copySourceTbp_ = c.tex0.TBP0;
    copySourceTbw_ = c.tex0.TBW;
    copySourcePsm_ = c.tex0.PSM;
    copyDestinationFbp_ = c.FBP;
    copyValid_ = 1;
}

// Takes the display state under the device lock, builds the picture under the frame lock and
// publishes it under the latch lock, so a reader of the last picture waits only for the swap.
void PS2GsDevice::finishFrame()
{
    GSRasterDisplayInput input;
    {
        std::lock_guard lock(deviceMutex_);
        if (!backend_ || !privileged_) {
            // Without a back end or privileged registers there is no picture, so the old one is
            // dropped instead of being shown again.
            std::lock_guard latch(latchMutex_);
            latchPixels_.clear();
            latchWidth_ = latchHeight_ = 0;
            latchHasFrame_ = 0;
            return;
        }
        auto priv = [&](uint32_t slot) {
            return std::atomic_ref<uint64_t>(privileged_[slot]).load(std::memory_order_relaxed);
        };
        input.PMODE = priv(kGsPmode);
        input.SMODE2 = priv(kGsSmode2);
        input.DISPFB1 = priv(kGsDispfb1);
        input.DISPLAY1 = priv(kGsDisplay1);
        input.DISPFB2 = priv(kGsDispfb2);
        input.DISPLAY2 = priv(kGsDisplay2);
        input.BGCOLOR = priv(kGsBgcolor);
        input.vblankCount = priv(kGsVblankCount);
        for (int i = 0; i < 2; ++i) {
            GSRasterBuffer& b = i == 0 ? input.frame1 : input.frame2;
            b.base = contexts_[i].FBP;
            b.width = contexts_[i].FBW;
            b.PSM = contexts_[i].PSM;
            b.mask = contexts_[i].FBMSK;
        }
        input.copySource = {copySourceTbp_, copySourceTbw_, copySourcePsm_, 0};
        input.copyDestination = copyDestinationFbp_;
        input.copyValid = copyValid_;
    }
    GSRasterFrame frame;
    {
        std::lock_guard lock(frameMutex_);
        backend_->flush();
        backend_->endFrame(kEndFrameHostFrame);
        backend_->presentFrame(frame, input);
    }
    std::lock_guard latch(latchMutex_);
    // Swapping hands over the pixel storage without copying up to 512 rows under the lock.
    latchPixels_.swap(frame.pixels);
    latchWidth_ = frame.width;
    latchHeight_ = frame.height;
    latchDisplayBase_ = frame.displayBase;
    latchSourceBase_ = frame.sourceBase;
    latchFromCopy_ = frame.fromCopy;
    latchHasFrame_ = !latchPixels_.empty() && latchWidth_ && latchHeight_;
}

// Copies the latched picture with its rows packed tightly; it is not consumed, so a second call
// gets the same one. width and height must not be null, while the last three pointers may be.
bool PS2GsDevice::takeDisplayedFrame(std::vector<uint8_t>& out, uint32_t* width, uint32_t* height,
                                     uint32_t* displayBase, uint32_t* sourceBase, uint8_t* fromCopy)
{
    std::lock_guard lock(latchMutex_);
    auto clear = [&] {
        out.clear();
        *width = *height = 0;
        if (displayBase)
            *displayBase = 0;
        if (sourceBase)
            *sourceBase = 0;
        if (fromCopy)
            *fromCopy = 0;
        return false;
    };
    // The size is checked against the stored pixels before copying: a row may use at most 2560
    // bytes, and each row needs a full stride in the buffer.
    if (!latchHasFrame_ || latchWidth_ * 4 > kGsFrameStride ||
        uint64_t(latchHeight_) * kGsFrameStride > latchPixels_.size())
        return clear();
    *width = latchWidth_;
    *height = latchHeight_;
    if (displayBase)
        *displayBase = latchDisplayBase_;
    if (sourceBase)
        *sourceBase = latchSourceBase_;
    if (fromCopy)
        *fromCopy = latchFromCopy_;
    const size_t row = size_t(latchWidth_) * 4;
    out.resize(row * latchHeight_);
    // Drops the unused end of each row: at width 512, 2048 bytes are copied from every 2560.
    for (uint32_t y = 0; y < latchHeight_; ++y)
        std::copy_n(latchPixels_.data() + size_t(y) * kGsFrameStride, row, out.data() + y * row);
    return true;
}

uint32_t PS2GsDevice::readImageData(uint8_t* out, uint32_t bytes)
{
    // The wait lets queued packets reach the GS before the read, and comes before the lock because
    // handling a packet needs deviceMutex_ too.
    Vif1Worker::waitIdle();
    std::lock_guard lock(deviceMutex_);
    return backend_ ? backend_->readTransferData(out, bytes) : 0;
}

bool PS2GsDevice::leavesDrawingToHook() const { return !drawAlways_ && hasGifPacketHook(); }

// Replaces the back end with the given one, or with a new CPU back end if it is null, and leaves
// incoming empty. Holding both locks keeps packets and picture building out during the change.
void PS2GsDevice::ensureCpuBackend(std::unique_ptr<GSRasterBackend>& incoming)
{
    if (!incoming)
        incoming = std::make_unique<GSCpuBackend>();
    std::lock_guard device(deviceMutex_);
    std::lock_guard frame(frameMutex_);
    if (backend_) {
        backend_->flush();
        backend_->endFrame(kEndFrameReset);
        // A back end with its own memory image writes it back first, so the new one starts from
        // the current GS memory; the copy is limited to the smaller of the two sizes.
        if (gsMemory_) {
            std::vector<uint8_t> image;
            backend_->copyVram(image);
            if (!image.empty())
                std::memcpy(gsMemory_, image.data(), std::min<uint64_t>(image.size(), gsMemorySize_));
        }
    }
    backend_ = std::move(incoming);
    incoming.reset();
    backend_->attachVram(gsMemory_, uint32_t(std::min<uint64_t>(gsMemorySize_, 0xFFFFFFFF)));
}
