// The DMA and GS library functions: DMA controller set-up, the GS reset and
// default drawing environment, and the image read-back. Everything they send
// to the GS goes through the register store and the GIF DMA, so it travels
// PATH3 like the game's own packets.
#include "kernel/EeKernel.h"
#include "Stubs.h"

#include "GuestMemory.h"
#include "PS2Runtime.h"
#include "StubAbi.h"
#include "graphics/DmaRegisters.h"
#include "graphics/GSRasterBackend.h"
#include "graphics/GraphicsHooks.h"
#include "graphics/PS2GsDevice.h"
#include "graphics/Vif1Worker.h"

#include "GS/GSRegisterNumbers.h"
#include "common/UnalignedWords.h"

#include <atomic>
#include <cstring>

namespace {

using stub_abi::argument;
using stub_abi::setResult;

// The status register is the first one of the VIF1 window, so the base address serves as its
// address.
constexpr uint32_t kVif1Stat = vif_window::kVif1Base;
constexpr uint32_t kGifChcr = dma::kGif + dma::kChcr, kGifMadr = dma::kGif + dma::kMadr,
                   kGifQwc = dma::kGif + dma::kQwc, kVif1Chcr = dma::kVif1 + dma::kChcr;
// Bit 8 starts the channel and bit 0 makes it read from memory. The mode bits 2 and 3 stay 0, so
// the transfer is described by MADR and QWC, which must be written first.
constexpr uint32_t kGifChainStart = 0x101;  // chain mode, STR
constexpr uint32_t kVif1StatBusy = 0x1F000003, kGifStatBusy = 0xC00;
// One budget for the four flags sceGsSyncPath polls, not one for each flag.
constexpr uint32_t kSyncPathPollLimit = 16777216;

using namespace gs_registers;

constexpr uint64_t kAdRegisterList = kPackedAd;
constexpr uint64_t kResetPmode = 0x8005;  // circuit 1 on, ALP 0x80
// The same value as gifTag(5): five A+D pairs follow the tag in the store-image record.
constexpr uint64_t kStoreImageTag = 0x1000000000008005ull;

// nloop fills the low 15 bits and is not masked, so it must stay below 0x8000 or it would run into
// the EOP bit. gifTag(4) gives 0x1000000000008004.
uint64_t gifTag(uint32_t nloop)
{
    return 0x1000000000008000ull | nloop;  // EOP, PACKED, NREG 1
}

// The library's GS parameter block and its guest copy.
struct GsParameters {
    // The four halfwords are copied to the guest byte for byte, so their order and size are part
    // of the guest's view.
    uint16_t interlace = 0, outputMode = 0, fieldFrame = 0, unused = 0;
};
// The host copy is the one that counts: sceGsResetGraph writes it, gsFrameBufferPages reads it,
// and the guest block is rewritten from it.
GsParameters gsParameters;
uint32_t gsParameterAddress = 0;
// The cached address belongs to this runtime's guest memory; with another runtime it means nothing
// and a new block is allocated.
PS2Runtime* gsParameterOwner = nullptr;

// In an A+D pair the low half is the register's value and the high half its number.
void putQword(uint8_t* at, uint64_t low, uint64_t high)
{
    store64(at, low);
    store64(at + 8, high);
}

// Sends a packet of A+D pairs from a temporary guest region over the GIF DMA.
bool sendAdPacket(uint8_t* rdram, PS2Runtime* runtime, const uint64_t (*pairs)[2], uint32_t count)
{
    // One qword for the tag and one for each pair: five pairs take 96 bytes.
    const uint32_t bytes = 16 * (count + 1);
    const uint32_t region = runtime->allocateGuestRegion(bytes, 16);
    uint8_t* packet = region ? resolveGuestBytes(rdram, region, bytes) : nullptr;
    if (!packet) {
        if (region)
            runtime->freeGuestRegion(region);
        return false;
    }
    putQword(packet, gifTag(count), kAdRegisterList);
    for (uint32_t i = 0; i < count; ++i)
        putQword(packet + 16 * (i + 1), pairs[i][0], pairs[i][1]);
    PS2Memory& memory = runtime->memory;
    // The address and the count must stand before CHCR is written, because its STR bit starts the
    // channel.
    memory.writeIORegister(kGifMadr, region);
    memory.writeIORegister(kGifQwc, count + 1);
    memory.writeIORegister(kGifChcr, kGifChainStart);
    // The packet has to be delivered here, while its region is still allocated; it is freed on the
    // next line.
    memory.deliverDmaChains();
    runtime->freeGuestRegion(region);
    return true;
}

// Returns the guest address of the parameter block, allocating it on first use for a runtime, or 0
// when there is no runtime or no usable memory. Every successful call copies the host values
// again, so anything the guest wrote there is replaced.
uint32_t gsParameterBlock(uint8_t* rdram, PS2Runtime* runtime)
{
    if (!runtime)
        return 0;
    if (gsParameterOwner != runtime || !gsParameterAddress) {
        gsParameterAddress = runtime->allocateGuestRegion(16, 16);
        gsParameterOwner = runtime;
    }
    uint8_t* block = gsParameterAddress ? resolveGuestBytes(rdram, gsParameterAddress, 16) : nullptr;
    // Forgetting the address makes the next call allocate again instead of reusing one that does
    // not resolve.
    if (!block)
        return gsParameterAddress = 0;
    // The parameters fill 8 of the 16 bytes; the rest reads as zero.
    std::memset(block, 0, 16);
    std::memcpy(block, &gsParameters, sizeof gsParameters);
    return gsParameterAddress;
}

// The atomic store keeps the 64 bits whole for an atomic reader on another thread. Being relaxed,
// it gives no order against other memory writes.
void storePrivileged(PS2Memory& memory, uint32_t slot, uint64_t value)
{
    std::atomic_ref<uint64_t>(memory.gsPrivileged[slot]).store(value, std::memory_order_relaxed);
}

}  // namespace

namespace ps2_stubs {

// The environment is 20 bytes: three channel numbers, a release-cycle code, then four register
// words. The codes are checked before the first register write, so a rejected environment changes
// nothing.
void sceDmaPutEnv(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    const uint8_t* env = resolveGuestBytes(rdram, argument(ctx, 0), 20);
    if (!runtime || !env)
        return setResult(ctx, -1);
    // The error tells which byte was out of range: a 10 in env[1] returns -2.
    for (int i = 0; i < 3; ++i)
        if (env[i] > 9)
            return setResult(ctx, -1 - i);
    if (env[3] >= 7)
        return setResult(ctx, -4);
    // These turn channel numbers into D_CTRL field codes. A valid channel that cannot take the
    // role gives 0, which turns the function off rather than failing. Source 5 with drain 1 and no
    // MFIFO gives 1 << 4 | 1 << 6, or 0x50.
    auto stallSource = [](uint8_t c) { return c == 3 ? 3u : c == 5 ? 1u : c == 8 ? 2u : 0u; };
    auto stallDrain = [](uint8_t c) { return c == 1 ? 1u : c == 2 ? 2u : c == 6 ? 3u : 0u; };
    auto mfifoDrain = [](uint8_t c) { return c == 1 ? 2u : c == 2 ? 3u : 0u; };
    PS2Memory& memory = runtime->memory;
    // Clears bits 2 to 7, the three fields set next; the DMA enable in bit 0 keeps its state.
    uint32_t ctrl = memory.readIORegister(dma::kDCtrl) & ~0xFCu;
    ctrl |= stallSource(env[0]) << 4 | stallDrain(env[1]) << 6 | mfifoDrain(env[2]) << 2;
    // Code 0 turns cycle release off and leaves the cycle field as it was. Codes 1 to 6 turn it on
    // and store the code less one: 3 puts 2 in bits 8 to 10.
    if (env[3] == 0)
        ctrl &= ~2u;
    else
        ctrl = (ctrl & ~0x700u) | 2u | ((env[3] - 1u) & 7) << 8;
    memory.writeIORegister(dma::kDCtrl, ctrl);
    uint32_t words[4];
    std::memcpy(words, env + 4, 16);
    memory.writeIORegister(dma::kDPcr, words[0]);
    memory.writeIORegister(dma::kDSqwc, words[1]);
    memory.writeIORegister(dma::kDRbor, words[2]);
    memory.writeIORegister(dma::kDRbsr, words[3]);
    setResult(ctx, 0);
}

// D_CTRL is cleared first, so the controller is off while the other registers change, and DMAE is
// set last, since channels are held without it.
void sceDmaReset(uint8_t*, R5900Context* ctx, PS2Runtime* runtime)
{
    if (runtime) {
        PS2Memory& memory = runtime->memory;
        for (uint32_t reg : {dma::kDCtrl, dma::kDPcr, dma::kDSqwc, dma::kDRbor, dma::kDRbsr, dma::kDStadr})
            memory.writeIORegister(reg, 0);
        memory.writeIORegister(dma::kDCtrl, dma::kDCtrlDmae);
    }
    setResult(ctx, 0);
}

void sceGsGetGParam(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    setResult(ctx, gsParameterBlock(rdram, runtime));
}

// Only mode 0 resets; other modes return 0 and change nothing. The parameters are recorded before
// the runtime is checked, so gsFrameBufferPages sees them even without one.
void sceGsResetGraph(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    if (argument(ctx, 0) != 0)
        return setResult(ctx, 0);
    const uint32_t interlace = argument(ctx, 1) & 1, output = argument(ctx, 2) & 0xFF,
                   fieldFrame = argument(ctx, 3) & 1;
    gsParameters = {uint16_t(interlace), uint16_t(output), uint16_t(fieldFrame), 0};
    setGsLibraryInterlaceFlag(uint16_t(interlace));
    if (!runtime)
        return setResult(ctx, 0);
    if (!runtime->syncCoreSubsystems())
        return setResult(ctx, -1);
    // Refreshes the guest's copy, so an address already given out by sceGsGetGParam shows the new
    // settings.
    gsParameterBlock(rdram, runtime);

    PS2Memory& memory = runtime->memory;
    // Interlace is bit 0 and field/frame bit 1, so both set store 3.
    storePrivileged(memory, kGsSmode2, fieldFrame * 2 + interlace);
    // PMODE is stored here, like SMODE2: no GS register number carries it.
    storePrivileged(memory, kGsPmode, kResetPmode);
    // Output 2 is NTSC and 3 is PAL; any other value leaves the sync registers as they are.
    if (output == 2 || output == 3) {
        const bool ntsc = output == 2;
        storePrivileged(memory, kGsSmode1, ntsc ? 0x740824504ull : 0x740826504ull);
        storePrivileged(memory, kGsSynch1, ntsc ? 0x7F5B61F06F040ull : 0x7F5C21FC83030ull);
        storePrivileged(memory, kGsSynch2, ntsc ? 0x33A4D8ull : 0x3484BCull);
        // The interlace adjustment runs opposite ways: NTSC adds 1 when not interlaced (ending in
        // 802, else 801), PAL when interlaced (405, else 404).
        storePrivileged(memory, kGsSyncv, ntsc ? 0xC7800601A01801ull + (interlace ? 0 : 1)
                                               : 0xA9000502101404ull + interlace);
        storePrivileged(memory, kGsSrfsh, 8);
    }
    // Both circuits get the same 640 by 448 picture from address 0: 0x1400 is a buffer width of 10
    // units of 64 pixels, and DISPLAY holds 0x27F (639) and 0x1BF (447), sizes less one.
    static constexpr uint64_t kDisplayPairs[5][2] = {{0x1400, kRegPrivDispfb1},
                                                     {0x1BF27F00000000ull, kRegPrivDisplay1},
                                                     {0x1400, kRegPrivDispfb2},
                                                     {0x1BF27F00000000ull, kRegPrivDisplay2},
                                                     {0, kRegPrivBgcolor}};
    sendAdPacket(rdram, runtime, kDisplayPairs, 5);
    // The GS device writes the display registers from the packet; on the VIF1
    // worker that would land after the guest's own stores that follow.
    Vif1Worker::waitIdle();
    setResult(ctx, 0);
}

// Writes eight A+D pairs without a GIF tag and returns their count in qwords.
void sceGsSetDefDrawEnv(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    const uint32_t packetAddress = argument(ctx, 0), psm = argument(ctx, 1);
    const int32_t width = int32_t(argument(ctx, 2)), height = int32_t(argument(ctx, 3));
    uint32_t ztest = argument(ctx, 4), zpsm = argument(ctx, 5);
    // When both depth arguments are 0, the fifth and sixth arguments are looked for on the stack
    // at sp + 16 and sp + 20, and used if either is not 0.
    if (ztest == 0 && zpsm == 0) {
        uint32_t stack[2] = {0, 0};
        const uint32_t sp = ctx->gpr[guest_reg::sp].u32[0];
        readGuestWord(rdram, runtime, sp + 16, stack[0]);
        readGuestWord(rdram, runtime, sp + 20, stack[1]);
        if (stack[0] || stack[1])
            ztest = stack[0], zpsm = stack[1];
    }
    const int32_t w = width > 0 ? width : 640, h = height > 0 ? height : 448;
    // Counts the pages in front of the depth buffer, which becomes its base. 640 by 448 in a
    // 32-bit format is 10 * 14 = 140 pages, doubled below to 280 for two buffers.
    int64_t pages = int64_t((width + 63) / 64) * ((psm & 2) ? (height + 63) / 64 : (height + 31) / 32);
    // The word at scratchpad offset 0x100 can ask for a single buffer.
    uint64_t singleBuffer = 0;
    if (uint8_t* scratch = resolveGuestBytes(rdram, 0x70000100, 8))
        std::memcpy(&singleBuffer, scratch, 8);
    // The mask compares halfwords 0 and 2, where GsParameters has interlace and fieldFrame: one
    // buffer is counted when the first is 1 and the third 0. An unresolved scratchpad leaves 0 and
    // so counts two.
    if ((singleBuffer & 0xFFFF0000FFFFull) != 1)
        pages *= 2;
    // The drawing area is centred on 2048: for 640 pixels the X offset is 1728, stored in
    // sixteenths. With ztest 0 the depth test stays on but passes everything, while bit 32 of ZBUF
    // masks depth writes.
    const uint64_t qwords[8][2] = {
        {uint64_t((w + 63) / 64) << 16 | uint64_t(psm & 0xF) << 24, kRegFrame1},
        {(uint64_t(pages) & 0x1FF) | ((uint64_t(zpsm) << 24) & 0xFFFFFFF) | ((ztest & 3) == 0 ? 1ull << 32 : 0),
         kRegZbuf1},
        {(uint64_t(uint32_t(2048 - w / 2) << 4) & 0xFFFF0) | uint64_t(uint32_t(2048 - h / 2) & 0xFFFF) << 36,
         kRegXyoffset1},
        {uint64_t((w - 1) & 0x7FF) << 16 | uint64_t((h - 1) & 0x7FF) << 48, kRegScissor1},
        {1, kRegPrmodecont},
        {1, kRegColclamp},
        {(psm >> 1) & 1, kRegDthe},
        {(ztest & 3) ? (1ull << 16 | uint64_t(ztest & 3) << 17) : 0x30000ull, kRegTest1},
    };
    if (uint8_t* packet = resolveGuestBytes(rdram, packetAddress, sizeof qwords))
        for (int i = 0; i < 8; ++i)
            putQword(packet + 16 * i, qwords[i][0], qwords[i][1]);
    setResult(ctx, 8);
    ctx->gpr[guest_reg::v1].u64[0] = ctx->gpr[guest_reg::v1].u64[1] = 0;
}

// Builds a seven-qword record and returns that length. sceGsExecStoreImage reads qwords 2 to 4
// back, so their offsets must agree in both functions.
void sceGsSetDefStoreImage(uint8_t* rdram, R5900Context* ctx, PS2Runtime*)
{
    uint8_t* record = resolveGuestBytes(rdram, argument(ctx, 0), 7 * 16);
    if (!record)
        return setResult(ctx, -1);
    const uint64_t base = argument(ctx, 1), width = argument(ctx, 2), psm = argument(ctx, 3);
    const uint64_t x = argument(ctx, 4), y = argument(ctx, 5), w = argument(ctx, 6), h = argument(ctx, 7);
    // DIRECT's count of 6 covers the tag and the five pairs after it.
    putQword(record, 0x0600800000000000ull, 0x5000000613000000ull);  // NOP, MSKPATH3, FLUSHA, DIRECT 6
    putQword(record + 16, kStoreImageTag, kAdRegisterList);
    // The source fields are filled, since this transfer reads out of GS memory.
    putQword(record + 32, (base & 0x3FFF) | (width & 0x3F) << 16 | (psm & 0x3F) << 24, kRegBitbltbuf);
    putQword(record + 48, (x & 0x7FF) | (y & 0x7FF) << 16, kRegTrxpos);
    putQword(record + 64, (w & 0xFFF) | (h & 0xFFF) << 32, kRegTrxreg);
    putQword(record + 80, 0, kRegFinish);
    // Writing TRXDIR starts the transfer with the values set so far, so it comes after the other
    // transfer registers.
    putQword(record + 96, 1, kRegTrxdir);
    setResult(ctx, 7);
}

// The record itself is not sent: its three transfer registers go into a fresh packet over the GIF
// DMA, and the pixels are then read straight into guest memory.
void sceGsExecStoreImage(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    const uint8_t* record = resolveGuestBytes(rdram, argument(ctx, 0), 7 * 16);
    if (!runtime || !record || !runtime->syncCoreSubsystems())
        return setResult(ctx, -1);
    const uint64_t bitbltbuf = load64(record + 32), trxpos = load64(record + 48), trxreg = load64(record + 64);
    const uint64_t w = trxreg & 0xFFF, h = (trxreg >> 32) & 0xFFF;
    // Rounds up to whole bytes: 3 by 3 pixels of 4 bits are 36 bits, so 5 bytes.
    const uint64_t bytes = (psmBitsPerPixel(uint32_t(bitbltbuf >> 24) & 0x3F) * w * h + 7) / 8;
    // The destination must hold the whole rectangle (up to 64 MiB of it).
    uint8_t* destination = resolveGuestBytes(rdram, argument(ctx, 1), bytes);
    if (w * h == 0 || !destination)
        return setResult(ctx, -1);
    const uint64_t pairs[4][2] = {
        {bitbltbuf, kRegBitbltbuf}, {trxpos, kRegTrxpos}, {trxreg, kRegTrxreg}, {1, kRegTrxdir}};
    if (!sendAdPacket(rdram, runtime, pairs, 4))
        return setResult(ctx, -1);
    // Must follow the packet, whose TRXDIR write sets up the transfer being read.
    runtime->gsDevice.readImageData(destination, uint32_t(bytes));
    setResult(ctx, 0);
}

// With a nonzero first argument this reports the busy flags at once; with 0 it waits and returns
// 0, or -1 when the paths cannot become idle.
void sceGsSyncPath(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    if (!runtime)
        return setResult(ctx, 0);
    PS2Memory& memory = runtime->memory;
    // 0 and 1 are the VIF1 and GIF DMA channels, 2 and 3 the VIF1 and GIF units behind them.
    auto busy = [&](int which) {
        switch (which) {
        case 0: return (memory.readIORegister(kVif1Chcr) & dma::kChcrStr) != 0;
        case 1: return (memory.readIORegister(kGifChcr) & dma::kChcrStr) != 0;
        case 2: return (memory.readIORegister(kVif1Stat) & kVif1StatBusy) != 0;
        default: return (memory.readIORegister(kGifStat) & kGifStatBusy) != 0;
        }
    };
    if (argument(ctx, 0) != 0) {
        // The GIF unit goes to bit 4 and bit 3 stays clear: a busy GIF channel and GIF unit give
        // 0x12.
        const uint32_t bits = uint32_t(busy(0)) | uint32_t(busy(1)) << 1 | uint32_t(busy(2)) << 2 |
                              uint32_t(busy(3)) << 4;
        return setResult(ctx, bits);
    }
    memory.deliverDmaChains();
    // A chain or MFIFO drain past one slice would go on at the coming
    // V-blanks, which no poll here reaches: the wait runs the rest of it now,
    // up to the bound of one wait. A transfer that DMAE 0 holds (or GIF
    // records without a consumer) cannot end while this waits.
    const bool vif1Ends = memory.finishDmaChain(kVif1Chcr);
    const bool gifEnds = memory.finishDmaChain(kGifChcr);
    // A chain that ended here raises its interrupt before the guest goes on,
    // as one ending at a V-blank does.
    runtime->dispatchPendingDmacInterrupts(rdram);
    // Tested after both chains and the interrupts, so a held VIF1 channel does not keep the GIF
    // chain from being run.
    if (!vif1Ends || !gifEnds)
        return setResult(ctx, -1);
    // The count runs on across the four flags, so a flag that stays set ends in -1 rather than an
    // endless loop.
    uint32_t polls = 0;
    for (int which = 0; which < 4; ++which)
        while (busy(which))
            if (++polls >= kSyncPathPollLimit)
                return setResult(ctx, -1);
    setResult(ctx, 0);
}

// The thread must be known to the kernel before the callback is set. The caller's gp goes along
// with the callback address.
void sceGsSyncVCallback(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    EeKernel& kernel = runtime->eeKernel();
    kernel.ensureCurrentThread(*ctx, rdram);
    setResult(ctx, kernel.setVsyncCallback(argument(ctx, 0), ctx->gpr[guest_reg::gp].u32[0]));
}

// GS pages of a frame buffer: 64-pixel-wide pages, 32 lines high (64 with
// $a0 bit 1, the 16-bit formats); twice as many unless one field per frame.
void gsFrameBufferPages(uint8_t*, R5900Context* ctx, PS2Runtime*)
{
    constexpr int32_t kPageWidth = 64, kShortPage = 32, kTallPage = 64;
    const int32_t pageHeight = (argument(ctx, 0) & 2) ? kTallPage : kShortPage;
    // The sizes are taken as signed halfwords, so 0xFFFF counts as -1 and gives 0 pages.
    const int32_t width = int16_t(argument(ctx, 2)), height = int16_t(argument(ctx, 3));
    if (width <= 0 || height <= 0)
        return setResult(ctx, 0);
    int32_t pages = ((width + kPageWidth - 1) / kPageWidth) * ((height + pageHeight - 1) / pageHeight);
    // Uses the setting of the last sceGsResetGraph and doubles before any reset, as the field
    // starts at 0. 640 by 448 with 32-line pages gives 140, or 280 doubled.
    if (gsParameters.fieldFrame == 0)
        pages *= 2;
    setResult(ctx, pages);
}

}  // namespace ps2_stubs
