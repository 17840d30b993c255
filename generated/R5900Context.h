// The guest EE CPU state, the one host signature of generated functions and
// runtime stubs, and the guest function table's shape. Generated code and the
// runtime both compile against this header, so its layout is fixed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <emmintrin.h>

class PS2Runtime;

// A 128-bit general register. Ordinary instructions use the low 64 bits;
// LQ, MMI, MOVZ/MOVN and QMFC2 write all of it.
union alignas(16) GuestRegister128 {
    __m128i v;
    uint64_t u64[2];
    int64_t s64[2];
    uint32_t u32[4];
    int32_t s32[4];
    uint16_t u16[8];
    int16_t s16[8];
    uint8_t u8[16];
    int8_t s8[16];
};
static_assert(sizeof(GuestRegister128) == 16);

// Four binary32 lanes x, y, z, w at increasing addresses.
union alignas(16) GuestVector4f {
    __m128 v;
    float f[4];
    uint32_t u32[4];
};
static_assert(sizeof(GuestVector4f) == 16);

struct alignas(16) R5900Context {
    GuestRegister128 gpr[32];
    uint32_t pc;
    uint64_t hi;
    uint64_t lo;
    uint64_t hi1;
    uint64_t lo1;
    uint32_t sa;
    GuestVector4f vf[32];
    GuestVector4f vfZeroSink;
    float q;
    GuestVector4f vuUnitVector;
    GuestVector4f acc;
    uint16_t vuFlags;
    uint32_t vpuStat;
    uint32_t fbrst;
    // COP0 registers in register-number order (numbers without an R5900
    // register have no field).
    uint32_t index;     // 0
    uint32_t random;    // 1
    uint32_t entryLo0;  // 2
    uint32_t entryLo1;  // 3
    uint32_t context;   // 4
    uint32_t pageMask;  // 5
    uint32_t wired;     // 6
    uint32_t badVAddr;  // 8
    uint32_t count;     // 9
    uint32_t entryHi;   // 10
    uint32_t compare;   // 11
    uint32_t status;    // 12
    uint32_t cause;     // 13
    uint32_t epc;       // 14
    uint32_t prid;      // 15
    uint32_t config;    // 16
    uint32_t badPAddr;  // 23
    uint32_t debug;     // 24
    uint32_t perf;      // 25
    uint32_t tagLo;     // 28
    uint32_t tagHi;     // 29
    uint32_t errorEpc;  // 30
    uint32_t linkState[2];
    uint8_t inDelaySlot;
    uint32_t branchPc;
    uint32_t fpr[32];
    uint32_t fpuSpare;
    uint32_t fcr31;
};

// Register numbers of the console's naming used by the runtime.
namespace guest_reg {
inline constexpr int zero = 0, at = 1, v0 = 2, v1 = 3, a0 = 4, a1 = 5, a2 = 6, a3 = 7;
inline constexpr int t0 = 8, t1 = 9, t2 = 10, t3 = 11;
inline constexpr int s0 = 16, s1 = 17, k0 = 26, k1 = 27, gp = 28, sp = 29, fp = 30, ra = 31;
}  // namespace guest_reg

// COP0 Status and Cause bits the runtime and generated code rely on.
namespace cop0_bits {
inline constexpr uint32_t statusExl = 1u << 1;
inline constexpr uint32_t statusErl = 1u << 2;
inline constexpr uint32_t statusEie = 1u << 16;
inline constexpr uint32_t statusBev = 1u << 22;
inline constexpr uint32_t causeBd = 1u << 31;
}  // namespace cop0_bits

// FCR31 bits of the FPU.
namespace fcr31_bits {
inline constexpr uint32_t divideByZero = 1u << 20;
inline constexpr uint32_t condition = 1u << 23;
}  // namespace fcr31_bits

// The layout is part of the contract with generated code.
static_assert(alignof(R5900Context) == 16);
static_assert(offsetof(R5900Context, gpr) == 0);
static_assert(offsetof(R5900Context, pc) == 512);
static_assert(offsetof(R5900Context, hi) == 520);
static_assert(offsetof(R5900Context, lo) == 528);
static_assert(offsetof(R5900Context, hi1) == 536);
static_assert(offsetof(R5900Context, lo1) == 544);
static_assert(offsetof(R5900Context, sa) == 552);
static_assert(offsetof(R5900Context, vf) == 560);
static_assert(offsetof(R5900Context, vfZeroSink) == 1072);
static_assert(offsetof(R5900Context, q) == 1088);
static_assert(offsetof(R5900Context, vuUnitVector) == 1104);
static_assert(offsetof(R5900Context, acc) == 1120);
static_assert(offsetof(R5900Context, vuFlags) == 1136);
static_assert(offsetof(R5900Context, vpuStat) == 1140);
static_assert(offsetof(R5900Context, fbrst) == 1144);
static_assert(offsetof(R5900Context, index) == 1148);
static_assert(offsetof(R5900Context, errorEpc) == 1148 + 21 * 4);
static_assert(offsetof(R5900Context, linkState) == 1236);
static_assert(offsetof(R5900Context, inDelaySlot) == 1244);
static_assert(offsetof(R5900Context, branchPc) == 1248);
static_assert(offsetof(R5900Context, fpr) == 1252);
static_assert(offsetof(R5900Context, fpuSpare) == 1380);
static_assert(offsetof(R5900Context, fcr31) == 1384);
static_assert(sizeof(R5900Context) == 1392);

// Every generated function and runtime stub: (guest RAM base, context, runtime).
// The next guest pc is always left in ctx->pc.
using GuestFunction = void (*)(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);

// A generated function's direct entry: the countdown comes in and what is left
// of it goes back; entered at entryPc.
using GuestEntry = int64_t (*)(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime, int64_t budget,
                               uint32_t entryPc);

// What a leaf called with its arguments in host registers hands back: $v0,
// and whether it got to its return (else it gave up at a load outside plain
// RAM, having changed nothing, and the caller calls it the usual way).
struct GuestLeafResult {
    uint64_t v0;
    uint64_t done;
};
using GuestLeafCall = GuestLeafResult (*)(uint8_t* rdram, uint64_t a0, uint64_t a1);

// What a leaf that its direct callers run inline hands back: the general
// registers it changes (the others are left unset).
struct GuestLeafRegisters {
    uint64_t gpr[32];
};

// The guest code range the function table covers; slot = (pc - base) >> 2.
inline constexpr uint32_t kGuestFunctionTableBasePc = 0x100000;
inline constexpr uint32_t kGuestFunctionTableEndPc = 0x3D9010;
inline constexpr uint32_t kGuestFunctionTableEntryCount =
    (kGuestFunctionTableEndPc - kGuestFunctionTableBasePc) / 4;
static_assert(kGuestFunctionTableEntryCount == 746500);

// What a generated module publishes: its table and the three constants. The
// runtime takes these from the descriptor it is handed rather than from a
// global, so one process can hold several small modules (tests do).
struct GuestModuleDescriptor {
    GuestFunction* table;
    uint32_t basePc;
    uint32_t endPc;
    uint32_t entryCount;
    const char* name;
    // The executable the module was recompiled from: its file name and its
    // ExecutableIdentityBuilder value. A null name carries no identity
    // (hand-built test modules), and then any executable is accepted.
    const char* builtFromFile = nullptr;
    uint32_t builtFromIdentity = 0;
    // By the table's slots, the direct entry of each generated function at
    // its first word, for calls through a register; null where such a call
    // goes through the table function (a stub, a hooked or replaced entry,
    // any other word). May be null as a whole.
    GuestEntry* entries = nullptr;
    // The same for the entries of leaves that take their arguments in host
    // registers, which a call through a register tries first.
    GuestLeafCall* leaves = nullptr;
};

// Slot of a pc in a table described by (basePc, entryCount); -1 when the pc has
// no slot (outside the range or not 4-aligned).
constexpr int64_t guestFunctionSlot(uint32_t basePc, uint32_t entryCount, uint32_t pc)
{
    if ((pc & 3u) != 0 || pc < basePc)
        return -1;
    const uint64_t slot = (uint64_t(pc) - basePc) >> 2;
    return slot < entryCount ? int64_t(slot) : -1;
}

// Fills a context with the console's reset values (VF0 = (0, 0, 0, 1), Q = 1,
// Random 47, Status 0x10001, PRId 0x2E20, the rest zero).
void resetR5900Context(R5900Context& ctx);
