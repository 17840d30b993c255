// The run loop of the VU interpreter: pairs are fetched from micro memory under
// the cycle budget, stalled until their sources are ready, executed, and their
// results sent through the write queues with the pipeline latencies; the E, D
// and T bits of each pair end the program as the unit does.
#include "VUInterpreter.h"

#include "LogHistory.h"
#include "VifRegisters.h"
#include "VuInstructionFields.h"

#include <algorithm>
#include <bit>
#include <cfenv>
#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace {

// Flags of a pair issued at cycle 100 land at cycle 104. Since an unstalled pair takes one cycle,
// the three pairs behind it still read the old flags and the fourth sees the new ones.
constexpr uint32_t kFlagLatency = 4;
constexpr uint32_t kAccLatency = 1;
constexpr uint32_t kStoreLatency = 1;

void clearRegisters(VuRegisterBlock& regs)
{
    std::memset(&regs, 0, sizeof(regs));
    // vf0 is the constant register (0, 0, 0, 1), so w has to be put back after the memset.
    regs.vf[0][3] = 1.0f;
    regs.q = 1.0f;
    regs.r = 0x3F800000u;  // 1.0f
}

using vu_fields::componentBit;

// Restores the host rounding mode on every way out of a run.
class RoundingModeScope {
public:
    explicit RoundingModeScope(int mode)
    {
        saved_ = std::fegetround();
        // fegetround gives a negative value when the mode cannot be told. The mode is then left
        // alone, because there would be nothing valid to restore.
        switched_ = saved_ >= 0 && std::fesetround(mode) == 0;
    }
    ~RoundingModeScope()
    {
        if (switched_)
            std::fesetround(saved_);
    }
    RoundingModeScope(const RoundingModeScope&) = delete;
    RoundingModeScope& operator=(const RoundingModeScope&) = delete;

private:
    int saved_ = -1;
    bool switched_ = false;
};

}  // namespace

VUInterpreter::VUInterpreter(uint8_t unit)
    : unitNumber(unit), cache_(new VuDecodedPair[kCachedPairs]()), xgkickBuffer_(new uint8_t[kXgkickBufferSize]())
{
    clearRegisters(regs);
}

VUInterpreter::~VUInterpreter() = default;

// Takes the first free entry, wipes it and stamps its due cycle. Entries lie in no order of age,
// so writes to the same register are told apart by sequence number. A full queue halts the unit
// and gives null, which callers must check before filling the entry.
template <size_t N, typename Entry>
Entry* VUInterpreter::claimEntry(Entry (&queue)[N], uint64_t ready, Slot slot, uint32_t fullFault)
{
    for (Entry& e : queue) {
        if (e.inUse)
            continue;
        e = {};
        e.ready = ready;
        e.inUse = 1;
        noteReady(ready);
        return &e;
    }
    reportFault(slot, fullFault);
    return nullptr;
}

// Drops everything in flight without landing it. The sequence counter may restart at 0 only
// because the last-writer tables are zeroed with it; an old number left there would keep new
// writes from landing.
void VUInterpreter::clearPipelines()
{
    std::memset(flags_, 0, sizeof(flags_));
    pendingQ_ = {};
    pendingP_[0] = pendingP_[1] = {};
    std::memset(stores_, 0, sizeof(stores_));
    std::memset(vfWrites_, 0, sizeof(vfWrites_));
    std::memset(viWrites_, 0, sizeof(viWrites_));
    std::memset(accWrites_, 0, sizeof(accWrites_));
    xgkick_ = {};
    writeSequence_ = 0;
    efuBusyUntil_ = 0;
    std::memset(vfReady_, 0, sizeof(vfReady_));
    std::memset(viReady_, 0, sizeof(viReady_));
    std::memset(accReady_, 0, sizeof(accReady_));
    std::memset(vfLastWriter_, 0, sizeof(vfLastWriter_));
    std::memset(viLastWriter_, 0, sizeof(viLastWriter_));
    std::memset(accLastWriter_, 0, sizeof(accLastWriter_));
    nextReady_ = kNothingQueued;
}

void VUInterpreter::reset()
{
    clearRegisters(regs);
    clearRunState();
    cycle_ = 0;
    clipShadow_ = 0;
}

// Clears what belongs to one run but leaves registers, cycle counter and clip shadow alone. This
// is also where a halt after a fault is lifted.
void VUInterpreter::clearRunState()
{
    clearPipelines();
    hazardOldValue_ = 0;
    hazardReg_ = hazardValid_ = 0;
    slotBranchPending_ = 0;
    slotBranchTarget_ = 0;
    halted_ = 0;
    delayedD_ = delayedT_ = 0;
}

void VUInterpreter::startProgram(const uint8_t* micro, uint32_t microSize, uint8_t* data, uint32_t dataSize,
                                 PS2GsDevice* gs, PS2Memory* memory, uint32_t pc, uint32_t top, uint32_t itop,
                                 uint32_t cycleBudget)
{
    // The cycle counter keeps counting across runs; the pipelines start empty.
    clearRunState();
    // Clip results still queued were just dropped, so the shadow goes back to the last value that
    // landed.
    clipShadow_ = regs.clipFlag;

    regs.pc = pc & pcMask();
    regs.endPending = regs.delayedStopPending = 0;
    regs.dStopped = regs.tStopped = 0;
    regs.top = top;
    regs.itop = itop;
    regs.branchPending = 0;
    regs.branchTarget = regs.branchDelayCount = 0;
    regs.vf[0][0] = regs.vf[0][1] = regs.vf[0][2] = 0.0f;
    regs.vf[0][3] = 1.0f;
    run(micro, microSize, data, dataSize, gs, memory, cycleBudget);
}

// Resumes where the last run left off: pc, queued writes, a branch waiting for its delay slot and
// a pending E bit all carry over. After a fault it executes nothing, since halted_ stays set.
void VUInterpreter::continueProgram(const uint8_t* micro, uint32_t microSize, uint8_t* data, uint32_t dataSize,
                                    PS2GsDevice* gs, PS2Memory* memory, uint32_t top, uint32_t itop,
                                    uint32_t cycleBudget)
{
    regs.top = top;
    regs.itop = itop;
    regs.dStopped = regs.tStopped = 0;
    run(micro, microSize, data, dataSize, gs, memory, cycleBudget);
}

// One clock tick. Landing comes before the XGKICK step, so a store due on this cycle is in data
// memory before the transfer moves on.
void VUInterpreter::stepCycle()
{
    ++cycle_;
    regs.cycleMirror = cycle_;
    retirePipelines();
    stepXgkick();
}

void VUInterpreter::run(const uint8_t* micro, uint32_t microSize, uint8_t* data, uint32_t dataSize,
                        PS2GsDevice* gs, PS2Memory* memory, uint32_t cycleBudget)
{
    // Queued stores hold only addresses, so any left from a run that ended on its budget land in
    // the block given here.
    dataMemory_ = data;
    dataSize_ = data ? dataSize : 0;
    gs_ = gs;
    memory_ = memory;
    tracing_ = traceRequested || vu1TraceActive();

    RoundingModeScope rounding(readVu1RoundingMode());
    runPairs(micro, microSize, cycleBudget);
    regs.cycleMirror = cycle_;
}

void VUInterpreter::runPairs(const uint8_t* micro, uint32_t microSize, uint32_t cycleBudget)
{
    if (cycleBudget == 0)
        return;
    // The end is exclusive: starting at cycle 100 with a budget of 10, pairs can issue at cycles
    // 100 to 109.
    const uint64_t end = cycle_ + cycleBudget;
    bool stopped = false;

    while (!halted_) {
        retirePipelines();
        // Running without micro memory, or with a pc whose eight bytes pass its end, leaves the
        // loop without counting as a program end, so nothing is drained.
        if (!micro || uint64_t(regs.pc) + 8 > microSize)
            break;
        const uint32_t pc = regs.pc;
        const VuDecodedPair& pair = fetchDecodedPair(micro, microSize, pc);
        if (tracing_) {
            std::fprintf(stderr, "[vu1t] %04x %08x %08x vi", pc, pair.upper, pair.lower);
            for (int r = 1; r < 16; ++r)
                std::fprintf(stderr, " %d", regs.vi[r]);
            std::fputc('\n', stderr);
        }
        if (pair.upperInfo.invalid) {
            reportFault(Slot::Upper, pair.upper);
            break;
        }
        if (pair.lowerInfo.invalid) {
            reportFault(Slot::Lower, pair.lower);
            break;
        }

        bool outOfBudget = false;
        bool stalled = false;
        // The issue cycle is worked out again after each wait, because an active XGKICK asks for
        // just one more cycle at a time. If the wait reaches the budget, the clock runs up to the
        // end and the pair stays unissued. With cycle 100, a source ready at 103 and an end of
        // 102, the run stops at 102 with pc unmoved, and a continue waits the last cycle.
        for (uint64_t issue = earliestIssueCycle(pair); issue > cycle_; issue = earliestIssueCycle(pair)) {
            stalled = true;
            if (issue >= end) {
                while (cycle_ < end)
                    stepCycle();
                outOfBudget = true;
                break;
            }
            while (cycle_ < issue)
                stepCycle();
        }
        if (outOfBudget || cycle_ >= end)
            break;
        // A pair that waited finds the integer write ahead of it landed: a
        // stalled branch reads the register's new value.
        if (stalled)
            hazardValid_ = 0;

        const VuSlotInfo& up = pair.upperInfo;
        const VuSlotInfo& lo = pair.lowerInfo;
        // A branch in an E bit's delay slot is dropped, a link with it, as the
        // recompiler drops it: the program stops after this pair, and a
        // continue goes on behind it.
        const bool lowerDropped = regs.endPending && lo.unitClass == kVuClassBranch;

        // Bit 0 is masked off because vi0 cannot be written. A mask of 0x0020 gives register 5; an
        // empty one gives -1, which skips the integer write-back below.
        const uint32_t viDests = lowerDropped ? 0 : lo.viDestMask & 0xFFFEu;
        const int viDest = viDests ? std::countr_zero(viDests) : -1;
        const int32_t oldVi = viDest > 0 ? regs.vi[viDest] : 0;

        // The execute functions write straight into regs. The old values are kept so that the
        // write-back can lift each result out, restore the register and let the result land only
        // when its latency is over.
        float oldUpperVf[4] = {};
        float oldLowerVf[4] = {};
        float oldAcc[4] = {};
        // When both slots name the same destination, only the upper's result is queued. A
        // destination of 0 means no write.
        const bool lowerVfTracked = lo.vfDest != 0 && lo.vfDest != up.vfDest;
        std::memcpy(oldUpperVf, regs.vf[up.vfDest], sizeof(oldUpperVf));
        if (lowerVfTracked)
            std::memcpy(oldLowerVf, regs.vf[lo.vfDest], sizeof(oldLowerVf));
        if (up.accDestMask)
            std::memcpy(oldAcc, regs.acc, sizeof(oldAcc));

        if (pair.iBit) {
            executeUpper(pair.upper);
            regs.i = clampVuFloat(std::bit_cast<float>(pair.lower));
        } else if (lowerDropped) {
            executeUpper(pair.upper);
        } else if (pair.crossRead) {
            // The lower slot sees the register as it was before the pair; when both
            // slots write it, the upper's result is the one that stays.
            float saved[4];
            float upperResult[4];
            // Say the register's x holds 1 and the upper writes 2: the 1 is put back for the lower
            // to read, and the 2 is restored once the lower has run.
            std::memcpy(saved, regs.vf[pair.crossRead], sizeof(saved));
            executeUpper(pair.upper);
            std::memcpy(upperResult, regs.vf[pair.crossRead], sizeof(upperResult));
            std::memcpy(regs.vf[pair.crossRead], saved, sizeof(saved));
            executeLower(pair.lower, dataMemory_, dataSize_);
            std::memcpy(regs.vf[pair.crossRead], upperResult, sizeof(upperResult));
        } else {
            executeUpper(pair.upper);
            executeLower(pair.lower, dataMemory_, dataSize_);
        }
        // The saved integer value serves only the pair directly behind the write, and that pair
        // has now executed.
        hazardValid_ = 0;

        // Write-back: each new value goes back into the queues with its latency.
        if (up.vfDest) {
            float value[4];
            std::memcpy(value, regs.vf[up.vfDest], sizeof(value));
            std::memcpy(regs.vf[up.vfDest], oldUpperVf, sizeof(value));
            queueVfWrite(up.vfDest, up.vfDestMask, value, up.latencyOverride ? up.latencyOverride : up.latency);
        }
        if (lowerVfTracked) {
            float value[4];
            std::memcpy(value, regs.vf[lo.vfDest], sizeof(value));
            std::memcpy(regs.vf[lo.vfDest], oldLowerVf, sizeof(value));
            queueVfWrite(lo.vfDest, lo.vfDestMask, value, lo.latencyOverride ? lo.latencyOverride : lo.latency);
        }
        if (up.accDestMask) {
            float value[4];
            std::memcpy(value, regs.acc, sizeof(value));
            std::memcpy(regs.acc, oldAcc, sizeof(value));
            if (AccWrite* slot = claimEntry(accWrites_, cycle_ + kAccLatency, Slot::Upper, kFaultAccQueueFull)) {
                slot->sequence = ++writeSequence_;
                std::memcpy(slot->value, value, sizeof(value));
                slot->mask = up.accDestMask;
                for (uint32_t c = 0; c < 4; ++c)
                    if (up.accDestMask & componentBit(c))
                        accLastWriter_[c] = slot->sequence;
            }
        }
        // The value a branch right after this pair reads in place of this
        // write: the register's value in program order, a load still in
        // flight included (it lands before an unstalled branch issues).
        uint32_t hazardValue = uint32_t(oldVi);
        // This search has to come before the new write is queued, since queuing replaces
        // viLastWriter_ and the load in flight would no longer be found.
        if (viDest > 0)
            for (const ViWrite& w : viWrites_)
                if (w.inUse && w.reg == viDest && w.sequence == viLastWriter_[viDest])
                    hazardValue = w.value;
        if (viDest > 0) {
            const int32_t value = regs.vi[viDest];
            regs.vi[viDest] = oldVi;
            const uint64_t ready = cycle_ + (lo.viLatencyOverride ? lo.viLatencyOverride : lo.latency);
            if (ViWrite* slot = claimEntry(viWrites_, ready, Slot::Lower, kFaultViQueueFull)) {
                slot->sequence = ++writeSequence_;
                slot->value = uint32_t(value) & 0xFFFF;
                slot->reg = uint8_t(viDest);
                viLastWriter_[viDest] = slot->sequence;
            }
        }
        markDestinationsBusy(pair);
        if (lo.integerWrite && viDest > 0) {
            hazardOldValue_ = hazardValue;
            hazardReg_ = uint8_t(viDest);
            hazardValid_ = 1;
        }

        regs.vf[0][0] = regs.vf[0][1] = regs.vf[0][2] = 0.0f;
        regs.vf[0][3] = 1.0f;
        regs.vi[0] = 0;
        // Execution wraps to the start of micro memory: with a size of 0x4000, the pair at 0x3FF8
        // is followed by the one at 0.
        regs.pc = uint64_t(pc) + 8 >= microSize ? 0 : pc + 8;
        // A count of 1 left by a branch drops to 0 after the branch's own pair. The next pair, the
        // delay slot, then runs, and only after it does pc take the target.
        if (regs.branchPending) {
            if (regs.branchDelayCount) {
                --regs.branchDelayCount;
            } else {
                regs.pc = regs.branchTarget & pcMask();
                regs.branchPending = 0;
                // A branch that sat in a delay slot takes over with count 0, so one pair at the
                // first target runs before the second jump. With targets 0x100 and then 0x200, the
                // pair at 0x100 executes and pc moves to 0x200.
                if (slotBranchPending_) {  // count 0: after the pair at pc
                    regs.branchPending = 1;
                    regs.branchTarget = slotBranchTarget_;
                    slotBranchPending_ = 0;
                }
            }
        }

        // A pending stop was set by the pair before, so the pair just executed was its delay slot
        // and the program ends here. With an E bit at 0x20 and no branch, the pair at 0x28 still
        // runs and pc is left at 0x30.
        if (regs.delayedStopPending) {
            regs.dStopped = delayedD_;
            regs.tStopped = delayedT_;
            stopped = true;
        } else if (regs.endPending) {
            stopped = true;
        } else {
            const uint8_t d = regs.dEnable && pair.dBit;
            const uint8_t t = regs.tEnable && pair.tBit;
            const bool branch = lo.unitClass == kVuClassBranch;
            // A D or T stop on a branch pair waits one pair more, so the delay slot runs and pc
            // already holds the branch target when the unit stops. On such a pair the E bit takes
            // precedence.
            if ((!d && !t) || branch) {
                if (pair.eBit) {
                    regs.endPending = 1;
                } else if (d || t) {
                    regs.delayedStopPending = 1;
                    delayedD_ = d;
                    delayedT_ = t;
                }
            } else {
                regs.dStopped = d;
                regs.tStopped = t;
                stopped = true;
            }
        }
        stepCycle();
        if (stopped || cycle_ >= end)
            break;
    }

    // A real program end lets everything in flight land, even past the cycle budget. A run that
    // merely used up its budget keeps its queues for continueProgram.
    if (stopped) {
        while (hasPendingWork())
            stepCycle();
        regs.endPending = 0;
        regs.delayedStopPending = 0;
        delayedD_ = delayedT_ = 0;
    }
}

// Gives the latest cycle that any input of the pair asks for, or the current cycle when nothing
// holds it. At cycle 50, with vf2.x ready at 53 and the accumulator at 51, a pair reading both
// issues at 53. Readiness is kept per component, so a pending write to x does not hold up a reader
// of y.
uint64_t VUInterpreter::earliestIssueCycle(const VuDecodedPair& pair) const
{
    uint64_t issue = cycle_;
    auto need = [&issue](uint64_t ready) {
        if (ready > issue)
            issue = ready;
    };
    auto sources = [&](const VuSlotInfo& info) {
        for (uint32_t s = 0; s < info.vfSourceCount; ++s)
            for (uint32_t c = 0; c < 4; ++c)
                if (info.vfSourceMask[s] & componentBit(c))
                    need(vfReady_[info.vfSource[s] & 31][c]);
        // Each round clears the lowest set bit: a mask of 0x0012 checks vi1 and then vi4.
        for (uint32_t m = info.viSourceMask & 0xFFFEu; m; m &= m - 1)
            need(viReady_[std::countr_zero(m)]);
        if (info.accSourceMask)
            for (uint32_t c = 0; c < 4; ++c)
                if (info.accSourceMask & componentBit(c))
                    need(accReady_[c]);
    };
    sources(pair.upperInfo);
    sources(pair.lowerInfo);
    const VuSlotInfo& lo = pair.lowerInfo;
    if (lo.unitClass == kVuClassEfu)
        need(efuBusyUntil_);
    // A division waits for the pending Q even if it does not read it, because queueQ would
    // otherwise overwrite a result that has not landed.
    if ((lo.unitClass == kVuClassFdiv || lo.waitQ) && pendingQ_.inUse)
        need(pendingQ_.ready);
    if (lo.waitP)
        for (const PendingP& p : pendingP_)
            if (p.inUse)
                need(p.ready);
    // The cycle on which a transfer ends is not worked out here, so the pair asks for one more
    // cycle and the stall loop asks again.
    if (lo.unitClass == kVuClassXgkick && xgkick_.active)
        need(cycle_ + 1);
    return issue;
}

void VUInterpreter::markDestinationsBusy(const VuDecodedPair& pair)
{
    const VuSlotInfo& up = pair.upperInfo;
    const VuSlotInfo& lo = pair.lowerInfo;
    // A register stays busy until every write in flight to it has landed: a
    // short write (an integer op) after a long one (a load) to the same
    // register does not end the wait for the long one.
    if (lo.vfDest && lo.vfDest != up.vfDest) {
        const uint64_t ready = cycle_ + (lo.latencyOverride ? lo.latencyOverride : lo.latency);
        for (uint32_t c = 0; c < 4; ++c)
            if (lo.vfDestMask & componentBit(c))
                vfReady_[lo.vfDest][c] = std::max(vfReady_[lo.vfDest][c], ready);
    }
    if (up.vfDest) {
        const uint64_t ready = cycle_ + (up.latencyOverride ? up.latencyOverride : up.latency);
        for (uint32_t c = 0; c < 4; ++c)
            if (up.vfDestMask & componentBit(c))
                vfReady_[up.vfDest][c] = std::max(vfReady_[up.vfDest][c], ready);
    }
    const uint64_t viReady = cycle_ + (lo.viLatencyOverride ? lo.viLatencyOverride : lo.latency);
    for (uint32_t m = lo.viDestMask & 0xFFFEu; m; m &= m - 1)
        viReady_[std::countr_zero(m)] = std::max(viReady_[std::countr_zero(m)], viReady);
    if (up.accDestMask)
        for (uint32_t c = 0; c < 4; ++c)
            if (up.accDestMask & componentBit(c))
                accReady_[c] = cycle_ + kAccLatency;
}

// Lands every queued result whose cycle has come and works out when the next is due. It relies on
// each queuing path reporting its due cycle; an unreported entry could be skipped.
void VUInterpreter::retirePipelines()
{
    // Most cycles land nothing: skip the scan until the earliest entry is due.
    if (cycle_ < nextReady_)
        return;
    uint64_t next = kNothingQueued;
    // True when the entry lands now; else it feeds the next due cycle.
    auto due = [this, &next](uint8_t inUse, uint64_t ready) {
        if (!inUse)
            return false;
        if (ready <= cycle_)
            return true;
        if (ready < next)
            next = ready;
        return false;
    };
    for (FlagEntry& e : flags_) {
        if (!due(e.inUse, e.ready))
            continue;
        if (e.macValid)
            regs.macFlag = e.mac;
        // The low four bits are replaced, while bits 6 to 9 only gather: the product bits go there
        // and nowhere else. From a flag of 0, status 1 with product 2 gives 0x0C1.
        if (e.statusValid)
            regs.statusFlag = (regs.statusFlag & 0xFF0) | e.status | ((e.status | e.product) << 6);
        // A status set replaces only bits 6 to 11 and keeps the lower six: 0x0C1 with an immediate
        // of 0x100 becomes 0x101.
        if (e.stickySetValid)
            regs.statusFlag = (e.status & 0xFC0) | (regs.statusFlag & 0x3F);
        if (e.clipValid)
            regs.clipFlag = e.clip;
        e = {};
    }
    if (due(pendingQ_.inUse, pendingQ_.ready)) {
        const uint32_t f = pendingQ_.flags;
        regs.q = pendingQ_.value;
        // A division replaces bits 4 and 5 and also gathers them into bits 10 and 11. Flags of
        // 0x20 on a status of 0 give 0x820.
        regs.statusFlag = (regs.statusFlag & 0xFCF) | f | (f << 6);
        pendingQ_ = {};
    }
    for (PendingP& p : pendingP_) {
        if (due(p.inUse, p.ready)) {
            regs.p = p.value;
            p = {};
        }
    }
    for (StoreEntry& st : stores_) {
        if (!due(st.inUse, st.ready))
            continue;
        // A store that does not fit in data memory, or lands while there is none, is dropped; its
        // entry is freed all the same.
        if (dataMemory_ && uint64_t(st.address) + 16 <= dataSize_) {
            for (uint32_t c = 0; c < 4; ++c)
                if (st.mask & componentBit(c))
                    std::memcpy(dataMemory_ + st.address + 4 * c, st.data + 4 * c, 4);
        }
        st = {};
    }
    for (VfWrite& w : vfWrites_) {
        if (!due(w.inUse, w.ready))
            continue;
        // A component is written only if no newer write to it was issued. If write 7 covers x and
        // y and a shorter write 8 covers x, then 8 lands first and 7 later fills only y.
        for (uint32_t c = 0; c < 4; ++c)
            if ((w.mask & componentBit(c)) && vfLastWriter_[w.reg][c] == w.sequence)
                regs.vf[w.reg][c] = w.value[c];
        w = {};
    }
    for (ViWrite& w : viWrites_) {
        if (!due(w.inUse, w.ready))
            continue;
        // Integer registers are 16 bits wide and are sign-extended on landing: 0xFFFF becomes -1.
        if (viLastWriter_[w.reg] == w.sequence)
            regs.vi[w.reg] = int16_t(w.value & 0xFFFF);
        w = {};
    }
    for (AccWrite& w : accWrites_) {
        if (!due(w.inUse, w.ready))
            continue;
        for (uint32_t c = 0; c < 4; ++c)
            if ((w.mask & componentBit(c)) && accLastWriter_[c] == w.sequence)
                regs.acc[c] = w.value[c];
        w = {};
    }
    nextReady_ = next;
}

// Tells the drain loop whether to keep ticking. The queues share nextReady_, but an XGKICK
// transfer has no entry there and is asked about separately.
bool VUInterpreter::hasPendingWork() const
{
    if (nextReady_ != kNothingQueued)
        return true;
    // Without data memory a transfer cannot move; it must not hold the drain.
    return xgkick_.active && dataMemory_ && dataSize_ >= 16;
}

void VUInterpreter::queueVfWrite(uint32_t reg, uint32_t mask, const float value[4], uint32_t latency)
{
    if (reg == 0 || mask == 0)
        return;
    VfWrite* w = claimEntry(vfWrites_, cycle_ + latency, Slot::Lower, kFaultVfQueueFull);
    if (!w)
        return;
    w->sequence = ++writeSequence_;
    std::memcpy(w->value, value, sizeof(w->value));
    w->reg = uint8_t(reg & 31);
    w->mask = uint8_t(mask & 0xF);
    // Ownership of the written components passes to this write at issue, not at landing; this is
    // how retirePipelines recognises older writes that land late.
    for (uint32_t c = 0; c < 4; ++c)
        if (mask & componentBit(c))
            vfLastWriter_[w->reg][c] = w->sequence;
}

void VUInterpreter::queueStore(uint32_t address, const uint8_t value[16], uint32_t mask)
{
    if (tracing_)
        std::fprintf(stderr, "[vu1s] %04x %u\n", regs.pc, address / 16);
    StoreEntry* s = claimEntry(stores_, cycle_ + kStoreLatency, Slot::Lower, kFaultStoreQueueFull);
    if (!s)
        return;
    s->address = address;
    std::memcpy(s->data, value, 16);
    s->mask = uint8_t(mask & 0xF);
}

void VUInterpreter::queueQ(float value, uint32_t latency, uint32_t flags)
{
    // A second division cannot issue before the first has landed, so one slot.
    pendingQ_.ready = cycle_ + latency;
    // The Q slot does not come from claimEntry, so its due cycle has to be noted here.
    noteReady(pendingQ_.ready);
    pendingQ_.value = clampVuFloat(value);
    pendingQ_.flags = flags & 0x30;
    pendingQ_.inUse = 1;
}

void VUInterpreter::queueP(float value, uint32_t latency)
{
    PendingP* p = claimEntry(pendingP_, cycle_ + latency, Slot::Lower, kFaultPSlotsBusy);
    if (!p)
        return;
    p->value = clampVuFloat(value);
    // The unit is free one cycle before its result lands, so two results can be in flight for a
    // moment, hence more than one P slot. With latency 10 at cycle 100, a second operation may
    // issue at 109 while the first P lands at 110. A latency of 0 is kept apart so that nothing is
    // subtracted from the current cycle.
    efuBusyUntil_ = latency ? cycle_ + latency - 1 : cycle_;
}

VUInterpreter::FlagEntry* VUInterpreter::openFlagEntry(Slot slot, uint32_t fullFault)
{
    FlagEntry* e = claimEntry(flags_, cycle_ + kFlagLatency, slot, fullFault);
    // At most one pair issues per cycle, so this stamp tells a lower-slot flag set which entries
    // belong to its own pair.
    if (e)
        e->issue = cycle_;
    return e;
}

void VUInterpreter::queueFlags(uint32_t mac, uint32_t statusNibble, uint32_t product)
{
    FlagEntry* e = openFlagEntry(Slot::Upper, kFaultFlagsFullUpper);
    if (!e)
        return;
    e->mac = mac & 0xFFFF;
    e->status = statusNibble & 0xF;
    e->product = product & 0xF;
    e->macValid = e->statusValid = 1;
}

void VUInterpreter::queueClip(uint32_t judgement)
{
    FlagEntry* e = openFlagEntry(Slot::Upper, kFaultFlagsFullClip);
    if (!e)
        return;
    // The new judgement shifts into the low six bits and the last four are kept: 0x000041 with
    // judgement 0x03 becomes 0x001043. Building on regs.clipFlag instead would lose the judgements
    // still waiting out the flag latency.
    clipShadow_ = ((clipShadow_ << 6) & 0xFFFFC0) | (judgement & 0x3F);
    e->clip = clipShadow_;
    e->clipValid = 1;
}

// The member pointer picks which valid bit is cleared in this pair's earlier entries; their other
// parts still land. This depends on the upper slot executing before the lower, as runPairs does.
VUInterpreter::FlagEntry* VUInterpreter::openFlagSetEntry(uint8_t FlagEntry::*overridden, uint32_t fullFault)
{
    // A lower-slot flag set overrides that part of the upper's flags of this pair.
    for (FlagEntry& e : flags_)
        if (e.inUse && e.issue == cycle_)
            e.*overridden = 0;
    return openFlagEntry(Slot::Lower, fullFault);
}

void VUInterpreter::queueStatusSet(uint32_t imm12)
{
    FlagEntry* e = openFlagSetEntry(&FlagEntry::statusValid, kFaultFlagsFullStatusSet);
    if (!e)
        return;
    e->status = imm12 & 0xFFF;
    e->stickySetValid = 1;
}

void VUInterpreter::queueClipSet(uint32_t imm24)
{
    // The shadow is replaced outright, discarding what a CLIP in the same pair shifted in, so
    // later judgements build on the immediate.
    clipShadow_ = imm24 & 0xFFFFFF;
    FlagEntry* e = openFlagSetEntry(&FlagEntry::clipValid, kFaultFlagsFullClipSet);
    if (!e)
        return;
    e->clip = imm24 & 0xFFFFFF;
    e->clipValid = 1;
}

// Logs the fault and halts without unwinding: the caller carries on, and the run loop leaves at
// its next test of halted_. The word is either the instruction or the code of the queue that was
// full.
void VUInterpreter::reportFault(Slot slot, uint32_t word)
{
    char line[128];
    std::snprintf(line, sizeof(line), "[VU%c reserved %s] cycle=%" PRIu64 " pc=0x%x instruction=0x%x\n",
                  unitNumber == 1 ? '1' : '0', slot == Slot::Upper ? "upper" : "lower", cycle_, regs.pc, word);
    std::fputs(line, stderr);
    recordLogLine(line);
    halted_ = 1;
}

void VUInterpreter::traceLoad(const char* name, uint32_t address, const uint8_t* bytes) const
{
    if (!tracing_)
        return;
    uint32_t w[4];
    std::memcpy(w, bytes, sizeof(w));
    std::fprintf(stderr, "[vu1m] %s %u %08x %08x %08x %08x\n", name, address / 16, w[0], w[1], w[2], w[3]);
}

uint8_t* VUInterpreter::dataAt(uint32_t quadword, uint8_t* data, uint32_t dataSize) const
{
    if (!data || dataSize < 16)
        return nullptr;
    // The mask wraps the address when the size is a power of two: with 0x4000 bytes, quadword
    // 0x402 becomes address 0x20.
    const uint32_t address = (quadword * 16u) & (dataSize - 1);
    // For other sizes the mask can leave fewer than 16 bytes: with a size of 24, quadword 1 gives
    // address 16, whose end at 32 is past the block, so the result is null.
    if (uint64_t(address) + 16 > dataSize)
        return nullptr;
    return data + address;
}
