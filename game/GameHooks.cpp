#include "GameHooks.h"

#include "HostPadState.h"
#include "PS2Runtime.h"
#include "SdlHost.h"
#include "graphics/DmaRegisters.h"
#include "graphics/GSRasterBackend.h"
#include "stubs/GuestMemory.h"
#include "stubs/PadLibrary.h"
#include "stubs/Stubs.h"

#include "GS/GSRegisterNumbers.h"
#include "common/TraceWords.h"
#include "common/UnalignedWords.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string_view>

namespace lyr {

namespace {

constexpr int kA0 = 4, kA1 = 5, kV0 = 2, kRa = 31;

// A screen-name pointer outside this range is no name.
constexpr std::uint32_t kLowestNamePointer = 0x100001, kHighestNamePointer = 0x1FFFFFF;
constexpr std::size_t kScreenNameBytes = 32;

// The screen object's panel list and its nodes.
constexpr std::uint32_t kPanelListOffset = 44, kNodePanelOffset = 8, kPanelVtableOffset = 56, kVtableDrawOffset = 12;
constexpr int kMostPanelNodes = 64;

// The game's transfer request: BITBLTBUF, TRXPOS and TRXREG as 64-bit words
// 16 bytes apart.
constexpr std::uint32_t kRequestBitbltbuf = 0x20, kRequestTrxpos = 0x30, kRequestTrxreg = 0x40;
constexpr std::uint32_t kRequestWordsBytes = kRequestTrxreg + 8 - kRequestBitbltbuf;
constexpr std::uint64_t kMostLateReadBits = 128;
using namespace gs_registers;
// The GIF packet: a tag (NLOOP 4, EOP, PACKED, one A+D register) and four A+D pairs.
constexpr std::uint32_t kPacketBytes = 80, kPacketQuadwords = kPacketBytes / 16;
constexpr std::uint64_t kPacketTag = 0x1000000000008004ull, kPacketRegisters = kPackedAd;
constexpr std::uint64_t kTrxdirLocalToHost = 1;
constexpr std::uint32_t kGifChannelStart = dma::kChcrStr | 1;  // from memory, start

struct SavedFunctions {
    GuestFunction screenChange = nullptr;
    GuestFunction venueDraw = nullptr;  // kept, never called
    GuestFunction screenDraw = nullptr;
    GuestFunction lateRead = nullptr;
};

SavedFunctions saved;
const GameAddresses* addresses = &kGameAddresses;

std::set<std::uint64_t>& listedPanels()
{
    static std::set<std::uint64_t> keys;
    return keys;
}

std::uint32_t arg(const R5900Context* ctx, int reg) { return ctx->gpr[reg].u32[0]; }

void clearV0(R5900Context* ctx) { ctx->gpr[kV0].u64[0] = ctx->gpr[kV0].u64[1] = 0; }

void returnToCaller(R5900Context* ctx, std::uint32_t ra) { ctx->pc = ra; }

// Saves what the table holds at the address and puts the hook there. A
// second installation keeps the function saved the first time: saved as its
// own wrapped function, the hook would call itself for ever.
void chain(PS2Runtime& runtime, std::uint32_t address, GuestFunction hook, GuestFunction& savedFunction)
{
    const GuestFunction current = runtime.lookupFunction(address);
    if (current != hook)
        savedFunction = current;
    runtime.replaceFunction(address, hook);
}

bool traceWants(const char* word)
{
    return TraceRequested(word);
}

// The flares read back depth or a 16-, 24- or 32-bit colour buffer, never an
// indexed one. Every format but the 16- and 24-bit ones counts as 32 bits, the
// widest, so no transfer passes the 16-byte limit below by being undercounted.
std::uint32_t bitsPerPixel(std::uint64_t bitbltbuf)
{
    const std::uint32_t bits = psmBitsPerPixel((bitbltbuf >> 24) & 0x3F);
    return bits < 16 ? 32 : bits;
}

}  // namespace

void installPadHooks(PS2Runtime& runtime, const GameAddresses& record)
{
    addresses = &record;
    chain(runtime, record.screenChange, &screenHook, saved.screenChange);
    runtime.replaceFunction(record.padInfo, &padInfoHook);
    runtime.replaceFunction(record.padState, &padStateHook);
}

void screenHook(std::uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    trackScreen(rdram, ctx);
    saved.screenChange(rdram, ctx, runtime);
}

void trackScreen(std::uint8_t* rdram, R5900Context* ctx)
{
    const std::uint32_t screen = arg(ctx, kA0);
    std::string name;
    if (screen != 0) {
        const std::uint32_t pointer = loadGuestWord(rdram, screen + addresses->screenNameOffset);
        if (pointer >= kLowestNamePointer && pointer <= kHighestNamePointer)
            name = readGuestStringInRegion(rdram, pointer, kScreenNameBytes);
    }
    int kind = kelvanegs::kScreenOther;
    if (name == "game_screen")
        kind = kelvanegs::kScreenSong;
    else if (name == "main_screen")
        kind = kelvanegs::kScreenMain;
    kelvanegs::setScreenKind(kind);
}

void padInfoHook(std::uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    const std::uint32_t ra = arg(ctx, kRa);
    // A guitar has no actuators to report.
    if (arg(ctx, kA0) == 0 && (kelvanegs::getHostPadBits() & 0x100))
        clearV0(ctx);
    else
        ps2_stubs::scePadInfoAct(rdram, ctx, runtime);
    returnToCaller(ctx, ra);
}

void padStateHook(std::uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    const std::uint32_t ra = arg(ctx, kRa);
    if (arg(ctx, kA0) != 0) {
        // Only the first port has a pad.
        clearV0(ctx);
    } else if (kelvanegs::getHostPadBits() & 1) {
        ps2_stubs::scePadGetState(rdram, ctx, runtime);
    } else {
        // While the host changes controller kind the game sees the pad
        // unplugged and sets its modes up again once it is back.
        padResetPort(0, 0);
        clearV0(ctx);
    }
    returnToCaller(ctx, ra);
}

void installVenueSwitch(PS2Runtime& runtime, bool venue)
{
    if (!venue) {
        chain(runtime, kVenueDrawEntry, &skipVenueDraw, saved.venueDraw);
        std::fprintf(stderr, "[ly2] venue = off: the stage, band and crowd are not drawn\n");
    }
    if (traceWants("venue")) {
        chain(runtime, kScreenDrawEntry, &venueTraceHook, saved.screenDraw);
    }
}

void skipVenueDraw(std::uint8_t*, R5900Context* ctx, PS2Runtime*) { returnToCaller(ctx, arg(ctx, kRa)); }

void venueTraceHook(std::uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    traceVenuePanels(rdram, ctx);
    saved.screenDraw(rdram, ctx, runtime);
}

void traceVenuePanels(std::uint8_t* rdram, R5900Context* ctx)
{
    const std::uint32_t screen = arg(ctx, kA0);
    const std::uint32_t head = screen + kPanelListOffset;
    std::uint32_t node = loadGuestWord(rdram, head);
    for (int visited = 0; node != 0 && node != head && visited < kMostPanelNodes; ++visited) {
        const std::uint32_t panel = loadGuestWord(rdram, node + kNodePanelOffset);
        const std::uint32_t vtable = loadGuestWord(rdram, panel + kPanelVtableOffset);
        const std::uint64_t key = std::uint64_t(screen) << 32 | panel;
        if (listedPanels().insert(key).second)
            std::fprintf(stderr, "[ly2 venue] screen %x panel %x vtable %x draw %x\n", screen, panel, vtable,
                         loadGuestWord(rdram, vtable + kVtableDrawOffset));
        node = loadGuestWord(rdram, node);
    }
}

void installFlares(PS2Runtime& runtime)
{
    const char* mode = std::getenv("LY1_FLARES");
    if (mode && std::string_view(mode) == "sync")
        return;
    chain(runtime, kLateReadEntry, &flaresHook, saved.lateRead);
}

void flaresHook(std::uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    if (!lateReadHook(rdram, ctx, runtime))
        saved.lateRead(rdram, ctx, runtime);
}

bool lateReadHook(std::uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    const std::uint32_t ra = arg(ctx, kRa);
    if (ra != kFlaresCallSite)
        return false;
    // Nothing goes out unless the request and the whole destination can be
    // read and written.
    const std::uint8_t* request = resolveGuestBytes(rdram, arg(ctx, kA0) + kRequestBitbltbuf, kRequestWordsBytes);
    if (!request)
        return false;
    const std::uint64_t bitbltbuf = load64(request);
    const std::uint64_t trxpos = load64(request + (kRequestTrxpos - kRequestBitbltbuf));
    const std::uint64_t trxreg = load64(request + (kRequestTrxreg - kRequestBitbltbuf));
    const std::uint64_t pixels = (trxreg & 0xFFF) * ((trxreg >> 32) & 0xFFF);
    const std::uint64_t bits = pixels * bitsPerPixel(bitbltbuf);
    if (pixels == 0 || bits > kMostLateReadBits)
        return false;
    const std::uint32_t bytes = std::uint32_t(bits / 8);
    std::uint8_t* destination = resolveGuestBytes(rdram, arg(ctx, kA1), bytes);
    if (!destination)
        return false;

    const std::uint32_t block = runtime->allocateGuestRegion(kPacketBytes, 16);
    if (block == 0)
        return false;
    std::uint8_t* packet = resolveGuestBytes(rdram, block, kPacketBytes);
    if (!packet) {
        runtime->freeGuestRegion(block);
        return false;
    }
    const std::uint64_t words[10] = {kPacketTag, kPacketRegisters, bitbltbuf, kRegBitbltbuf, trxpos, kRegTrxpos,
                                     trxreg,     kRegTrxreg,       kTrxdirLocalToHost, kRegTrxdir};
    for (int i = 0; i < 10; ++i)
        store64(packet + 8 * i, words[i]);
    PS2Memory& memory = runtime->memory;
    memory.writeIORegister(dma::kGif + dma::kMadr, block);
    memory.writeIORegister(dma::kGif + dma::kQwc, kPacketQuadwords);
    memory.writeIORegister(dma::kGif + dma::kChcr, kGifChannelStart);
    memory.deliverDmaChains();
    runtime->freeGuestRegion(block);

    std::uint8_t local[16] = {};
    if (!hostReadLate(local, bytes, bitbltbuf, trxpos, trxreg))
        return false;
    std::memcpy(destination, local, bytes);
    ctx->gpr[kV0].u64[0] = 0;
    returnToCaller(ctx, ra);
    return true;
}

bool hostReadLate(std::uint8_t* destination, std::uint32_t bytes, std::uint64_t bitbltbuf, std::uint64_t trxpos,
                  std::uint64_t trxreg)
{
    kelvanegs::SdlHost* host = kelvanegs::currentSdlHost.load();
    if (!host)
        return false;
    host->readLate(destination, bytes, bitbltbuf, trxpos, trxreg);
    return true;
}

namespace detail {
void resetVenueTrace() { listedPanels().clear(); }
}  // namespace detail

}  // namespace lyr
