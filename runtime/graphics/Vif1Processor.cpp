// The VIF1 command processor: unpacks into VU1 data memory, microprogram
// uploads, VU1 starts through PS2Memory's start hooks, DIRECT data as PATH2
// packets, MSKPATH3, and the carry of a command split across two buffers.
// It runs on the VIF1 worker when that runs, else on the GameThread.
#include "FrameDumps.h"
#include "PS2Memory.h"

#include "GraphicsHooks.h"
#include "GraphicsPathStats.h"
#include "VifUnpack.h"
#include "common/GifTag.h"
#include "common/UnalignedWords.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>

namespace {

// In bytes, and compared before a record is written, so the file can pass the limit by one record.
constexpr uint32_t kVif1DumpFileLimit = 0x7FFFFF;

struct Vif1Diagnostics {
    bool logOn = false;
    uint64_t logLimit = 0;
    bool carryTrace = false;
    bool topTraceOn = false;
    uint64_t topTraceFrame = 0;
    bool mscalLog = false;
    bool p3Trace = false;
    bool vu1TraceOn = false;
    unsigned long long vu1TraceFrame = 0;
    unsigned long long vu1TraceIndex = 0;
    std::string dumpPath;
    FrameRange dumpFrames;  // none: one file of every frame
};

const Vif1Diagnostics& diagnostics()
{
    // Filled once, by whichever call comes first; later changes to the environment have no effect.
    static const Vif1Diagnostics d = [] {
        Vif1Diagnostics s;
        s.logOn = readDecimalSetting("VAXO_VIF1_LOG", s.logLimit);
        s.carryTrace = std::getenv("VAXO_VIF1_CARRY_TRACE") != nullptr;
        s.topTraceOn = readDecimalSetting("VAXO_VIF1_TOPTRACE", s.topTraceFrame);
        s.mscalLog = std::getenv("VAXO_VIF1_MSCAL_LOG") != nullptr;
        s.p3Trace = std::getenv("VAXO_P3_TRACE") != nullptr;
        if (const char* t = std::getenv("VAXO_VU1_TRACE"))
            s.vu1TraceOn = std::sscanf(t, "%llu:%llu", &s.vu1TraceFrame, &s.vu1TraceIndex) == 2;
        if (const char* dump = std::getenv("VAXO_VIF1_DUMP")) {
            s.dumpPath = dump;
            s.dumpFrames = FrameRange::parse(std::getenv("VAXO_VIF1_DUMP_RANGE"));
        }
        return s;
    }();
    return d;
}

std::atomic<bool> vu1TraceFlag{false};

// A record is the byte count as four bytes in host order, then the bytes themselves.
void writeDumpRecord(FILE* f, const uint8_t* data, uint32_t size)
{
    std::fwrite(&size, 4, 1, f);
    std::fwrite(data, 1, size, f);
}

void dumpVif1Buffer(const uint8_t* data, uint32_t size, uint64_t vblank)
{
    const Vif1Diagnostics& d = diagnostics();
    if (d.dumpPath.empty())
        return;
    if (d.dumpFrames.set) {
        if (!d.dumpFrames.contains(vblank))
            return;
        // Append mode, because one frame can bring several buffers and each call reopens the
        // frame's file.
        if (FILE* f = openFrameDump(d.dumpPath, "vif1", vblank, "ab")) {
            writeDumpRecord(f, data, size);
            std::fclose(f);
        }
        return;
    }
    // Opened by the first buffer that gets here. If that fails the pointer stays null and this
    // dump is off for the rest of the process.
    static FILE* file = beneath::openRegularStream(d.dumpPath, "wb");
    static uint64_t written = 0;
    if (!file || written > kVif1DumpFileLimit)
        return;
    writeDumpRecord(file, data, size);
    written += 4 + uint64_t(size);
    std::fflush(file);
}

}  // namespace

bool vu1TraceActive()
{
    return vu1TraceFlag.load(std::memory_order_relaxed);
}

void PS2Memory::processVif1Data(const uint8_t* data, uint32_t size)
{
    if (!data)
        return;
    const Vif1Diagnostics& diag = diagnostics();
    // Comes before the carry is joined and before the empty check, so the dump holds the buffers
    // as they arrived, including empty ones as a bare zero count.
    dumpVif1Buffer(data, size, vblankCount());
    if (size == 0)
        return;

    // A carried command grows in place; the buffer is looked at again only
    // once the command can be complete.
    std::vector<uint8_t> owned;
    const uint8_t* buffer = data;
    uint32_t bytes = size;
    if (!vif1Carry.empty()) {
        vif1Carry.insert(vif1Carry.end(), data, data + size);
        // The commands ahead of the carried one have already run, so the current CYCLE is the
        // right one for sizing it. A carried DIRECT of 2 quadwords needs 4 + 32 = 36 bytes: 20
        // carried and 12 new make 32, and it keeps waiting.
        const uint64_t need = vif1Carry.size() >= 4 ? 4 + uint64_t(vifPayloadBytes(load32(vif1Carry.data()), vif1Regs.cycle)) : 4;
        if (vif1Carry.size() < need)
            return;
        // The swap leaves the carry empty for this run to refill, while the joined bytes stay
        // alive in owned, which buffer and p now point into.
        owned.swap(vif1Carry);
        buffer = owned.data();
        bytes = uint32_t(owned.size());
    }

    Vif1Registers& r = vif1Regs;
    const uint8_t* p = buffer;
    const uint8_t* const end = buffer + bytes;
    while (end - p >= 4) {
        // Tested before any decoding: while an image is owed, the next bytes are pixels, not
        // command words. The continuation moves p itself.
        if (r.directRemaining) {
            if (end - p < 16)
                return;
            runVif1DirectContinuation(p, end);
            continue;
        }
        const uint32_t word = load32(p);
        const uint32_t code = vif_cmd::code(word);
        const uint32_t imm = vif_cmd::immediate(word);
        const uint32_t num = vif_cmd::num(word);
        const uint32_t payloadBytes = vifPayloadBytes(word, r.cycle);
        const uint64_t present = uint64_t(end - p) - 4;
        if (present < payloadBytes) {
            if (diag.carryTrace)
                std::fprintf(stderr, "[vif1] %llu carry cmd %02x needs %u has %u\n",
                             static_cast<unsigned long long>(vblankCount()), code, payloadBytes, uint32_t(present));
            // With joined bytes, the part already run is erased and the vector handed back, which
            // leaves p dangling, hence the return straight after. Otherwise the tail is copied out
            // of the caller's buffer, which need not outlive this call.
            if (!owned.empty()) {
                owned.erase(owned.begin(), owned.begin() + (p - buffer));
                vif1Carry.swap(owned);
            } else {
                vif1Carry.assign(p, end);
            }
            return;
        }
        GraphicsPathStats::bump(graphicsPathStats().vif1Commands[code]);
        if (diag.logOn && !isVifUnpackCode(code) && vblankCount() <= diag.logLimit)
            std::fprintf(stderr, "[vif1log] %llu cmd %02x num %u imm %u pos %u/%u\n",
                         static_cast<unsigned long long>(vblankCount()), code, num, imm, uint32_t(p - buffer), bytes);
        // Reached only with the whole payload present, so a carried command is counted and raises
        // its interrupt bit once, when it finally runs.
        vif_cmd::noteCommand(r, word);
        const uint8_t* payload = p + 4;

        switch (code) {
        case vif_cmd::kOffset:
            // TOPS takes BASE as it stands now, and clearing DBF makes BASE the first buffer of
            // the pair. A BASE command that comes later does not move TOPS until the next start or
            // continue.
            r.ofst = imm & kVifAddressMask;
            r.tops = r.base;
            r.stat &= ~vif_stat::dbf;
            break;
        case vif_cmd::kBase: r.base = imm & kVifAddressMask; break;
        case vif_cmd::kMskpath3: {
            const bool masked = (imm & 0x8000) != 0;
            // The exchange returns the previous state, so the queue is released only on the change
            // from masked to unmasked; a repeated unmask does nothing.
            const bool was = path3Masked.exchange(masked, std::memory_order_relaxed);
            if (was != masked && diag.p3Trace)
                std::fprintf(stderr, "[p3] %llu mskpath3 %d\n", static_cast<unsigned long long>(vblankCount()),
                             int(masked));
            if (was && !masked)
                releasePath3Queue(true);
            break;
        }
        case vif_cmd::kMscal:
        case vif_cmd::kMscalf:
        case vif_cmd::kMscnt: vif1StartMicroprogram(code, imm * 8); break;
        case vif_cmd::kMpg: {
            // Unlike VIF0's upload, the address does not wrap: one past the end of VU1 code memory
            // is skipped, and a copy that crosses the end is cut.
            const uint32_t address = imm * 8;
            if (vu1Code && address < kVu1MemorySize) {
                std::memcpy(vu1Code + address, payload, std::min(payloadBytes, kVu1MemorySize - address));
                vu1CodeGeneration.fetch_add(1);
            }
            break;
        }
        case vif_cmd::kDirect:
        case vif_cmd::kDirectHl: runVif1Direct(payload, payloadBytes, code == vif_cmd::kDirectHl); break;
        default:
            if (vif_cmd::runRegisterCommand(r, code, imm, payload))
                break;
            // The flushes and unknown codes match nothing here and are stepped over by their
            // payload size, so unlike on VIF0 the rest of the buffer still runs.
            if (isVifUnpackCode(code))
                vif1Unpack(vu1Data, r, word, payload, end);
            break;
        }
        p = payload + payloadBytes;
    }
}

void PS2Memory::vif1StartMicroprogram(uint32_t code, uint32_t pc)
{
    Vif1Registers& r = vif1Regs;
    // TOP must take the old TOPS before TOPS is switched, so the program gets the buffer just
    // filled while later unpacks go to the other. With BASE 0x100, OFST 0x80 and DBF clear after
    // OFFSET, the first start sees TOP 0x100 and leaves TOPS 0x180; the second sees 0x180 and
    // leaves 0x100.
    r.top = r.tops;
    r.itop = r.itops;
    // Uses DBF as it was before the flip on the next line. The sum wraps within 10 bits: 0x3F0 +
    // 0x20 becomes 0x10.
    r.tops = (r.base + ((r.stat & vif_stat::dbf) ? 0 : r.ofst)) & kVifAddressMask;
    r.stat ^= vif_stat::dbf;
    const bool start = code != vif_cmd::kMscnt;

    const Vif1Diagnostics& diag = diagnostics();
    const uint64_t vblank = vblankCount();
    if (diag.topTraceOn && vblank == diag.topTraceFrame) {
        if (start)
            std::fprintf(stderr, "[vif1] mscal pc %u top %u itop %u base %u ofst %u\n", pc, r.top, r.itop, r.base,
                         r.ofst);
        else
            std::fprintf(stderr, "[vif1] mscnt top %u itop %u base %u ofst %u\n", r.top, r.itop, r.base, r.ofst);
    }
    // Each start address is reported once per process, with the frame and TOP of its first use.
    if (start && diag.mscalLog) {
        static std::unordered_set<uint32_t> seen;
        if (seen.insert(pc).second)
            std::fprintf(stderr, "[mscal] tick %llu pc %u top %u\n", static_cast<unsigned long long>(vblank), pc,
                         r.top);
    }
    if (diag.vu1TraceOn) {
        // No real frame matches the initial value, so the first call resets the index. Starts and
        // continues share the count from zero: "5:2" selects the third of them in frame 5.
        static uint64_t frame = ~0ull;
        static uint64_t index = 0;
        if (frame != vblank) {
            frame = vblank;
            index = 0;
        }
        vu1TraceFlag.store(vblank == diag.vu1TraceFrame && index == diag.vu1TraceIndex, std::memory_order_relaxed);
        ++index;
    }
    // Clears the flag when the function is left, after the hook has returned or thrown, so the
    // trace never leaks into the next program.
    struct LowerTraceFlag {
        ~LowerTraceFlag() { vu1TraceFlag.store(false, std::memory_order_relaxed); }
    } lower;
    if (start) {
        if (vu1StartHook)
            vu1StartHook(pc, r.top, r.itop);
    } else if (vu1ContinueHook) {
        vu1ContinueHook(r.top, r.itop);
    }
}

void PS2Memory::runVif1Direct(const uint8_t* payload, uint32_t bytes, bool directHl)
{
    // The payload goes out whole, with any unfinished image in it; the walk below only works out
    // how much is still owed.
    submitGifPacket(GifPathId::PATH2, payload, bytes, true, directHl);
    // An IMAGE tag whose data runs past the payload leaves the rest of the
    // image to the VIF1 bytes that follow.
    uint64_t at = 0;
    // The position is 64 bits wide so that adding a tag's data size cannot wrap past the bound.
    while (at + GifTag::kBytes <= bytes) {
        const GifTag tag = GifTag::read(payload + at);
        if (tag.flg() == kGifFlgDisabled)
            break;
        const uint64_t end = at + GifTag::kBytes + tag.dataBytes();
        if (end > bytes) {
            if (tag.flg() == kGifFlgImage) {
                // For a 48-byte payload holding an IMAGE tag of 5 quadwords, end is 16 + 80 = 96,
                // so 48 bytes or 3 quadwords are owed. Any other format that overruns owes
                // nothing, and the bytes after it are read as commands.
                vif1Regs.directRemaining = uint32_t((end - bytes) / 16);
                vif1Regs.directHl = directHl;
            }
            break;
        }
        at = end;
    }
}

void PS2Memory::runVif1DirectContinuation(const uint8_t*& p, const uint8_t* end)
{
    Vif1Registers& r = vif1Regs;
    // The caller makes sure that a quadword is owed and 16 bytes are present, so n is at least 1
    // and p always advances.
    const uint32_t n = std::min<uint32_t>(r.directRemaining, uint32_t((end - p) / 16));
    // The host hook sees the raw image data; the GS device gets it behind a
    // tag of its own so that it reads as a complete IMAGE packet.
    callGifPacketHook(uint32_t(GifPathId::PATH2), p, n * 16);
    std::vector<uint8_t> packet(16 + size_t(n) * 16);
    // NLOOP is n, bit 15 is EOP and the 2 at bit 58 is the IMAGE format. EOP is set only on the
    // piece that finishes the transfer: with 3 owed and 2 present, this tag has NLOOP 2 without
    // EOP, and the next has NLOOP 1 with it. The tag's upper half stays zero from the vector.
    const uint64_t tag = uint64_t(n) | (n == r.directRemaining ? 0x8000ull : 0) | (2ull << 58);
    store64(packet.data(), tag);
    std::memcpy(packet.data() + 16, p, size_t(n) * 16);
    // The hook has already been given these bytes, so it is silenced for the rebuilt packet; the
    // guard lifts that even if the submit throws.
    setGifHookSuppressed(true);
    struct Unsuppress {
        ~Unsuppress() { setGifHookSuppressed(false); }
    } unsuppress;
    submitGifPacket(GifPathId::PATH2, packet.data(), uint32_t(packet.size()), true, r.directHl);
    r.directRemaining -= n;
    // DIRECTHL has to hold for every piece of the image, so it is dropped only after the last one
    // is submitted.
    if (!r.directRemaining)
        r.directHl = false;
    p += size_t(n) * 16;
}
