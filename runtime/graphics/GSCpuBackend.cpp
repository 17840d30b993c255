/*
 * Carries out transfers, CLUT loads, fills and single-pixel access directly on a borrowed GS
 * memory image, through tables of readers and writers indexed by pixel format. Methods that use
 * the shared state lock mutex_ and then call private helpers that do not lock; the mutex is not
 * recursive, so a helper must not call back into a locking method. A transfer begins in
 * beginTransfer: reads to the host and copies inside GS memory finish there, while host data
 * arrives later through writeTransferData. Bytes read back wait in a buffer for readTransferData.
 * For display, the image is copied under the lock and composed by a second instance.
 */
#include "GSCpuBackend.h"

#include "GraphicsFaults.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace {

// The formats whose texels are CLUT indices; loadClut ignores a texture in any other format.
bool isIndexed(uint32_t psm)
{
    return psm == kPsmT8 || psm == kPsmT8H || psm == kPsmT4 || psm == kPsmT4HL || psm == kPsmT4HH;
}

// Guards writeTransferData alone; the local-to-host and local-to-local paths do not ask it.
bool hostToLocalFormat(uint32_t psm)
{
    switch (psm) {
    case kPsmC32: case kPsmC24: case kPsmC16: case kPsmC16S: case kPsmT8: case kPsmT8H: case kPsmT4:
    case kPsmT4HL: case kPsmT4HH: case kPsmZ32: case kPsmZ24: case kPsmZ16: case kPsmZ16S: return true;
    default: return false;
    }
}

// A failed exchange puts the current value into old, so the loop compares again and stops once
// another thread has stored something as low. A NaN compares false and changes nothing.
void atomicMin(std::atomic<float>& a, float v)
{
    float old = a.load(std::memory_order_relaxed);
    while (v < old && !a.compare_exchange_weak(old, v, std::memory_order_relaxed)) {}
}
void atomicMax(std::atomic<float>& a, float v)
{
    float old = a.load(std::memory_order_relaxed);
    while (v > old && !a.compare_exchange_weak(old, v, std::memory_order_relaxed)) {}
}

}  // namespace

// Fields are reset one by one, so a draw counted on another thread meanwhile may land partly
// before and partly after the reset.
void GsDrawStats::clear()
{
    primitives.store(0, std::memory_order_relaxed);
    textured.store(0, std::memory_order_relaxed);
    for (auto& c : perType)
        c.store(0, std::memory_order_relaxed);
    for (int i = 0; i < 2; ++i) {
        fbp[i].store(0xFFFFFFFF, std::memory_order_relaxed);
        fbpCount[i].store(0, std::memory_order_relaxed);
    }
    minX.store(1e9f, std::memory_order_relaxed);
    minY.store(1e9f, std::memory_order_relaxed);
    maxX.store(-1e9f, std::memory_order_relaxed);
    maxY.store(-1e9f, std::memory_order_relaxed);
    lastColour.store(0, std::memory_order_relaxed);
}

bool gsTraceEnabled()
{
    static const bool enabled = std::getenv("VAXO_GS_TRACE") != nullptr;
    return enabled;
}

// One instance serves all backends: presentFrame composes with a separate backend, which must be
// able to print what the drawing one counted.
GsDrawStats& gsDrawStats()
{
    static GsDrawStats stats;
    return stats;
}

// Covers all 64 values of a six-bit PSM, so an index masked with 0x3F stays inside both tables.
GSCpuBackend::GSCpuBackend()
{
    buildGsSwizzleTables();
    for (uint32_t psm = 0; psm < 64; ++psm) {
        readers_[psm] = gsPixelReader(psm);
        writers_[psm] = gsPixelWriter(psm);
    }
    // No lock is needed, as no other thread can know the object yet.
    resetLocked();
}

GSCpuBackend::~GSCpuBackend() = default;

// The image is borrowed, not copied: it must stay valid until another one is attached or the
// backend is gone. A null image detaches. The size check comes before any change, so a throw
// leaves the earlier attachment working.
void GSCpuBackend::attachVram(uint8_t* image, uint32_t bytes)
{
    if (image && bytes < kGSMemorySize)
        throw std::invalid_argument("GS CPU backend requires at least 4 MiB of VRAM");
    std::lock_guard lock(mutex_);
    image_ = image;
    imageBytes_ = image ? bytes : 0;
    resetLocked();
}

void GSCpuBackend::reset()
{
    std::lock_guard lock(mutex_);
    resetLocked();
}

// Needs mutex_ held, or sole access as in the constructor. It drops the CLUT, the cached page and
// any transfer, but leaves the image and its contents alone.
void GSCpuBackend::resetLocked()
{
    std::memset(clut_, 0, sizeof clut_);
    cbp0_ = cbp1_ = 0;
    // The image may just have been exchanged, so a page cached from the old one must not be used
    // again.
    pageCache_.offset = kGsPageCacheEmpty;
    transfer_ = GSRasterTransfer{};
    transferX_ = transferY_ = transferTotal_ = transferDone_ = 0;
    transferState_ = kXdirOff;
    readBackPending_ = 0;
    readBack_.clear();
    readBackPosition_ = 0;
}

void GSCpuBackend::drawPrimitive(const GSRasterPrimitive& primitive)
{
    std::lock_guard lock(mutex_);
    if (!image_ || primitive.count == 0)
        return;
    if (gsTraceEnabled()) {
        GsDrawStats& s = gsDrawStats();
        s.primitives.fetch_add(1, std::memory_order_relaxed);
        s.textured.fetch_add(primitive.attributes.TME, std::memory_order_relaxed);
        // The mask keeps the index inside the eight counters.
        s.perType[primitive.attributes.type & 7].fetch_add(1, std::memory_order_relaxed);
        const uint32_t fbp = primitive.context.FBP;
        // The two slots go to the first two different FBPs since the last clear. Draws to FBP 0,
        // 70, 0 and 140 give slot 0 a count of 2 and slot 1 a count of 1; the draw to 140 appears
        // only in the total.
        for (int i = 0; i < 2; ++i) {
            uint32_t slot = s.fbp[i].load(std::memory_order_relaxed);
            if (slot == 0xFFFFFFFF || slot == fbp) {
                s.fbp[i].store(fbp, std::memory_order_relaxed);
                s.fbpCount[i].fetch_add(1, std::memory_order_relaxed);
                break;
            }
        }
        for (uint32_t i = 0; i < primitive.count && i < 3; ++i) {
            atomicMin(s.minX, primitive.vertices[i].X);
            atomicMin(s.minY, primitive.vertices[i].Y);
            atomicMax(s.maxX, primitive.vertices[i].X);
            atomicMax(s.maxY, primitive.vertices[i].Y);
        }
        // The count is known to be nonzero here, so the index runs from 0 to 2.
        const GSRasterVertex& last = primitive.vertices[std::min<uint32_t>(primitive.count, 3) - 1];
        s.lastColour.store(uint32_t(last.R) << 24 | uint32_t(last.G) << 16 | uint32_t(last.B) << 8 | last.A,
                           std::memory_order_relaxed);
    }
    dispatchPrimitive(primitive);
}

// CLD decides whether to load. Values 1 to 3 load unconditionally, with 2 and 3 also remembering
// CBP; 4 and 5 load only if CBP differs from the one remembered. With 100 in cbp0_, CLD 4 and CBP
// 100 returns, while CBP 101 is remembered and loaded. Only the address is compared, so a palette
// rewritten in place needs CLD 1, 2 or 3 to be loaded again.
void GSCpuBackend::loadClut(const GSRasterTex0& tex0, const GSRasterTexClut& texclut)
{
    std::lock_guard lock(mutex_);
    if (!image_ || !isIndexed(tex0.PSM))
        return;
    switch (tex0.CLD) {
    case 1: break;
    case 2: cbp0_ = tex0.CBP; break;
    case 3: cbp1_ = tex0.CBP; break;
    case 4:
        if (cbp0_ == tex0.CBP)
            return;
        cbp0_ = tex0.CBP;
        break;
    case 5:
        if (cbp1_ == tex0.CBP)
            return;
        cbp1_ = tex0.CBP;
        break;
    default: return;
    }
    loadClutEntries(tex0, texclut);
}

// Needs mutex_ held and an image attached. A CPSM that is neither a 16-bit nor a 32-bit or 24-bit
// colour format leaves the CLUT unchanged.
void GSCpuBackend::loadClutEntries(const GSRasterTex0& tex0, const GSRasterTexClut& texclut)
{
    const bool clut16 = tex0.CPSM == kPsmC16 || tex0.CPSM == kPsmC16S;
    const bool clut32 = tex0.CPSM == kPsmC32 || tex0.CPSM == kPsmC24;
    if (!clut16 && !clut32)
        return;
    // clut_ has 512 halves. A 16-bit palette can use them all, giving 32 starting points of 16
    // entries; a 32-bit one needs two halves for each colour, giving 256 entries and 16 starting
    // points.
    const uint32_t csaMask = clut16 ? 31 : 15, indexMask = clut16 ? 0x1FF : 0xFF;
    const bool fourBit = isFourBitPsm(tex0.PSM);
    const uint32_t count = fourBit ? 16 : 256;
    const uint32_t offset = (tex0.CSA & csaMask) * 16;
    auto readEntry = [&](uint32_t i) {
        if (tex0.CSM == 0) {
            // The palette is 16 pixels wide, and bits 3 and 4 of the index trade places: entries
            // 0-7 start the first row, 8-15 start the second, and 16-23 finish the first. Entry 53
            // (0x35) is at x 13, y 2.
            const uint32_t x = (i & 7) | ((i & 0x10) >> 1), y = ((i & 8) >> 3) | ((i & 0xE0) >> 4);
            return readPixelThroughPageCache(pageCache_, image_, tex0.CPSM, tex0.CBP, 1, x, y);
        }
        // Here the entries lie in one row, COV, starting at COU times 16: with COU 2, entry 5 is
        // at x 37.
        return readPixelThroughPageCache(pageCache_, image_, tex0.CPSM, tex0.CBP, std::max<uint32_t>(texclut.CBW, 1),
                                         texclut.COU * 16u + i, texclut.COV);
    };
    // A 32-bit colour is split, its upper half going 256 places further on. The index must
    // therefore stay below 256 for such palettes, which both loops below ensure.
    auto store = [&](uint32_t index, uint32_t value) {
        clut_[index] = uint16_t(value);
        if (clut32)
            clut_[index + 256] = uint16_t(value >> 16);
    };
    // CSM (bit 55) 0 is the console's CSM1 layout; 1 is CSM2.
    if (tex0.CSM == 1 || clut16 || fourBit) {
        // The target wraps round while the source starts at entry 0. A 256-entry, 16-bit palette
        // with CSA 31 fills 496-511 and then 0-239.
        for (uint32_t i = 0; i < count; ++i)
            store((offset + i) & indexMask, readEntry(i));
    } else {
        // This case does not wrap, and CSA moves the source along with the target. With CSA 2,
        // entries 32-255 come from palette positions 32-255, and entries 0-31 keep their old
        // colours.
        for (uint32_t i = offset; i < 256; ++i)
            store(i, readEntry(i));
    }
}

// Replaces whatever transfer was under way, finished or not. Only a host-to-local transfer is
// still waiting for data when this returns.
void GSCpuBackend::beginTransfer(const GSRasterTransfer& transfer)
{
    std::lock_guard lock(mutex_);
    transfer_ = transfer;
    transferX_ = transfer.DSAX;
    transferY_ = transfer.DSAY;
    transferTotal_ = uint32_t(transfer.RRW) * transfer.RRH;
    transferDone_ = 0;
    transferState_ = transfer.XDIR & 3;
    readBackPending_ = 0;
    if (transferState_ == kXdirLocalToHost)
        readLocalToHost();
    else if (transferState_ == kXdirLocalToLocal)
        copyLocalToLocal();
}

// Works out the position from the number of pixels done: with RRW 10, DSAX 100 and DSAY 20, 23
// pixels done gives x 103, y 22. Reaching the total switches the state off, which is what ends the
// loop in writeTransferData.
void GSCpuBackend::advanceTransfer(uint32_t pixels)
{
    // The limit matters for 4-bit data, which advances two pixels at a time and would step past an
    // odd total.
    transferDone_ = std::min(transferDone_ + pixels, transferTotal_);
    if (transferDone_ < transferTotal_) {
        transferX_ = transfer_.DSAX + transferDone_ % transfer_.RRW;
        transferY_ = transfer_.DSAY + transferDone_ / transfer_.RRW;
    } else {
        transferState_ = kXdirOff;
        transferTotal_ = 0;
    }
}

// One transfer may be fed over many calls; each goes on from transferDone_. Bytes left over after
// the last pixel are ignored, as are calls made while no host-to-local transfer is open.
void GSCpuBackend::writeTransferData(const uint8_t* data, uint32_t bytes)
{
    std::lock_guard lock(mutex_);
    if (transferState_ != kXdirHostToLocal || !data || bytes == 0 || transfer_.RRW == 0 || transfer_.RRH == 0 ||
        transferTotal_ == 0 || !image_)
        return;
    // This has to come before the lookup below, which indexes writers_ without a mask. The data is
    // dropped and the transfer's position stays as it was.
    if (!hostToLocalFormat(transfer_.DPSM)) {
        reportGraphicsFault(GraphicsFault::GsTransferFormatUnsupported, "GS image transfer to an unsupported format",
                            transfer_.DPSM);
        return;
    }
    const uint32_t psm = transfer_.DPSM;
    const GsPixelWriter write = writers_[psm];
    const uint32_t base = transfer_.DBP, width = std::max<uint32_t>(transfer_.DBW, 1);
    const uint32_t bits = psmBitsPerPixel(psm);
    uint32_t pos = 0;
    while (transferState_ == kXdirHostToLocal) {
        if (bits == 4) {
            if (pos >= bytes)
                break;
            const uint8_t b = data[pos++];
            // The low four bits are the first of the byte's two pixels.
            write(image_, base, width, transferX_, transferY_, b & 0xF);
            // The second pixel may begin the next row, so its place is worked out afresh: with RRW
            // 5 and 4 pixels done, next is 5, which is column 0 of row 1. With an odd total the
            // last upper half has no pixel and is skipped.
            if (transferDone_ + 1 < transferTotal_) {
                const uint32_t next = transferDone_ + 1;
                write(image_, base, width, transfer_.DSAX + next % transfer_.RRW, transfer_.DSAY + next / transfer_.RRW,
                      b >> 4);
            }
            advanceTransfer(2);
            continue;
        }
        const uint32_t n = bits / 8;
        // pos never passes bytes, so the subtraction cannot wrap. Nothing is carried over, so the
        // next call must begin with the first byte of a pixel.
        if (bytes - pos < n)
            break;  // a partial pixel is dropped
        uint32_t value = 0;
        for (uint32_t i = 0; i < n; ++i)
            value |= uint32_t(data[pos + i]) << (8 * i);
        pos += n;
        write(image_, base, width, transferX_, transferY_, value);
        advanceTransfer(1);
    }
}

// Reads the whole rectangle at once, so later drawing cannot change what the host receives.
// Without an image the buffer stays empty.
void GSCpuBackend::readLocalToHost()
{
    readBack_.clear();
    readBackPosition_ = 0;
    const uint32_t psm = transfer_.SPSM, bits = psmBitsPerPixel(psm);
    const uint32_t total = transferTotal_;
    // Rounded up to whole bytes: five 4-bit pixels take 3.
    readBack_.reserve((uint64_t(bits) * total + 7) / 8);
    if (image_ && total) {
        const GsPixelReader read = readers_[psm & 0x3F];
        const uint32_t width = std::max<uint32_t>(transfer_.SBW, 1);
        auto at = [&](uint32_t k) {
            return read(image_, transfer_.SBP, width, transfer_.SSAX + k % transfer_.RRW,
                        transfer_.SSAY + k / transfer_.RRW);
        };
        for (uint32_t k = 0; k < total; ++k) {
            // Even pixels emit a byte that also holds their right-hand successor in the upper
            // half; odd ones are already covered. A missing last partner counts as 0.
            if (bits == 4) {
                if (k & 1)
                    continue;
                const uint32_t high = k + 1 < total ? at(k + 1) : 0;
                readBack_.push_back(uint8_t((at(k) & 0xF) | (high & 0xF) << 4));
                continue;
            }
            const uint32_t v = at(k);
            for (uint32_t i = 0; i < bits / 8; ++i)
                readBack_.push_back(uint8_t(v >> (8 * i)));
        }
    }
    transferDone_ = total;
    readBackPending_ = readBack_.size();
}

// Copies pixel by pixel without a buffer in between, so the order matters when the two rectangles
// overlap.
void GSCpuBackend::copyLocalToLocal()
{
    if (image_) {
        const GsPixelReader read = readers_[transfer_.SPSM & 0x3F];
        const GsPixelWriter write = writers_[transfer_.DPSM & 0x3F];
        const uint32_t sw = std::max<uint32_t>(transfer_.SBW, 1), dw = std::max<uint32_t>(transfer_.DBW, 1);
        for (uint32_t r = 0; r < transfer_.RRH; ++r)
            for (uint32_t c = 0; c < transfer_.RRW; ++c) {
                // DIR bit 1 walks each row from the right and bit 0 walks the rows from the
                // bottom. With RRW 4 and DIR 2 the columns go 3, 2, 1, 0, so a copy shifted one
                // pixel to the right reads each pixel before overwriting it.
                const uint32_t x = (transfer_.DIR & 2) ? transfer_.RRW - 1 - c : c;
                const uint32_t y = (transfer_.DIR & 1) ? transfer_.RRH - 1 - r : r;
                write(image_, transfer_.DBP, dw, transfer_.DSAX + x, transfer_.DSAY + y,
                      read(image_, transfer_.SBP, sw, transfer_.SSAX + x, transfer_.SSAY + y));
            }
    }
    transferDone_ = transferTotal_;
    transferState_ = kXdirOff;
}

// Expects 512 halves, and null keeps the present CLUT. The CBPs remembered for CLD 4 and 5 do not
// change.
void GSCpuBackend::setClut(const uint16_t* halves)
{
    if (!halves)
        return;
    std::lock_guard lock(mutex_);
    std::memcpy(clut_, halves, sizeof(clut_));
}

// Transfers, fills and writePixel write to the image without touching pageCache_; this makes the
// next cached read fetch its page again.
void GSCpuBackend::flushTexturePageCache()
{
    std::lock_guard lock(mutex_);
    pageCache_.offset = kGsPageCacheEmpty;
}

// Fills the scissor rectangle, both edges included, with a colour that has red in its lowest byte.
// A result of false means nothing was written.
bool GSCpuBackend::fillRect(const GSRasterContext& c, uint32_t rgba)
{
    std::lock_guard lock(mutex_);
    if (!image_ || c.FBW == 0)
        return false;
    const uint32_t psm = c.PSM;
    const bool colour32 = psm == kPsmC32 || psm == kPsmC24, colour16 = psm == kPsmC16 || psm == kPsmC16S;
    if (!colour32 && !colour16)
        return false;
    uint32_t alpha = rgba >> 24;
    if ((c.FBA & 1) && psm != kPsmC24)
        alpha |= 0x80;
    uint32_t value, mask;
    if (colour32) {
        value = alpha << 24 | (rgba & 0xFFFFFF);
        mask = c.FBMSK;
    } else {
        // Each colour loses its three low bits: red 0x40, green 0x80 and blue 0xFF become 8, 16
        // and 31, which pack to 0x7E08 before the alpha bit.
        value = ((rgba & 0xFF) >> 3) | (((rgba >> 8) & 0xFF) >> 3) << 5 | (((rgba >> 16) & 0xFF) >> 3) << 10 |
                (alpha > 63 ? 0x8000u : 0);
        mask = c.FBMSK & 0xFFFF;
    }
    // FBP counts pages and the pixel functions take blocks, 32 to a page: FBP 70 is block 2240.
    const uint32_t base = c.FBP * 32;
    // If the end lies before the start, max still leaves one row, and likewise one column below.
    for (uint32_t y = c.SCAY0; y <= std::max(c.SCAY0, c.SCAY1); ++y)
        for (uint32_t x = c.SCAX0; x <= std::max(c.SCAX0, c.SCAX1); ++x) {
            uint32_t v = value;
            // Set mask bits keep what memory holds, so the old pixel is read only when there are
            // some.
            if (mask)
                v = (readers_[psm](image_, base, c.FBW, x, y) & mask) | (value & ~mask);
            writers_[psm](image_, base, c.FBW, x, y, v);
        }
    return true;
}

// Hands out the bytes gathered by readLocalToHost in order. With 100 waiting, calls for 64 return
// 64, 36 and then 0.
uint32_t GSCpuBackend::readTransferData(uint8_t* out, uint32_t bytes)
{
    std::lock_guard lock(mutex_);
    if (!out || bytes == 0 || readBackPosition_ >= readBack_.size())
        return 0;
    const uint32_t count = uint32_t(std::min<uint64_t>(bytes, readBack_.size() - readBackPosition_));
    std::memcpy(out, readBack_.data() + readBackPosition_, count);
    readBackPosition_ += count;
    readBackPending_ = readBack_.size() - readBackPosition_;
    return count;
}

// Returns 0 without an image, which a caller cannot tell from a pixel that is 0.
uint32_t GSCpuBackend::readPixel(uint32_t psm, uint32_t base, uint32_t width, uint32_t x, uint32_t y)
{
    std::lock_guard lock(mutex_);
    return image_ ? readers_[psm & 0x3F](image_, base, width, x, y) : 0;
}

void GSCpuBackend::writePixel(uint32_t psm, uint32_t base, uint32_t width, uint32_t x, uint32_t y, uint32_t value)
{
    std::lock_guard lock(mutex_);
    if (image_)
        writers_[psm & 0x3F](image_, base, width, x, y, value);
}

// Holding the lock for the whole copy keeps drawing out of it. An empty result means no image is
// attached, and presentFrame relies on that.
void GSCpuBackend::copyVram(std::vector<uint8_t>& out)
{
    std::lock_guard lock(mutex_);
    if (!image_ || imageBytes_ == 0) {
        out.clear();
        return;
    }
    out.assign(image_, image_ + imageBytes_);
}

void GSCpuBackend::transferStatus(GSRasterTransferStatus& out)
{
    std::lock_guard lock(mutex_);
    out = GSRasterTransferStatus{};
    out.currentX = transferX_;
    out.currentY = transferY_;
    out.totalPixels = transferTotal_;
    out.pixelsDone = transferDone_;
    out.state = transferState_;
    out.readBackBytesLeft = readBackPosition_ < readBack_.size() ? readBack_.size() - readBackPosition_ : 0;
}

void GSCpuBackend::presentFrame(GSRasterFrame& out, const GSRasterDisplayInput& input)
{
    // Composition runs on a per-thread copy, so drawing into the live image
    // cannot tear the picture being built.
    thread_local std::vector<uint8_t> snapshot;
    // Kept from frame to frame, so the tables are not built again each time. It has its own mutex,
    // so composing does not hold up drawing.
    thread_local std::unique_ptr<GSCpuBackend> composer;
    copyVram(snapshot);
    if (snapshot.empty()) {
        out = GSRasterFrame{};
        return;
    }
    if (!composer)
        composer = std::make_unique<GSCpuBackend>();
    // Needed for every frame, as the snapshot's storage may have moved when it was refilled.
    composer->attachVram(snapshot.data(), uint32_t(snapshot.size()));
    composer->composeDisplay(out, input);
}
