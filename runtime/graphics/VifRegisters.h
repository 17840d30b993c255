// The register state of the two VIF command processors, kept inside PS2Memory.
#pragma once

#include <cstdint>
#include <cstring>

#include "common/UnalignedWords.h"

// The VIF's qword addresses are 10 bits wide, 1,024 qwords of 16 bytes in
// either VU's memory: UNPACK's ADDR and the registers BASE, OFST, TOPS, TOP,
// ITOPS and ITOP.
inline constexpr uint32_t kVifAddressMask = 0x3FF;

// VIF STAT bits the processors maintain.
namespace vif_stat {
inline constexpr uint32_t mrk = 1u << 6;
inline constexpr uint32_t dbf = 1u << 7;
inline constexpr uint32_t intr = 1u << 11;
}  // namespace vif_stat

// VIF command codes (bits 24-30 of the command word); 0x60-0x7F are UNPACK.
namespace vif_cmd {
inline constexpr uint32_t kNop = 0x00;
inline constexpr uint32_t kStcycl = 0x01;
inline constexpr uint32_t kOffset = 0x02;
inline constexpr uint32_t kBase = 0x03;
inline constexpr uint32_t kItop = 0x04;
inline constexpr uint32_t kStmod = 0x05;
inline constexpr uint32_t kMskpath3 = 0x06;
inline constexpr uint32_t kMark = 0x07;
inline constexpr uint32_t kFlushE = 0x10;
inline constexpr uint32_t kFlush = 0x11;
inline constexpr uint32_t kFlushA = 0x13;
inline constexpr uint32_t kMscal = 0x14;
inline constexpr uint32_t kMscalf = 0x15;
inline constexpr uint32_t kMscnt = 0x17;
inline constexpr uint32_t kStmask = 0x20;
inline constexpr uint32_t kStrow = 0x30;
inline constexpr uint32_t kStcol = 0x31;
inline constexpr uint32_t kMpg = 0x4A;
inline constexpr uint32_t kDirect = 0x50;
inline constexpr uint32_t kDirectHl = 0x51;

// The fields of a command word: CMD in bits 24-30, NUM in bits 16-23,
// IMMEDIATE in bits 0-15; bit 31 asks for the interrupt.
inline uint32_t code(uint32_t word) { return (word >> 24) & 0x7F; }
inline uint32_t num(uint32_t word) { return (word >> 16) & 0xFF; }
inline uint32_t immediate(uint32_t word) { return word & 0xFFFF; }

// What every command word sets as it is read, in either processor: CODE,
// NUM and, for bit 31, STAT.INT.
template <typename Registers>
void noteCommand(Registers& r, uint32_t word)
{
    r.code = word;
    r.num = num(word);
    if (word & 0x80000000u)
        r.stat |= vif_stat::intr;
}

// The register commands both processors run alike, with their payload
// complete at `payload`; false for any other code.
template <typename Registers>
bool runRegisterCommand(Registers& r, uint32_t code, uint32_t imm, const uint8_t* payload)
{
    switch (code) {
    case kStcycl: r.cycle = imm; return true;
    case kItop: r.itops = imm & kVifAddressMask; return true;
    case kStmod: r.mode = imm & 3; return true;
    case kMark:
        r.mark = imm;
        r.stat |= vif_stat::mrk;
        return true;
    case kStmask: r.mask = load32(payload); return true;
    case kStrow: std::memcpy(r.row, payload, 16); return true;
    case kStcol: std::memcpy(r.col, payload, 16); return true;
    default: return false;
    }
}
}  // namespace vif_cmd

// The registers both processors have.
struct VifRegisters {
    uint32_t stat = 0;
    uint32_t mark = 0;
    uint32_t cycle = 0;  // CL bits 0-7, WL bits 8-15
    uint32_t mode = 0;
    uint32_t num = 0;
    uint32_t mask = 0;
    uint32_t code = 0;
    uint32_t itops = 0;
    uint32_t tops = 0;  // VIF0 never sets it
    uint32_t row[4] = {};
    uint32_t col[4] = {};
};

using Vif0Registers = VifRegisters;

// VIF1 adds BASE, OFST, ITOP and TOP, and DIRECT's open transfer.
struct Vif1Registers : VifRegisters {
    uint32_t base = 0;
    uint32_t ofst = 0;
    uint32_t itop = 0;
    uint32_t top = 0;
    // Qwords still owed to an IMAGE transfer that a DIRECT left open, and
    // whether that DIRECT was a DIRECTHL.
    uint32_t directRemaining = 0;
    bool directHl = false;
};

// Raised during the VU1 start or continue that VAXO_VU1_TRACE selects; the VU1
// back ends read it for their trace output.
bool vu1TraceActive();
