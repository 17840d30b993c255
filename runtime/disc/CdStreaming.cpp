/*
 * Answers the guest's streaming calls by simulating how fast a drive would fill a ring buffer,
 * while no such buffer exists. sceCdStInit sets the sizes, sceCdStStart the position, end and
 * rate, and advanceCdStream turns elapsed V-blanks into produced sectors. Reads end up in
 * continueCdStRead, which copies from the disc to guest memory what cdStreamAvailable allows and
 * waits on the kernel's V-blank when nothing is ready. The state is one static object, and the
 * position is cdPosition, which sceCdRead and sceCdSearchFile move too.
 */
#include "CdStreaming.h"

#include "CdFiles.h"
#include "DiscImage.h"

#include "kernel/EeKernel.h"
#include "stubs/GuestMemory.h"
#include "PS2Runtime.h"
#include "stubs/StubAbi.h"
#include "stubs/Stubs.h"
#include "stubs/MpegCdStreamHooks.h"

#include <algorithm>
#include <cstring>
#include <sstream>

namespace {

using stub_abi::hex;

// A V-blank lasts 1001/60000 s, so rate x 1001 counts 1/60000 sectors.
constexpr uint64_t kVblankDenominator = 60000;
constexpr uint64_t kVblankNumerator = 1001;
// The last RAM offset at which a whole sector still fits.
constexpr uint32_t kLastWholeSectorOffset = kGuestRamBytes - kCdSectorBytes;
constexpr uint32_t kReadTraceLimit = 32;
constexpr uint32_t kBlockingMode = 1;

CdStreamState streamState;

// Without a runtime the answer is 0, so no time passes and the stream gains nothing.
uint64_t currentVblank(PS2Runtime* runtime)
{
    return runtime ? runtime->eeKernel().vblankCount() : 0;
}

// Gives sectors per second. Values not listed here get the default rate, so the result is never 0.
uint32_t rateForSpindle(uint8_t spindle)
{
    switch (spindle) {
    case 2: return 675;
    case 11: return 1080;
    case 3: return 1350;
    default: return CdStreamState::kDefaultRate;
    }
}

bool endKnown()
{
    return streamState.endSector != CdStreamState::kNoEndSector;
}

// Held at 0 so that the unsigned subtraction cannot wrap.
uint64_t buffered()
{
    return streamState.produced > streamState.consumed ? streamState.produced - streamState.consumed : 0;
}

// The result is the number of sectors delivered, also after an error; the error itself goes only
// into the guest's error word.
void finishRead(uint8_t* rdram, R5900Context* ctx, const CdStReadContinuation& read, int32_t error)
{
    storeGuestWord(rdram, read.errorAddress, uint32_t(error));
    stub_abi::setResult(ctx, read.accumulated);
}

}  // namespace

CdStreamState& cdStreamState()
{
    return streamState;
}

void resetCdStream()
{
    // The end sector stays: it belongs to the file last searched for.
    const uint32_t endSector = streamState.endSector;
    streamState = CdStreamState{};
    streamState.endSector = endSector;
}

void advanceCdStream(PS2Runtime* runtime)
{
    CdStreamState& s = streamState;
    if (!s.active)
        return;
    const uint64_t now = currentVblank(runtime);
    if (now <= s.lastVblank)
        return;
    const uint64_t elapsed = now - s.lastVblank;
    s.lastVblank = now;
    // At 2700 sectors a second, one V-blank adds 2,702,700 units: 45 sectors, with 2,700 units
    // carried over. Without the carry the stream would run slightly slow. The remainder is stored
    // before the early return, so a slow rate still adds up to whole sectors.
    const uint64_t acc = elapsed * s.rate * kVblankNumerator + s.remainder;
    s.remainder = acc % kVblankDenominator;
    if (acc < kVblankDenominator)
        return;
    const uint64_t n = acc / kVblankDenominator;
    const uint64_t capacity = std::max<uint32_t>(s.bufferSectors, 1);
    const uint64_t room = capacity > buffered() ? capacity - buffered() : 0;
    uint64_t g = std::min(n, room);
    if (endKnown() && s.endSector >= cdPosition) {
        // consumed and cdPosition advance together in continueCdStRead, so this sum is the same
        // throughout a stream: the total number of sectors from its start to the file's end.
        // Production stops there.
        const uint64_t fileEnd = s.consumed + (s.endSector - cdPosition);
        if (fileEnd != UINT64_MAX)
            g = std::min(g, s.produced < fileEnd ? fileEnd - s.produced : 0);
    }
    s.produced += g;
    // The buffer was full or the file was used up, so the fraction is dropped too and idle time is
    // not credited later.
    if (g < n)
        s.remainder = 0;
}

uint64_t cdStreamAvailable()
{
    const CdStreamState& s = streamState;
    const uint64_t have = buffered();
    // Once the rest of the file is buffered, the last partial bank may be taken too; otherwise the
    // tail of a file would never be handed out.
    if (endKnown() && s.endSector >= cdPosition && s.produced >= s.consumed + (s.endSector - cdPosition))
        return have;
    // With 37 sectors buffered and banks of 16, 32 can be taken.
    const uint64_t bank = std::max<uint32_t>(s.bankSectors, 1);
    return have / bank * bank;
}

namespace ps2_stubs {

void continueCdStRead(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime, CdStReadContinuation read)
{
    CdStreamState& s = streamState;
    if (!s.active || read.requested == 0) {
        finishRead(rdram, ctx, read, 0);
        return;
    }
    for (;;) {
        uint64_t remaining = read.requested - read.accumulated;
        if (endKnown()) {
            // Reaching the end is no error: the guest gets the shorter count, with an error word
            // of 0.
            if (cdPosition >= s.endSector) {
                mpegNoteCdStreamData(runtime);
                finishRead(rdram, ctx, read, 0);
                return;
            }
            remaining = std::min<uint64_t>(remaining, s.endSector - cdPosition);
        }
        if (remaining == 0) {
            finishRead(rdram, ctx, read, 0);
            return;
        }

        advanceCdStream(runtime);
        const uint64_t available = cdStreamAvailable();
        if (available == 0) {
            // With no kernel to wait on, the read ends with what it has.
            if (!runtime) {
                finishRead(rdram, ctx, read, 0);
                return;
            }
            const uint64_t need = std::min<uint64_t>(std::max<uint32_t>(s.bankSectors, 1), remaining);
            advanceCdStream(runtime);
            const uint64_t have = buffered();
            // When need is already covered but no whole bank is ready, the wait is for one more
            // sector, and the bank test is then made again.
            const uint64_t k = have < need ? need - have : 1;
            const uint64_t now = currentVblank(runtime);
            const uint64_t perVblank = uint64_t(s.rate) * kVblankNumerator;
            const uint64_t due = k * kVblankDenominator - s.remainder;
            // Rounds up to whole V-blanks, at least one. For 16 sectors from an empty buffer with
            // no remainder, 960,000 units are due: at 675 sectors a second a V-blank brings
            // 675,675, so two are needed.
            const uint64_t target = now + std::max<uint64_t>((due + perVblank - 1) / perVblank, 1);
            EeKernel& kernel = runtime->eeKernel();
            kernel.ensureCurrentThread(*ctx, rdram);
            // The continuation is captured by value, so the resumed read carries on from the
            // sectors already delivered.
            kernel.waitNextVblank(target - 1, -1, [rdram, runtime, read](const R5900Context&, R5900Context&) {
                R5900Context* reader = runtime->eeKernel().currentContext();
                // A wait released by another thread keeps its negative result.
                if (!reader || reader->gpr[guest_reg::v0].s32[0] < 0)
                    return;
                continueCdStRead(rdram, reader, runtime, read);
            });
        }

        const uint32_t offset = (read.accumulated * kCdSectorBytes + read.buffer) & (kGuestRamBytes - 1);
        if (offset > kLastWholeSectorOffset) {
            cdDriveError = -1;
            finishRead(rdram, ctx, read, -1);
            return;
        }
        // Also limited to the whole sectors left before the end of RAM; the check above ensures
        // there is room for at least one.
        const uint32_t chunk =
            uint32_t(std::min({available, remaining, uint64_t((kGuestRamBytes - offset) / kCdSectorBytes)}));
        const uint32_t chunkFirst = cdPosition;
        if (!resolveCdLbn(chunkFirst, chunk, rdram + offset, uint64_t(chunk) * kCdSectorBytes)) {
            // Chunks delivered before the failure still count in the result.
            finishRead(rdram, ctx, read, cdDriveError);
            return;
        }
        cdPosition += chunk;
        s.consumed += chunk;
        read.accumulated += chunk;
        const bool atEnd = endKnown() && cdPosition >= s.endSector;
        mpegOnCdStreamRead(chunk * kCdSectorBytes, atEnd);
        // Only the first chunks of each stream are logged, since sceCdStStart sets the counter
        // back. The stream is advanced first so that the buffered figure is current.
        if (s.readTraces < kReadTraceLimit) {
            advanceCdStream(runtime);
            std::ostringstream line;
            line << "[sceCdStRead] requested=" << read.requested << " accumulated=" << read.accumulated
                 << " chunk=" << chunk << " buffered=" << cdStreamAvailable() << " lbn=0x" << hex(chunkFirst)
                 << " end=0x" << hex(s.endSector);
            stub_abi::writeErrorLine(line.str());
            ++s.readTraces;
        }
        if (atEnd || read.accumulated >= read.requested) {
            finishRead(rdram, ctx, read, 0);
            return;
        }
    }
}

void sceCdStInit(uint8_t*, R5900Context* ctx, PS2Runtime* runtime)
{
    using namespace guest_reg;
    const uint32_t bufferSectors = ctx->gpr[a0].u32[0];
    const uint32_t banks = ctx->gpr[a1].u32[0];
    const uint32_t buffer = ctx->gpr[a2].u32[0];
    // A buffer must hold at least one sector per bank. The buffer address is only checked for null
    // and not kept, because sectors go straight to the address given with each read.
    if (bufferSectors < banks || bufferSectors == 0 || banks == 0 || buffer == 0) {
        stub_abi::setResult(ctx, 0);
        return;
    }
    CdStreamState& s = streamState;
    // Nothing is produced until sceCdStStart makes the stream active again.
    s.active = false;
    s.bufferSectors = bufferSectors;
    s.bankSectors = std::max<uint32_t>(bufferSectors / banks, 1);
    s.produced = s.consumed = s.remainder = 0;
    s.lastVblank = currentVblank(runtime);
    stub_abi::setResult(ctx, 1);
}

void sceCdStStart(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    using namespace guest_reg;
    CdStreamState& s = streamState;
    cdPosition = ctx->gpr[a0].u32[0];
    const CdFileMapping* file = findCdMappingForSector(cdPosition);
    // A start sector outside the files found so far gives a stream without a known end, replacing
    // any end left by a search.
    s.endSector = file ? file->firstSector + file->sectors : CdStreamState::kNoEndSector;
    s.produced = s.consumed = s.remainder = 0;
    // Time before the start must not count as reading time.
    s.lastVblank = currentVblank(runtime);
    s.active = true;
    const GuestSpan mode = resolveGuestSpan(rdram, ctx->gpr[a1].u32[0]);
    s.rate = mode && !mode.unmapped && mode.size >= 2 ? rateForSpindle(mode.data[1]) : CdStreamState::kDefaultRate;
    s.readTraces = 0;
    mpegOnCdStreamStart(runtime);
    std::ostringstream line;
    line << "[sceCdStStart] lbn=0x" << hex(cdPosition) << " endLbn=0x" << hex(s.endSector) << " rate=" << s.rate
         << " sectors/s buffer=" << s.bufferSectors << " sectors bank=" << s.bankSectors << " sectors";
    stub_abi::writeErrorLine(line.str());
    stub_abi::setResult(ctx, 1);
}

void sceCdStRead(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    using namespace guest_reg;
    const uint32_t wanted = ctx->gpr[a0].u32[0];
    const uint32_t buffer = ctx->gpr[a1].u32[0];
    const uint32_t mode = ctx->gpr[a2].u32[0];
    const uint32_t errorAddress = ctx->gpr[a3].u32[0];
    // Stored first, so that the early returns below also leave a 0 there.
    storeGuestWord(rdram, errorAddress, 0);
    CdStreamState& s = streamState;
    if (wanted == 0 || !s.active) {
        stub_abi::setResult(ctx, 0);
        return;
    }
    if (mode == kBlockingMode) {
        continueCdStRead(rdram, ctx, runtime, {wanted, buffer, errorAddress, 0});
        return;
    }
    uint64_t want = wanted;
    if (endKnown())
        want = cdPosition >= s.endSector ? 0 : std::min<uint64_t>(want, s.endSector - cdPosition);
    advanceCdStream(runtime);
    // Any other mode takes only what is ready now. As n is already buffered, the first chunk in
    // continueCdStRead needs no wait.
    const uint32_t n = uint32_t(std::min(want, cdStreamAvailable()));
    if (n > 0) {
        continueCdStRead(rdram, ctx, runtime, {n, buffer, errorAddress, 0});
        return;
    }
    if (endKnown() && cdPosition >= s.endSector)
        mpegNoteCdStreamData(runtime);
    stub_abi::setResult(ctx, 0);
}

void sceCdStStop(uint8_t*, R5900Context* ctx, PS2Runtime* runtime)
{
    // Must come before active is cleared, as an inactive stream is not advanced.
    advanceCdStream(runtime);
    streamState.active = false;
    mpegNoteCdStreamData(runtime);
    stub_abi::setResult(ctx, 1);
}

}  // namespace ps2_stubs
