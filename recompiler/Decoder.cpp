/*
 * Decoding goes from decodeInstruction to decodePrimary, which looks at the top six bits of the
 * word and either names the opcode itself or hands the word to the helper for that group, where a
 * second field decides. Encodings that no switch lists come out as O::Invalid, so decoding always
 * yields an Instruction and reports nothing. opcodeInfo is a separate step: it finds an opcode's
 * mnemonic, operand format, class and flags in a constant table. Nothing here changes state, so
 * the calls may come in any order.
 */
#include "Decoder.h"

#include <array>

namespace recomp {

namespace {

// Each OP line of Opcodes.inc becomes one row. Rows are found by the numeric value of Opcode, so
// their order must match the enumerators: a swapped pair still compiles and gives both opcodes the
// wrong format and flags.
constexpr std::array<OpcodeInfo, kOpcodeCount> kOpcodeInfo = {{
#define OP(id, mnemonic, format, cls, flags) \
    {mnemonic, OperandFormat::format, InstructionClass::cls, flags},
#include "Opcodes.inc"
#undef OP
}};

using O = Opcode;

// Only the low six bits choose here; apart from the sync case, the register and shift fields are
// not checked. The all-zero word, the usual MIPS nop, therefore decodes as Sll.
Opcode decodeSpecial(uint32_t word)
{
    switch (word & 63) {
    case 0: return O::Sll;
    case 2: return O::Srl;
    case 3: return O::Sra;
    case 4: return O::Sllv;
    case 6: return O::Srlv;
    case 7: return O::Srav;
    case 8: return O::Jr;
    case 9: return O::Jalr;
    case 10: return O::Movz;
    case 11: return O::Movn;
    case 12: return O::Syscall;
    case 13: return O::Break;
    // Bits 6 to 10 tell the two apart, and only the exact value 0x10 gives SyncP: 0x0000040F is
    // SyncP, 0x0000000F is Sync.
    case 15: return ((word >> 6) & 31) == 0x10 ? O::SyncP : O::Sync;
    case 16: return O::Mfhi;
    case 17: return O::Mthi;
    case 18: return O::Mflo;
    case 19: return O::Mtlo;
    case 20: return O::Dsllv;
    case 22: return O::Dsrlv;
    case 23: return O::Dsrav;
    case 24: return O::Mult;
    case 25: return O::Multu;
    case 26: return O::Div;
    case 27: return O::Divu;
    case 32: return O::Add;
    case 33: return O::Addu;
    case 34: return O::Sub;
    case 35: return O::Subu;
    case 36: return O::And;
    case 37: return O::Or;
    case 38: return O::Xor;
    case 39: return O::Nor;
    case 40: return O::Mfsa;
    case 41: return O::Mtsa;
    case 42: return O::Slt;
    case 43: return O::Sltu;
    case 44: return O::Dadd;
    case 45: return O::Daddu;
    case 46: return O::Dsub;
    case 47: return O::Dsubu;
    case 48: return O::Tge;
    case 49: return O::Tgeu;
    case 50: return O::Tlt;
    case 51: return O::Tltu;
    case 52: return O::Teq;
    case 54: return O::Tne;
    case 56: return O::Dsll;
    case 58: return O::Dsrl;
    case 59: return O::Dsra;
    // The shift field has five bits, so shifts of 32 and more have opcodes of their own: Dsll32
    // with a field of 0 shifts by 32.
    case 60: return O::Dsll32;
    case 62: return O::Dsrl32;
    case 63: return O::Dsra32;
    default: return O::Invalid;
    }
}

// The field that elsewhere names rt is the selector here, so it must not be read as a register.
// 0x0411 in the upper half has rs 0 and selector 17: Bgezal on $zero, the always-taken call that
// collectEntries looks for.
Opcode decodeRegimm(uint32_t word)
{
    switch ((word >> 16) & 31) {
    case 0: return O::Bltz;
    case 1: return O::Bgez;
    case 2: return O::Bltzl;
    case 3: return O::Bgezl;
    case 8: return O::Tgei;
    case 9: return O::Tgeiu;
    case 10: return O::Tlti;
    case 11: return O::Tltiu;
    case 12: return O::Teqi;
    case 14: return O::Tnei;
    case 16: return O::Bltzal;
    case 17: return O::Bgezal;
    case 18: return O::Bltzall;
    case 19: return O::Bgezall;
    case 24: return O::Mtsab;
    case 25: return O::Mtsah;
    default: return O::Invalid;
    }
}

// Shared by the coprocessors, which differ only in the opcodes passed in: false, true,
// false-likely, true-likely, in that order. Bit 16 is the condition and bit 17 the likely form.
// The caller has already matched format 8.
Opcode decodeCopBranch(uint32_t word, Opcode f, Opcode t, Opcode fl, Opcode tl)
{
    switch ((word >> 16) & 31) {
    case 0: return f;
    case 1: return t;
    case 2: return fl;
    case 3: return tl;
    default: return O::Invalid;
    }
}

Opcode decodeCop0(uint32_t word)
{
    const uint32_t format = (word >> 21) & 31;
    switch (format) {
    // The moves need their low eleven bits clear: 0x40026000 is Mfc0, while 0x40026001 is Invalid.
    case 0: return (word & 0x7FF) == 0 ? O::Mfc0 : O::Invalid;
    case 4: return (word & 0x7FF) == 0 ? O::Mtc0 : O::Invalid;
    case 8: return decodeCopBranch(word, O::Bc0f, O::Bc0t, O::Bc0fl, O::Bc0tl);
    // Here the low six bits choose, and the bits between them and the format are ignored.
    // 0x42000018 has format 16 and function 24, which is Eret.
    case 16:
        switch (word & 63) {
        case 1: return O::Tlbr;
        case 2: return O::Tlbwi;
        case 6: return O::Tlbwr;
        case 8: return O::Tlbp;
        case 24: return O::Eret;
        case 56: return O::Ei;
        case 57: return O::Di;
        default: return O::Invalid;
        }
    default: return O::Invalid;
    }
}

// The function numbers overlap those of decodeSpecial with other meanings: 24 is Mult there and
// Mult1 here. The two switches cannot be merged.
Opcode decodeMmi(uint32_t word)
{
    switch (word & 63) {
    case 0: return O::Madd;
    case 1: return O::Maddu;
    case 16: return O::Mfhi1;
    case 17: return O::Mthi1;
    case 18: return O::Mflo1;
    case 19: return O::Mtlo1;
    case 24: return O::Mult1;
    case 25: return O::Multu1;
    case 26: return O::Div1;
    case 27: return O::Divu1;
    case 32: return O::Madd1;
    case 33: return O::Maddu1;
    default: return O::Invalid;
    }
}

Opcode decodePrimary(uint32_t word)
{
    switch (word >> 26) {
    case 0: return decodeSpecial(word);
    case 1: return decodeRegimm(word);
    case 2: return O::J;
    case 3: return O::Jal;
    case 4: return O::Beq;
    case 5: return O::Bne;
    case 6: return O::Blez;
    case 7: return O::Bgtz;
    case 8: return O::Addi;
    case 9: return O::Addiu;
    case 10: return O::Slti;
    case 11: return O::Sltiu;
    case 12: return O::Andi;
    case 13: return O::Ori;
    case 14: return O::Xori;
    case 15: return O::Lui;
    case 16: return decodeCop0(word);
    case 17:
        if (((word >> 21) & 31) == 8)
            return decodeCopBranch(word, O::Bc1f, O::Bc1t, O::Bc1fl, O::Bc1tl);
        return O::Invalid;
    case 18:
        if (((word >> 21) & 31) == 8)
            return decodeCopBranch(word, O::Bc2f, O::Bc2t, O::Bc2fl, O::Bc2tl);
        return O::Invalid;
    case 20: return O::Beql;
    case 21: return O::Bnel;
    case 22: return O::Blezl;
    case 23: return O::Bgtzl;
    case 24: return O::Daddi;
    case 25: return O::Daddiu;
    case 26: return O::Ldl;
    case 27: return O::Ldr;
    case 28: return decodeMmi(word);
    case 30: return O::Lq;
    case 31: return O::Sq;
    case 32: return O::Lb;
    case 33: return O::Lh;
    case 34: return O::Lwl;
    case 35: return O::Lw;
    case 36: return O::Lbu;
    case 37: return O::Lhu;
    case 38: return O::Lwr;
    case 39: return O::Lwu;
    case 40: return O::Sb;
    case 41: return O::Sh;
    case 42: return O::Swl;
    case 43: return O::Sw;
    case 44: return O::Sdl;
    case 45: return O::Sdr;
    case 46: return O::Swr;
    case 47: return O::Cache;
    case 49: return O::Lwc1;
    case 51: return O::Pref;
    case 54: return O::Lqc2;
    case 55: return O::Ld;
    case 57: return O::Swc1;
    case 62: return O::Sqc2;
    case 63: return O::Sd;
    // Invalid is an ordinary result, since an executable segment can hold data too. flowEnd in the
    // analysis ends a function of unknown size at the first such word.
    default: return O::Invalid;
    }
}

}  // namespace

const OpcodeInfo& opcodeInfo(Opcode op)
{
    // There is no range check: op must be below kOpcodeCount. The reference points into constant
    // static storage and stays valid for the whole run.
    return kOpcodeInfo[size_t(op)];
}

// The address is only recorded and has no part in choosing the opcode. decodeSegments passes 0 for
// a word the ELF image cannot supply, which decodes as Sll.
Instruction decodeInstruction(uint32_t address, uint32_t word)
{
    Instruction instruction;
    instruction.address = address;
    instruction.word = word;
    instruction.op = decodePrimary(word);
    return instruction;
}

}  // namespace recomp
