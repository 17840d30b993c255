// Both VU1 back ends over one program: the interpreter (the oracle) with its
// own memories and the recompiler through runVu1OnVuJit, with the same
// preset VI registers, budget and T-bit enable, and what each leaves behind.
#pragma once

#include "VuTestRig.h"
#include "VuTestSupport.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

namespace vu_test {

// A run may kick packets for as long as its budget lasts (tens of GiB from a
// loop over a packet that wraps data memory): the first bytes are kept as
// they are, the rest only counted and hashed as one stream, however the
// engine cut it into packets.
inline constexpr size_t kKeptPath1Bytes = size_t(1) << 22;

struct VuOutcome;

class Path1Record {
public:
    void add(const uint8_t* bytes, uint32_t size)
    {
        ++packets_;
        largest_ = std::max(largest_, size);
        total_ += size;
        const uint32_t kept = uint32_t(std::min<size_t>(size, kKeptPath1Bytes - kept_.size()));
        kept_.insert(kept_.end(), bytes, bytes + kept);
        uint32_t k = kept;
        for (; k < size && filled_; ++k)
            addByte(bytes[k]);
        for (; k + 8 <= size; k += 8) {
            std::memcpy(&word_, bytes + k, 8);
            mix();
        }
        for (; k < size; ++k)
            addByte(bytes[k]);
    }

    // Moves what was recorded into the outcome and starts afresh.
    inline void moveTo(VuOutcome& o);
    size_t packets() const { return packets_; }
    uint32_t largestPacket() const { return largest_; }

private:
    void addByte(uint8_t byte)
    {
        word_ |= uint64_t(byte) << (8 * filled_);
        if (++filled_ == 8)
            mix();
    }
    void mix()
    {
        hash_ = (std::rotl(hash_, 29) ^ word_) * 0x9E3779B97F4A7C15ull;
        word_ = 0;
        filled_ = 0;
    }

    std::vector<uint8_t> kept_;
    uint64_t total_ = 0;
    uint64_t hash_ = 0;
    // The bytes of the rest not yet mixed, low byte first.
    uint64_t word_ = 0;
    uint32_t filled_ = 0;
    size_t packets_ = 0;
    uint32_t largest_ = 0;
};

struct VuOutcome {
    uint32_t vf[32][4] = {};
    uint32_t acc[4] = {};
    uint32_t clip = 0;
    uint32_t q = 0;
    uint32_t r = 0;
    uint32_t p = 0;
    std::vector<uint8_t> data;
    std::vector<uint8_t> path1;  // the XGKICK packets, in order, up to kKeptPath1Bytes
    uint64_t path1Bytes = 0;     // all of them
    uint64_t path1RestHash = 0;  // of the bytes past the kept ones
    uint16_t vi[16] = {};
    uint32_t i = 0;
    uint32_t pc = 0;  // bytes
    bool running = false;
    bool tStopped = false;
    uint64_t cycles = 0;

    bool operator==(const VuOutcome&) const = default;
};

inline void Path1Record::moveTo(VuOutcome& o)
{
    if (filled_)
        mix();
    o.path1 = std::move(kept_);
    o.path1Bytes = total_;
    o.path1RestHash = hash_;
    *this = {};
}

inline std::ostream& operator<<(std::ostream& out, const VuOutcome& o)
{
    out << "pc " << std::hex << o.pc << " i " << o.i << " vi";
    for (uint16_t v : o.vi)
        out << ' ' << v;
    out << " acc " << o.acc[0] << ' ' << o.acc[1] << ' ' << o.acc[2] << ' ' << o.acc[3];
    for (int r = 1; r < 32; ++r)
        out << " vf" << std::dec << r << std::hex << ' ' << o.vf[r][0] << ' ' << o.vf[r][1] << ' ' << o.vf[r][2]
            << ' ' << o.vf[r][3];
    return out << std::dec << " running " << o.running << " T " << o.tStopped << " cycles " << o.cycles;
}

// Only what differs, for the failure messages of large outcomes.
inline std::string differences(const VuOutcome& a, const VuOutcome& b)
{
    std::string text;
    char line[96];
    auto note = [&](const char* what, int index, uint64_t x, uint64_t y) {
        if (x == y)
            return;
        std::snprintf(line, sizeof(line), " %s%d: %llx vs %llx;", what, index, (unsigned long long)x,
                      (unsigned long long)y);
        text += line;
    };
    for (int r = 0; r < 32; ++r)
        for (int k = 0; k < 4; ++k)
            note(r ? "vf" : "vf0.", r * 10 + k, a.vf[r][k], b.vf[r][k]);
    for (int k = 0; k < 4; ++k)
        note("acc", k, a.acc[k], b.acc[k]);
    for (int r = 0; r < 16; ++r)
        note("vi", r, a.vi[r], b.vi[r]);
    note("i", 0, a.i, b.i);
    note("clip", 0, a.clip, b.clip);
    note("q", 0, a.q, b.q);
    note("r", 0, a.r, b.r);
    note("p", 0, a.p, b.p);
    note("path1 bytes", 0, a.path1Bytes, b.path1Bytes);
    if (a.path1Bytes == b.path1Bytes && (a.path1 != b.path1 || a.path1RestHash != b.path1RestHash))
        text += " path1 bytes differ;";
    for (size_t k = 0; k + 4 <= std::min(a.data.size(), b.data.size()); k += 4) {
        uint32_t x, y;
        std::memcpy(&x, &a.data[k], 4);
        std::memcpy(&y, &b.data[k], 4);
        note("data@", int(k), x, y);
    }
    note("pc", 0, a.pc, b.pc);
    note("running", 0, a.running, b.running);
    note("T", 0, a.tStopped, b.tStopped);
    note("cycles", 0, a.cycles, b.cycles);
    return text;
}

inline constexpr uint32_t kFbrstTEnable = 0x800;

// A <cfenv> rounding mode as the MXCSR rounding field.
inline int mxcsrRounding(int feMode)
{
    switch (feMode) {
    case FE_TONEAREST: return 0;
    case FE_DOWNWARD: return 1;
    case FE_UPWARD: return 2;
    default: return 3;
    }
}

class VuBackEnds {
public:
    // Both round as the interpreter's setting says; the sink records PATH1.
    VuBackEnds() : jit(&staticVu1Memories())
    {
        // A new back end starts the recompiler afresh, as new memories did.
        *jit = Vu1Memories{};
        forgetVu1Memories();
        setVu1XgkickSink(mxcsrRounding(readVu1RoundingMode()),
                         [this](const uint8_t* data, uint32_t size) { jitPath1.add(data, size); });
        rig.memory.gifPacketConsumer = [this](const uint8_t* data, uint32_t size) { oraclePath1.add(data, size); };
    }

    lyr::test::vu::Program& program() { return rig.program; }

    void presetVi(uint32_t reg, uint16_t value) { preset[reg & 15] = value; }
    void presetI(uint32_t bits) { presetIBits = bits; }
    void presetVf(uint32_t reg, const uint32_t (&bits)[4]) { std::memcpy(presetVfBits[reg & 31], bits, 16); }
    void presetAcc(const uint32_t (&bits)[4]) { std::memcpy(presetAccBits, bits, 16); }
    void presetQ(uint32_t bits) { presetQBits = bits; }
    void presetR(uint32_t bits) { presetRBits = bits; }
    void presetP(uint32_t bits) { presetPBits = bits; }
    void presetData(const std::vector<uint8_t>& bytes) { presetDataBytes = bytes; }

    VuOutcome runInterpreter(uint32_t pc, uint32_t budget, bool tEnable)
    {
        rig.vu->reset();
        for (uint32_t r = 1; r < 16; ++r)
            rig.vu->regs.vi[r] = preset[r];
        std::memcpy(&rig.vu->regs.i, &presetIBits, 4);
        std::memcpy(&rig.vu->regs.q, &presetQBits, 4);
        std::memcpy(&rig.vu->regs.p, &presetPBits, 4);
        rig.vu->regs.r = presetRBits;
        std::memcpy(rig.vu->regs.acc, presetAccBits, 16);
        for (uint32_t r = 1; r < 32; ++r)
            std::memcpy(rig.vu->regs.vf[r], presetVfBits[r], 16);
        rig.vu->regs.tEnable = tEnable;
        std::fill(rig.data.begin(), rig.data.end(), 0);
        std::copy(presetDataBytes.begin(), presetDataBytes.end(), rig.data.begin());
        rig.vu->regs.dEnable = 0;
        const uint64_t before = rig.vu->cycle();
        rig.start(pc, budget);
        return interpreterOutcome(before, budget);
    }

    // MSCNT on the interpreter: on from where its last run stopped.
    VuOutcome continueInterpreter(uint32_t budget)
    {
        const uint64_t before = rig.vu->cycle();
        rig.resume(budget);
        return interpreterOutcome(before, budget);
    }

    VuOutcome interpreterOutcome(uint64_t before, uint32_t budget)
    {
        VuOutcome o;
        for (uint32_t r = 0; r < 16; ++r)
            o.vi[r] = static_cast<uint16_t>(rig.vu->regs.vi[r]);
        std::memcpy(&o.i, &rig.vu->regs.i, 4);
        std::memcpy(o.vf, rig.vu->regs.vf, sizeof(o.vf));
        std::memcpy(o.acc, rig.vu->regs.acc, sizeof(o.acc));
        o.clip = rig.vu->regs.clipFlag;
        oracleStatus = rig.vu->regs.statusFlag;
        std::memcpy(&o.q, &rig.vu->regs.q, 4);
        o.r = rig.vu->regs.r;
        std::memcpy(&o.p, &rig.vu->regs.p, 4);
        oracleLargestPacket = oraclePath1.largestPacket();
        oraclePath1.moveTo(o);
        o.data = rig.data;
        o.pc = rig.vu->regs.pc;
        o.cycles = rig.vu->cycle() - before;
        o.tStopped = rig.vu->regs.tStopped;
        o.running = !o.tStopped && o.cycles >= budget;
        return o;
    }

    // The recompiler's budget is the runner's slice; a program that ends in
    // it runs the same pairs as under the interpreter with that budget.
    VuOutcome runJit(uint32_t pc, bool tEnable)
    {
        rig.program.copyTo(jit->micro, sizeof(jit->micro));
        std::memset(jit->data, 0, sizeof(jit->data));
        std::copy(presetDataBytes.begin(), presetDataBytes.end(), jit->data);
        vuJit::VuRegisters& regs = vuJit::vuRegs[1];
        for (uint32_t r = 1; r < 16; ++r)
            regs.vi[r].lane[0] = preset[r];
        regs.vi[vuJit::kViI].lane[0] = presetIBits;
        regs.vi[vuJit::kViQ].lane[0] = regs.pendingQ = presetQBits;
        regs.vi[vuJit::kViR].lane[0] = presetRBits;
        regs.vi[vuJit::kViP].lane[0] = regs.pendingP = presetPBits;
        std::memcpy(regs.acc.lane, presetAccBits, 16);
        for (uint32_t k = 0; k < 4; ++k)
            regs.statusFlagInstances[k] = regs.macFlagInstances[k] = regs.clipFlagInstances[k] = 0;
        regs.vi[vuJit::kViStatusFlag].lane[0] = regs.vi[vuJit::kViMacFlag].lane[0] = 0;
        regs.vi[vuJit::kViClipFlag].lane[0] = 0;
        for (uint32_t r = 1; r < 32; ++r)
            std::memcpy(regs.vf[r].lane, presetVfBits[r], 16);
        // The runner trusts the generation: every program load is a new one.
        static uint64_t generation = 100;
        vaxo::host::Vu1Run run = startRun(*jit, pc, ++generation);
        run.status = tEnable ? kFbrstTEnable : 0;
        lastJitRun = run;
        return jitOutcome(runVu1OnVuJit(run));
    }

    // MSCNT on the recompiler: the same program and settings, on from TPC.
    VuOutcome continueJit()
    {
        vaxo::host::Vu1Run run = lastJitRun;
        run.pc = 0;
        run.mode = 1;
        return jitOutcome(runVu1OnVuJit(run));
    }

    // MSCAL on the recompiler behind its last run, the program still loaded
    // (no new generation).
    VuOutcome startJitAgain(uint32_t pc)
    {
        vaxo::host::Vu1Run run = lastJitRun;
        run.pc = pc;
        run.mode = 0;
        return jitOutcome(runVu1OnVuJit(run));
    }

    // The same on the interpreter, with what its last run left.
    VuOutcome startInterpreterAgain(uint32_t pc, uint32_t budget)
    {
        const uint64_t before = rig.vu->cycle();
        rig.start(pc, budget);
        return interpreterOutcome(before, budget);
    }

    VuOutcome jitOutcome(const Vu1RunResult& result)
    {
        vuJit::VuRegisters& regs = vuJit::vuRegs[1];
        VuOutcome o;
        for (uint32_t r = 0; r < 16; ++r)
            o.vi[r] = static_cast<uint16_t>(regs.vi[r].lane[0]);
        o.i = regs.vi[vuJit::kViI].lane[0];
        for (uint32_t r = 0; r < 32; ++r)
            std::memcpy(o.vf[r], regs.vf[r].lane, 16);
        std::memcpy(o.acc, regs.acc.lane, 16);
        o.clip = regs.vi[vuJit::kViClipFlag].lane[0];
        jitStatus = regs.vi[vuJit::kViStatusFlag].lane[0];
        o.q = regs.vi[vuJit::kViQ].lane[0];
        o.r = regs.vi[vuJit::kViR].lane[0];
        o.p = regs.vi[vuJit::kViP].lane[0];
        jitPacketCount = jitPath1.packets();
        jitPath1.moveTo(o);
        o.data.assign(jit->data, jit->data + sizeof(jit->data));
        o.pc = regs.vi[vuJit::kViTpc].lane[0] * 8;
        o.running = (vuJit::vpuStat() & vuJit::kVpuStatVu1Running) != 0;
        o.tStopped = (result.stopBits & 0x400) != 0;
        o.cycles = result.cycles;
        return o;
    }

    lyr::test::VuTestRig rig;
    Vu1Memories* jit;
    vaxo::host::Vu1Run lastJitRun{};
    uint16_t preset[16] = {};
    Path1Record jitPath1;
    Path1Record oraclePath1;
    size_t jitPacketCount = 0;  // sink callbacks of the last recompiler run
    uint32_t oracleLargestPacket = 0;  // of the last interpreter run
    // The status flags each back end's last run left (outside VuOutcome: the
    // recompiler keeps the non-sticky bits only where a program reads them).
    uint32_t jitStatus = 0;
    uint32_t oracleStatus = 0;
    std::vector<uint8_t> presetDataBytes;
    uint32_t presetIBits = 0;
    uint32_t presetQBits = 0;
    uint32_t presetRBits = 0x3F800000;
    uint32_t presetPBits = 0;
    uint32_t presetAccBits[4] = {};
    uint32_t presetVfBits[32][4] = {};
};

} // namespace vu_test
