// Addresses and bits of the EE DMA controller's registers, and of the VIF
// register windows the register store serves.
#pragma once

#include <cstdint>

#include "common/UnalignedWords.h"

namespace dma {

// Channel bases and their D_STAT bits.
inline constexpr uint32_t kVif0 = 0x10008000;
inline constexpr uint32_t kVif1 = 0x10009000;
inline constexpr uint32_t kGif = 0x1000A000;
inline constexpr uint32_t kFromSpr = 0x1000D000;
inline constexpr uint32_t kToSpr = 0x1000D400;
inline constexpr uint32_t kVif0Bit = 0;
inline constexpr uint32_t kVif1Bit = 1;
inline constexpr uint32_t kGifBit = 2;
inline constexpr uint32_t kFromSprBit = 8;
inline constexpr uint32_t kToSprBit = 9;

// A chain channel still running: STR set, chain mode (MOD 1), not
// interleave.
inline constexpr bool chainRunning(uint32_t chcr) { return (chcr & 0x10C) == 0x104; }

// GIF_STAT's FIFO count (FQC, bits 24-28), and GIF_STAT with it set from
// the qwords just sent, at most the FIFO's 16.
inline constexpr uint32_t kGifStatFqc = 0x1Fu << 24;
inline constexpr uint32_t gifStatWithFifoCount(uint32_t stat, uint64_t qwords)
{
    return (stat & ~kGifStatFqc) | uint32_t(qwords < 16 ? qwords : 16) << 24;
}

// Channel register offsets.
inline constexpr uint32_t kChcr = 0x00;
inline constexpr uint32_t kMadr = 0x10;
inline constexpr uint32_t kQwc = 0x20;
inline constexpr uint32_t kTadr = 0x30;
inline constexpr uint32_t kAsr0 = 0x40;
inline constexpr uint32_t kAsr1 = 0x50;
inline constexpr uint32_t kSadr = 0x80;

// The channel register window and the controller's own registers.
inline constexpr uint32_t kWindowBase = 0x10008000;
inline constexpr uint32_t kDCtrl = 0x1000E000;
inline constexpr uint32_t kDStat = 0x1000E010;
inline constexpr uint32_t kDPcr = 0x1000E020;
inline constexpr uint32_t kDSqwc = 0x1000E030;
inline constexpr uint32_t kDRbsr = 0x1000E040;
inline constexpr uint32_t kDRbor = 0x1000E050;
inline constexpr uint32_t kDStadr = 0x1000E060;

// CHCR bits.
inline constexpr uint32_t kChcrModShift = 2;
inline constexpr uint32_t kChcrAspShift = 4;
inline constexpr uint32_t kChcrTte = 1u << 6;
inline constexpr uint32_t kChcrTie = 1u << 7;
inline constexpr uint32_t kChcrStr = 1u << 8;
inline constexpr uint32_t kModeChain = 1;

// D_CTRL and D_STAT bits.
inline constexpr uint32_t kDCtrlDmae = 1u << 0;
inline constexpr uint32_t kDCtrlMfdShift = 2;
inline constexpr uint32_t kDStatCisMask = 0x3FF;
inline constexpr uint32_t kDStatCimMask = 0x3FF0000;
inline constexpr uint32_t kDStatKeptMask = 0x7C00FC00;
inline constexpr uint32_t kDStatPending = 1u << 31;

// Source tag IDs.
enum TagId : uint32_t { kRefe = 0, kCnt = 1, kNext = 2, kRef = 3, kRefs = 4, kCall = 5, kRet = 6, kEnd = 7 };

// The tag a source chain reads: the low doubleword of its quadword.
struct SourceTag {
    uint64_t bits = 0;

    static SourceTag read(const uint8_t* at) { return {load64(at)}; }
    uint32_t qwc() const { return uint32_t(bits & 0xFFFF); }
    uint32_t id() const { return uint32_t(bits >> 28) & 7; }
    bool irq() const { return (bits >> 31) & 1; }
    uint32_t addr() const { return uint32_t(bits >> 32) & 0x7FFFFFFFu; }
    // ADDR names the scratchpad.
    bool spr() const { return (bits >> 63) & 1; }
    // Bits 16 to 31, which CHCR's upper half keeps.
    uint32_t chcrBits() const { return uint32_t(bits >> 16) & 0xFFFF; }
};

// Raised by the MFIFO drain around its delivery: the drain completes its
// channel itself.
extern thread_local bool deliveringForDrain;

// A guest address with bit 31 set names the scratchpad.
inline bool namesScratchpad(uint32_t address)
{
    return (address & 0x80000000u) != 0 || (address & 0x7FFFC000u) == 0x70000000u;
}
inline uint32_t scratchpadAddress(uint32_t address)
{
    return (address & 0x3FF0) | 0x70000000u;
}

}  // namespace dma

// The VIF register windows and the VIF1 registers the store interprets.
namespace vif_window {
inline constexpr uint32_t kVif0Base = 0x10003800;
inline constexpr uint32_t kVif1Base = 0x10003C00;
inline constexpr uint32_t kSize = 0x200;
// Register offsets inside the VIF1 window.
inline constexpr uint32_t kFbrst = 0x10;
inline constexpr uint32_t kMark = 0x30;
inline constexpr uint32_t kCycle = 0x40;
inline constexpr uint32_t kMode = 0x50;
inline constexpr uint32_t kNum = 0x60;
inline constexpr uint32_t kMask = 0x70;
inline constexpr uint32_t kCode = 0x80;
inline constexpr uint32_t kItops = 0x90;
inline constexpr uint32_t kBase = 0xA0;
inline constexpr uint32_t kOfst = 0xB0;
inline constexpr uint32_t kTops = 0xC0;
inline constexpr uint32_t kItop = 0xD0;
inline constexpr uint32_t kTop = 0xE0;
inline constexpr uint32_t kFbrstRst = 1u << 0;
inline constexpr uint32_t kFbrstStc = 1u << 3;
}  // namespace vif_window
