// Operands of the VU recompiler's x86-64 emitter: registers, address
// expressions and normalised memory operands, with one static object per
// processor register.
#pragma once

#include <cstdint>

namespace x86Emitter {

struct xRegister {
    int32_t width = 0;  // bytes: 1, 2, 4, 8; 16 XMM; 32 YMM
    int32_t id = -1;    // processor numbering; SPL..DIL are 20..23

    constexpr bool isEmpty() const { return id < 0; }
    constexpr bool isExtended() const { return id >= 0 && (id & 8) != 0; }
    constexpr bool isVector() const { return width >= 16; }
    // SPL, BPL, SIL, DIL: only reachable with a REX prefix.
    constexpr bool needsByteRex() const { return width == 1 && id >= 20; }
    constexpr uint8_t low3() const { return static_cast<uint8_t>(id & 7); }
    constexpr bool operator==(const xRegister&) const = default;
    // The same general register at another width (ids 0-15 only).
    constexpr xRegister as(int32_t newWidth) const { return {newWidth, id}; }
    constexpr xRegister as32() const { return as(4); }
    constexpr xRegister as64() const { return as(8); }
};

inline constexpr xRegister xNoRegister{0, -1};

// An address expression without a width: base + index x multiplier + disp.
struct xAddress {
    xRegister base = xNoRegister;
    xRegister index = xNoRegister;
    int32_t multiplier = 0;  // 0 with a lone register in the index slot
    int64_t displacement = 0;

    constexpr xAddress() = default;
    constexpr xAddress(const xRegister& reg) : index(reg) {}
    explicit xAddress(const void* address) : displacement(reinterpret_cast<intptr_t>(address)) {}
    constexpr xAddress(const xRegister& b, const xRegister& i, int32_t m, int64_t d)
        : base(b), index(i), multiplier(m), displacement(d) {}
};

constexpr xAddress operator+(const xRegister& base, const xRegister& index)
{
    return {base, index, 1, 0};
}
constexpr xAddress operator*(const xRegister& index, int32_t multiplier)
{
    return {xNoRegister, index, multiplier, 0};
}
constexpr xAddress operator+(xAddress address, int64_t displacement)
{
    address.displacement += displacement;
    return address;
}
constexpr xAddress operator+(const xRegister& reg, int64_t displacement)
{
    return xAddress(reg) + displacement;
}
constexpr xAddress operator-(const xRegister& reg, int64_t displacement)
{
    return xAddress(reg) + -displacement;
}
// Adds a register to an address, keeping its value; reports through the
// assertion handler when the sum would need a third register.
xAddress xAddRegister(xAddress address, const xRegister& reg);
inline xAddress operator+(const xRegister& reg, const xAddress& address)
{
    return xAddRegister(address, reg);
}
inline xAddress operator+(const xAddress& address, const xRegister& reg)
{
    return xAddRegister(address, reg);
}

// A memory operand after normalisation: a lone register sits in the index
// slot with no base, except RSP, which is a base with the RSP "no index"
// marker in the index slot.
struct xIndirect {
    int32_t width = 0;  // 0 when not given
    xRegister base = xNoRegister;
    xRegister index = xNoRegister;
    int32_t scale = 0;  // SIB scale field 0-3
    int64_t displacement = 0;

    xIndirect() = default;
    explicit xIndirect(const void* address, int32_t width = 0);
    xIndirect(const xAddress& address, int32_t width = 0);

    bool hasRegisters() const { return !index.isEmpty(); }
    xIndirect withWidth(int32_t newWidth) const
    {
        xIndirect copy = *this;
        copy.width = newWidth;
        return copy;
    }
};

inline xIndirect xPtr8(const xAddress& a) { return {a, 1}; }
inline xIndirect xPtr16(const xAddress& a) { return {a, 2}; }
inline xIndirect xPtr32(const xAddress& a) { return {a, 4}; }
inline xIndirect xPtr64(const xAddress& a) { return {a, 8}; }
inline xIndirect xPtr128(const xAddress& a) { return {a, 16}; }
inline xIndirect xPtr8(const void* p) { return xIndirect(p, 1); }
inline xIndirect xPtr16(const void* p) { return xIndirect(p, 2); }
inline xIndirect xPtr32(const void* p) { return xIndirect(p, 4); }
inline xIndirect xPtr64(const void* p) { return xIndirect(p, 8); }
inline xIndirect xPtr128(const void* p) { return xIndirect(p, 16); }

// The static register objects, one per register and width.
#define LYR_X86_GPR(n64, n32, n16, id)                       \
    inline constexpr xRegister n64{8, id};                   \
    inline constexpr xRegister n32{4, id};                   \
    inline constexpr xRegister n16{2, id};
LYR_X86_GPR(RAX, EAX, AX, 0)
LYR_X86_GPR(RCX, ECX, CX, 1)
LYR_X86_GPR(RDX, EDX, DX, 2)
LYR_X86_GPR(RBX, EBX, BX, 3)
LYR_X86_GPR(RSP, ESP, SP, 4)
LYR_X86_GPR(RBP, EBP, BP, 5)
LYR_X86_GPR(RSI, ESI, SI, 6)
LYR_X86_GPR(RDI, EDI, DI, 7)
LYR_X86_GPR(R8, R8D, R8W, 8)
LYR_X86_GPR(R9, R9D, R9W, 9)
LYR_X86_GPR(R10, R10D, R10W, 10)
LYR_X86_GPR(R11, R11D, R11W, 11)
LYR_X86_GPR(R12, R12D, R12W, 12)
LYR_X86_GPR(R13, R13D, R13W, 13)
LYR_X86_GPR(R14, R14D, R14W, 14)
LYR_X86_GPR(R15, R15D, R15W, 15)
#undef LYR_X86_GPR

inline constexpr xRegister AL{1, 0}, CL{1, 1}, DL{1, 2}, BL{1, 3};
inline constexpr xRegister AH{1, 4}, CH{1, 5}, DH{1, 6}, BH{1, 7};
inline constexpr xRegister SPL{1, 20}, BPL{1, 21}, SIL{1, 22}, DIL{1, 23};
inline constexpr xRegister R8B{1, 8}, R9B{1, 9}, R10B{1, 10}, R11B{1, 11};
inline constexpr xRegister R12B{1, 12}, R13B{1, 13}, R14B{1, 14}, R15B{1, 15};

#define LYR_X86_VEC(n)                                \
    inline constexpr xRegister XMM##n{16, n};         \
    inline constexpr xRegister YMM##n{32, n};
LYR_X86_VEC(0) LYR_X86_VEC(1) LYR_X86_VEC(2) LYR_X86_VEC(3)
LYR_X86_VEC(4) LYR_X86_VEC(5) LYR_X86_VEC(6) LYR_X86_VEC(7)
LYR_X86_VEC(8) LYR_X86_VEC(9) LYR_X86_VEC(10) LYR_X86_VEC(11)
LYR_X86_VEC(12) LYR_X86_VEC(13) LYR_X86_VEC(14) LYR_X86_VEC(15)
#undef LYR_X86_VEC

// Windows x64 argument registers and two registers a callee preserves.
inline constexpr xRegister xArgReg1 = RCX;
inline constexpr xRegister xArgReg2 = RDX;
inline constexpr xRegister xArgReg3 = R8;
inline constexpr xRegister xArgReg4 = R9;
inline constexpr xRegister xSavedReg1 = RDI;
inline constexpr xRegister xSavedReg2 = RSI;

// Register allocator tables: id -> object.
extern const xRegister xRegisterXmm[16];
extern const xRegister xRegister32[16];

} // namespace x86Emitter
