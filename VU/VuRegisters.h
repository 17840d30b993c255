// The register records of both vector units as generated code and the VU1
// runner see them, the VIF register blocks' TOP/ITOP words and the
// main-processor record whose address is the emitter's far base. All are
// statics of the executable, reached by generated code at fixed addresses.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vuJit {

// Special slots of `vi`.
enum ViSlot : uint32_t {
    kViStatusFlag = 16,
    kViMacFlag = 17,
    kViClipFlag = 18,
    kViR = 20,
    kViI = 21,
    kViQ = 22,
    kViP = 23,
    kViTpc = 26,
    kViFbrst = 28,
    kViVpuStat = 29,
};

// VPU_STAT and FBRST bits (both live in VU0's record).
inline constexpr uint32_t kVpuStatVu0Running = 1u << 0;
inline constexpr uint32_t kVpuStatVu1Running = 1u << 8;
inline constexpr uint32_t kVpuStatVu1StopBits = 0x600;  // D bit 9, T bit 10
inline constexpr uint32_t kFlagsMBit = 1u << 1;
inline constexpr uint32_t kFlagsIrqDue = 1u << 2;

struct alignas(16) VuVector {
    uint32_t lane[4];
};

struct alignas(16) VuRegisters {
    VuVector vf[32];
    VuVector vi[32];  // value in lane 0
    VuVector acc;
    uint32_t index;
    uint64_t cycle;
    uint32_t flags;
    uint32_t startPc;  // bytes
    uint32_t pendingQ;
    uint32_t pendingP;
    alignas(16) uint32_t macFlagInstances[4];
    alignas(16) uint32_t clipFlagInstances[4];
    alignas(16) uint32_t statusFlagInstances[4];
    uint32_t syncCycles;
    uint32_t syncCyclesExtra;  // cleared with syncCycles
    uint8_t* mem;
    uint8_t* micro;
    uint32_t xgkickAddr;
    uint32_t xgkickToEnd;
    uint32_t xgkickBytesLeft;
    uint32_t xgkickLastCycle;
    int32_t xgkickCycles;
    uint32_t xgkickActive;
    uint32_t xgkickLastPacket;
};

static_assert(offsetof(VuRegisters, vi) == 512);
static_assert(offsetof(VuRegisters, acc) == 1024);
static_assert(offsetof(VuRegisters, index) == 1040);
static_assert(offsetof(VuRegisters, cycle) == 1048);
static_assert(offsetof(VuRegisters, pendingQ) == 1064);
static_assert(offsetof(VuRegisters, macFlagInstances) == 1072);
static_assert(offsetof(VuRegisters, clipFlagInstances) == 1088);
static_assert(offsetof(VuRegisters, statusFlagInstances) == 1104);
static_assert(offsetof(VuRegisters, syncCycles) == 1120);
static_assert(offsetof(VuRegisters, mem) == 1128);
static_assert(offsetof(VuRegisters, xgkickAddr) == 1144);
static_assert(offsetof(VuRegisters, xgkickLastPacket) == 1168);
static_assert(sizeof(VuRegisters) % 16 == 0);

// VIF0's block first, VIF1's 1 KiB after it; only TOP and ITOP are used.
struct alignas(16) VifRegisterBlock {
    uint32_t itop;
    uint32_t top;
    uint8_t rest[1024 - 8];
};
static_assert(sizeof(VifRegisterBlock) == 1024);
static_assert(offsetof(VifRegisterBlock, top) == 4);

struct alignas(16) EeRegisterRecord {
    uint32_t code;     // the main-CPU word being compiled (macro mode only)
    uint32_t reserved;
    uint64_t eeCycle;
};
static_assert(offsetof(EeRegisterRecord, eeCycle) == 8);

inline constexpr uint32_t kTopMask = 0x3FF;

// VU0's record first, VU1's right after it.
extern VuRegisters vuRegs[2];
extern VifRegisterBlock vifRegs[2];
extern EeRegisterRecord eeRegs;

inline uint32_t& vpuStat() { return vuRegs[0].vi[kViVpuStat].lane[0]; }
inline uint32_t& fbrst() { return vuRegs[0].vi[kViFbrst].lane[0]; }

} // namespace vuJit
