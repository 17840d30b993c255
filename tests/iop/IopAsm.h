// Encodes the R3000 instructions the IOP tests run, and places them in IOP RAM.
#pragma once

#include "iop/IopBus.h"

#include <cstdint>
#include <initializer_list>

namespace iop_asm {

// Packs register numbers and immediates into instruction words through three format helpers, and
// place stores a list of them in consecutive words of IOP memory. The named encoders take operands
// in assembly order, destination first, and reorder them into the fields. Register numbers are not
// masked, so they must be 0 to 31 or they spill into the next field.
constexpr uint32_t rType(uint32_t funct, uint32_t rs, uint32_t rt, uint32_t rd, uint32_t sa = 0)
{
    return rs << 21 | rt << 16 | rd << 11 | sa << 6 | funct;
}
// The mask lets a negative immediate through as its low half: uint32_t(-4) becomes 0xFFFC.
constexpr uint32_t iType(uint32_t op, uint32_t rs, uint32_t rt, uint32_t imm)
{
    return op << 26 | rs << 21 | rt << 16 | (imm & 0xFFFF);
}
// The field holds a word address without its top four bits, which the processor takes from the
// delay slot's address: target 0x2000 gives field 0x800.
constexpr uint32_t jType(uint32_t op, uint32_t target) { return op << 26 | ((target >> 2) & 0x3FFFFFF); }

constexpr uint32_t nop = 0;
constexpr uint32_t addu(uint32_t rd, uint32_t rs, uint32_t rt) { return rType(33, rs, rt, rd); }
constexpr uint32_t subu(uint32_t rd, uint32_t rs, uint32_t rt) { return rType(35, rs, rt, rd); }
// Unlike addu, this one traps on signed overflow, as addi does against addiu.
constexpr uint32_t add(uint32_t rd, uint32_t rs, uint32_t rt) { return rType(32, rs, rt, rd); }
constexpr uint32_t addi(uint32_t rt, uint32_t rs, uint32_t imm) { return iType(8, rs, rt, imm); }
constexpr uint32_t addiu(uint32_t rt, uint32_t rs, uint32_t imm) { return iType(9, rs, rt, imm); }
// Zero-extends its immediate, so after lui it fills the low half without disturbing the upper one;
// addiu would sign-extend.
constexpr uint32_t ori(uint32_t rt, uint32_t rs, uint32_t imm) { return iType(13, rs, rt, imm); }
constexpr uint32_t lui(uint32_t rt, uint32_t imm) { return iType(15, 0, rt, imm); }
constexpr uint32_t lw(uint32_t rt, uint32_t base, uint32_t offset) { return iType(35, base, rt, offset); }
constexpr uint32_t lh(uint32_t rt, uint32_t base, uint32_t offset) { return iType(33, base, rt, offset); }
constexpr uint32_t lwl(uint32_t rt, uint32_t base, uint32_t offset) { return iType(34, base, rt, offset); }
constexpr uint32_t lwr(uint32_t rt, uint32_t base, uint32_t offset) { return iType(38, base, rt, offset); }
constexpr uint32_t sw(uint32_t rt, uint32_t base, uint32_t offset) { return iType(43, base, rt, offset); }
constexpr uint32_t sh(uint32_t rt, uint32_t base, uint32_t offset) { return iType(41, base, rt, offset); }
constexpr uint32_t swl(uint32_t rt, uint32_t base, uint32_t offset) { return iType(42, base, rt, offset); }
constexpr uint32_t swr(uint32_t rt, uint32_t base, uint32_t offset) { return iType(46, base, rt, offset); }
// The distance counts from the delay slot: a branch at A goes to A + 4 + 4 * words, so -1 branches
// to itself.
constexpr uint32_t beq(uint32_t rs, uint32_t rt, int32_t words) { return iType(4, rs, rt, uint32_t(words)); }
constexpr uint32_t bne(uint32_t rs, uint32_t rt, int32_t words) { return iType(5, rs, rt, uint32_t(words)); }
constexpr uint32_t j(uint32_t target) { return jType(2, target); }
// The return address in register 31 is A + 8, past the delay slot, so a caller must place an
// instruction there.
constexpr uint32_t jal(uint32_t target) { return jType(3, target); }
constexpr uint32_t jr(uint32_t rs) { return rType(8, rs, 0, 0); }
constexpr uint32_t jalr(uint32_t rd, uint32_t rs) { return rType(9, rs, 0, rd); }
constexpr uint32_t divs(uint32_t rs, uint32_t rt) { return rType(26, rs, rt, 0); }
constexpr uint32_t divu(uint32_t rs, uint32_t rt) { return rType(27, rs, rt, 0); }
constexpr uint32_t mfc0(uint32_t rt, uint32_t rd) { return 16u << 26 | 0u << 21 | rt << 16 | rd << 11; }
constexpr uint32_t mtc0(uint32_t rt, uint32_t rd) { return 16u << 26 | 4u << 21 | rt << 16 | rd << 11; }
// Restores the previous mode and interrupt bits but does not jump, so it belongs with a jr.
constexpr uint32_t rfe = 16u << 26 | 16u << 21 | 16u;
constexpr uint32_t syscallOp = 12;

// Writes through the bus, so the words also count as written memory; nothing is added for delay
// slots.
inline void place(vaxo::iop::IopBus& bus, uint32_t address, std::initializer_list<uint32_t> words)
{
    for (uint32_t w : words) {
        bus.write32(address, w);
        address += 4;
    }
}

}  // namespace iop_asm
