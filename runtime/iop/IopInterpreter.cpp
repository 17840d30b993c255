/*
 * Fetches, decodes and runs one instruction per step on the context it is given. The switch writes
 * registers and memory directly but notes loads and branches in Effects, and the tail of step
 * turns those into the delayed load and the delay slot of the next step. Faults go through
 * raiseException, which sets the context up for the handler, and the tail is then skipped. The
 * object holds only the bus, so all state between steps lives in the context.
 */
#include "IopInterpreter.h"

#include "IopBus.h"

namespace vaxo::iop {

namespace {

constexpr uint32_t kExceptionVector = 0x80000080;
// Used instead of the other vector while the BEV bit of Status is set.
constexpr uint32_t kBootExceptionVector = 0xBFC00180;
constexpr uint32_t kStatusBev = 0x400000;
constexpr uint32_t kCauseBranchDelay = 0x80000000;
constexpr int kNoRegister = -1;

// What one instruction asks of the step's bookkeeping.
struct Effects {
    // Kept so that a direct write in a load's delay slot wins over the older load to the same
    // register.
    int wroteRegister = kNoRegister;
    bool load = false;
    uint32_t loadRegister = 0;
    uint32_t loadValue = 0;
    bool branch = false;
    uint32_t target = 0;
};

// For example 0x8000 becomes 0xFFFF8000 and 0x7FFF stays 0x7FFF.
inline uint32_t signExtend16(uint32_t value) { return uint32_t(int32_t(int16_t(value & 0xFFFF))); }

}  // namespace

void IopInterpreter::raiseException(IopCpuContext& context, uint32_t code, uint32_t pc, bool inDelaySlot,
                                    std::optional<uint32_t> badAddress)
{
    uint32_t* c = context.cop0;
    // In a delay slot EPC names the branch before it, so returning there runs the branch again and
    // the jump is not lost.
    c[cop0::epc] = inDelaySlot ? pc - 4 : pc;
    // The mask clears the branch-delay bit and the code field in bits 2 to 6 and keeps the rest; a
    // syscall, code 8, puts 0x20 there.
    c[cop0::cause] = (c[cop0::cause] & 0x7FFFFF83) | (code << 2) | (inDelaySlot ? kCauseBranchDelay : 0);
    if (badAddress)
        c[cop0::badVAddr] = *badAddress;
    const uint32_t status = c[cop0::status];
    // The interrupt-enable and kernel/user pairs move one level down the stack.
    c[cop0::status] = (status & ~0x3Fu) | ((status & 0xF) << 2);
    context.pc = (status & kStatusBev) ? kBootExceptionVector : kExceptionVector;
    context.pendingLoad = false;
    context.inDelaySlot = false;
    context.exceptionTaken = true;
}

bool IopInterpreter::step(IopCpuContext& ctx)
{
    const uint32_t pc = ctx.pc;
    const uint32_t word = bus.read32(pc);
    // The delay-slot state is saved before it is cleared, because raise and the tail still need to
    // know which kind of step this is.
    const bool inDelay = ctx.inDelaySlot;
    const uint32_t delayedTarget = ctx.branchTarget;
    ctx.inDelaySlot = false;
    ctx.yield = false;
    ctx.exceptionTaken = false;

    const uint32_t opcode = word >> 26;
    const uint32_t rsIndex = (word >> 21) & 31;
    const uint32_t rtIndex = (word >> 16) & 31;
    const uint32_t rdIndex = (word >> 11) & 31;
    const uint32_t sa = (word >> 6) & 31;
    const uint32_t funct = word & 63;
    const uint32_t imm = word & 0xFFFF;
    const uint32_t simm = signExtend16(imm);
    uint32_t* r = ctx.gpr;
    // Operands are read before the pending load lands, so the instruction right after a load still
    // sees the old register value.
    const uint32_t rs = r[rsIndex];
    const uint32_t rt = r[rtIndex];
    Effects fx;

    auto raise = [&](uint32_t code, std::optional<uint32_t> bad = std::nullopt) {
        raiseException(ctx, code, pc, inDelay, bad);
    };
    auto write = [&](uint32_t index, uint32_t value) {
        // Recorded for register 0 as well, though its value is never stored.
        fx.wroteRegister = int(index);
        if (index)
            r[index] = value;
    };
    // ADD, SUB and ADDI trap on a signed overflow and leave the target as it was.
    auto writeUnlessOverflow = [&](uint32_t index, int64_t result) {
        // The sum is exact in 64 bits, so it differs from its 32-bit form just when it overflows:
        // 0x7FFFFFFF + 1 gives 2147483648, which reads back as -2147483648.
        if (result != int64_t(int32_t(result)))
            raise(exception_code::overflow);
        else
            write(index, uint32_t(result));
    };
    auto branchIf = [&](bool taken) {
        if (taken) {
            fx.branch = true;
            // The offset counts words from the delay slot, so an immediate of -1 branches to the
            // branch itself.
            fx.target = pc + 4 + (simm << 2);
        }
    };
    auto load = [&](uint32_t index, uint32_t value) {
        // Only noted here; the value reaches the register at the end of the next step.
        fx.load = true;
        fx.loadRegister = index;
        fx.loadValue = value;
    };
    // Unsigned addition wraps, which makes negative offsets work.
    const uint32_t address = rs + simm;

    switch (opcode) {
    case 0:  // SPECIAL
        switch (funct) {
        // The all-zero word, the usual NOP, lands here as a shift into register 0 and changes
        // nothing.
        case 0: write(rdIndex, rt << sa); break;
        case 2: write(rdIndex, rt >> sa); break;
        case 3: write(rdIndex, uint32_t(int32_t(rt) >> sa)); break;
        case 4: write(rdIndex, rt << (rs & 31)); break;
        case 6: write(rdIndex, rt >> (rs & 31)); break;
        case 7: write(rdIndex, uint32_t(int32_t(rt) >> (rs & 31))); break;
        case 8:
            fx.branch = true;
            fx.target = rs;
            break;
        case 9: {
            const uint32_t link = rdIndex ? rdIndex : reg::ra;
            // The return address is pc + 8, behind the delay slot, which has already run by the
            // time of the return.
            write(link, pc + 8);
            fx.branch = true;
            fx.target = r[rsIndex];  // read after the link was written
            break;
        }
        case 12: raise(exception_code::syscall); break;
        case 13: raise(exception_code::breakpoint); break;
        case 16: write(rdIndex, ctx.hi); break;
        case 17: ctx.hi = rs; break;
        case 18: write(rdIndex, ctx.lo); break;
        case 19: ctx.lo = rs; break;
        case 24: {
            const int64_t product = int64_t(int32_t(rs)) * int64_t(int32_t(rt));
            ctx.lo = uint32_t(product);
            ctx.hi = uint32_t(uint64_t(product) >> 32);
            break;
        }
        case 25: {
            const uint64_t product = uint64_t(rs) * uint64_t(rt);
            ctx.lo = uint32_t(product);
            ctx.hi = uint32_t(product >> 32);
            break;
        }
        case 26:
            // MIPS division never traps; it leaves fixed results instead, and the test also keeps
            // the host from dividing by zero. Dividing 5 by 0 gives lo 0xFFFFFFFF and hi 5,
            // dividing -5 by 0 gives lo 1.
            if (rt == 0) {
                ctx.lo = int32_t(rs) >= 0 ? 0xFFFFFFFF : 1;
                ctx.hi = rs;
            } else if (rs == 0x80000000 && rt == 0xFFFFFFFF) {
                ctx.lo = 0x80000000;
                ctx.hi = 0;
            } else {
                // C++ truncates towards zero as MIPS does: -7 by 2 gives lo -3 and hi -1.
                ctx.lo = uint32_t(int32_t(rs) / int32_t(rt));
                ctx.hi = uint32_t(int32_t(rs) % int32_t(rt));
            }
            break;
        case 27:
            if (rt == 0) {
                ctx.lo = 0xFFFFFFFF;
                ctx.hi = rs;
            } else {
                ctx.lo = rs / rt;
                ctx.hi = rs % rt;
            }
            break;
        case 32: writeUnlessOverflow(rdIndex, int64_t(int32_t(rs)) + int64_t(int32_t(rt))); break;
        case 33: write(rdIndex, rs + rt); break;
        case 34: writeUnlessOverflow(rdIndex, int64_t(int32_t(rs)) - int64_t(int32_t(rt))); break;
        case 35: write(rdIndex, rs - rt); break;
        case 36: write(rdIndex, rs & rt); break;
        case 37: write(rdIndex, rs | rt); break;
        case 38: write(rdIndex, rs ^ rt); break;
        case 39: write(rdIndex, ~(rs | rt)); break;
        case 42: write(rdIndex, int32_t(rs) < int32_t(rt) ? 1 : 0); break;
        case 43: write(rdIndex, rs < rt ? 1 : 0); break;
        default: raise(exception_code::reservedInstruction); break;
        }
        break;
    case 1:  // REGIMM
        switch (rtIndex) {
        case 0: branchIf(int32_t(rs) < 0); break;
        case 1: branchIf(int32_t(rs) >= 0); break;
        case 16:
        case 17:
            write(reg::ra, pc + 8);  // the test reads rs after the link
            branchIf(rtIndex == 16 ? int32_t(r[rsIndex]) < 0 : int32_t(r[rsIndex]) >= 0);
            break;
        default: raise(exception_code::reservedInstruction); break;
        }
        break;
    case 2:
    case 3:
        if (opcode == 3)
            write(reg::ra, pc + 8);
        fx.branch = true;
        // The top four bits come from the delay slot's address, so a jump stays within that 256
        // MiB region.
        fx.target = ((word & 0x3FFFFFF) << 2) | ((pc + 4) & 0xF0000000);
        break;
    case 4: branchIf(rs == rt); break;
    case 5: branchIf(rs != rt); break;
    case 6: branchIf(int32_t(rs) <= 0); break;
    case 7: branchIf(int32_t(rs) > 0); break;
    case 8: writeUnlessOverflow(rtIndex, int64_t(int32_t(rs)) + int64_t(int32_t(simm))); break;
    case 9: write(rtIndex, rs + simm); break;
    case 10: write(rtIndex, int32_t(rs) < int32_t(simm) ? 1 : 0); break;
    // The immediate is sign-extended even though the comparison is unsigned: 0xFFFF compares as
    // 0xFFFFFFFF.
    case 11: write(rtIndex, rs < simm ? 1 : 0); break;
    // The logical operations take the immediate zero-extended, unlike the arithmetic ones above.
    case 12: write(rtIndex, rs & imm); break;
    case 13: write(rtIndex, rs | imm); break;
    case 14: write(rtIndex, rs ^ imm); break;
    case 15: write(rtIndex, imm << 16); break;
    case 16:  // COP0
        // A move from coprocessor 0 has a delay slot like a memory load, so it goes through load
        // rather than write.
        if (rsIndex == 0)
            load(rtIndex, ctx.cop0[rdIndex]);
        else if (rsIndex == 4)
            ctx.cop0[rdIndex] = rt;
        else if (rsIndex == 16 && funct == 16) {
            uint32_t& status = ctx.cop0[cop0::status];
            // RFE undoes the shift of raiseException: low bits 000100 become 000001. The oldest
            // pair, bits 4 and 5, stays as it is.
            status = (status & ~0xFu) | ((status >> 2) & 0xF);
        } else
            raise(exception_code::reservedInstruction);
        break;
    case 32: load(rtIndex, uint32_t(int32_t(int8_t(bus.read8(address))))); break;
    case 33:
    case 37:
        // Alignment is tested before the bus is touched, so a faulting access reads nothing and
        // leaves the target register alone.
        if (address & 1)
            raise(exception_code::loadAddress, address);
        else
            load(rtIndex, opcode == 33 ? uint32_t(int32_t(int16_t(bus.read16(address)))) : bus.read16(address));
        break;
    case 34: {
        static constexpr uint32_t masks[4] = {0x00FFFFFF, 0x0000FFFF, 0x000000FF, 0};
        const uint32_t n = address & 3;
        const uint32_t memory = bus.read32(address & ~3u);
        // LWL fills the upper bytes of the register. With n = 1, memory 0x44332211 and rt
        // 0xAABBCCDD give 0x2211CCDD.
        load(rtIndex, (rt & masks[n]) | (memory << (24 - 8 * n)));
        break;
    }
    case 35:
        if (address & 3)
            raise(exception_code::loadAddress, address);
        else
            load(rtIndex, bus.read32(address));
        break;
    case 36: load(rtIndex, bus.read8(address)); break;
    case 38: {
        static constexpr uint32_t masks[4] = {0, 0xFF000000, 0xFFFF0000, 0xFFFFFF00};
        const uint32_t n = address & 3;
        const uint32_t memory = bus.read32(address & ~3u);
        // LWR fills the lower bytes. The same operands with n = 1 give 0xAA443322.
        load(rtIndex, (rt & masks[n]) | (memory >> (8 * n)));
        break;
    }
    case 40: bus.write8(address, uint8_t(rt)); break;
    case 41:
        if (address & 1)
            raise(exception_code::storeAddress, address);
        else
            bus.write16(address, uint16_t(rt));
        break;
    case 42: {
        const uint32_t n = address & 3;
        // The bus has no partial word write in use here, so the aligned word is read, merged and
        // written back whole.
        const uint32_t memory = bus.read32(address & ~3u);
        static constexpr uint32_t keep[4] = {0xFFFFFF00, 0xFFFF0000, 0xFF000000, 0};
        // SWL stores the upper bytes of rt in the low end of the word: n = 1 with memory
        // 0x44332211 and rt 0xAABBCCDD writes 0x4433AABB.
        bus.write32(address & ~3u, (memory & keep[n]) | (n == 3 ? rt : rt >> (24 - 8 * n)));
        break;
    }
    case 43:
        if (address & 3)
            raise(exception_code::storeAddress, address);
        else
            bus.write32(address, rt);
        break;
    case 46: {
        const uint32_t n = address & 3;
        const uint32_t memory = bus.read32(address & ~3u);
        static constexpr uint32_t keep[4] = {0, 0xFF, 0xFFFF, 0xFFFFFF};
        // SWR stores the lower bytes of rt in the high end: the same operands with n = 1 write
        // 0xBBCCDD11.
        bus.write32(address & ~3u, (memory & keep[n]) | (rt << (8 * n)));
        break;
    }
    default: raise(exception_code::reservedInstruction); break;
    }

    // After an exception pc already holds the vector; advancing it here would skip the handler's
    // first instruction.
    if (!ctx.exceptionTaken) {
        // The previous step's load lands before this step's load is recorded, since both use the
        // same pending fields.
        if (ctx.pendingLoad) {
            const uint32_t index = ctx.pendingLoadRegister;
            if (index != 0 && int(index) != fx.wroteRegister)
                r[index] = ctx.pendingLoadValue;
            ctx.pendingLoad = false;
        }
        if (fx.load) {
            ctx.pendingLoad = true;
            ctx.pendingLoadRegister = fx.loadRegister;
            ctx.pendingLoadValue = fx.loadValue;
        }
        // A delay slot ends at the target saved on entry; a branch taken inside the slot itself
        // has no effect on pc.
        if (inDelay) {
            ctx.pc = delayedTarget;
        } else {
            ctx.pc = pc + 4;
            if (fx.branch) {
                // The branch takes effect one step later: pc + 4 runs first, then the step above
                // goes to branchTarget.
                ctx.inDelaySlot = true;
                ctx.branchTarget = fx.target;
            }
        }
    }
    // Register 0 must read as zero in the next step, whatever was stored into the array.
    r[0] = 0;
    // An exception does not end the run; only the finished flag does.
    return !ctx.finished;
}

}  // namespace vaxo::iop
