// The register state of the two VIF command processors, kept inside PS2Memory.
#pragma once

#include <cstdint>

// VIF STAT bits the processors maintain.
namespace vif_stat {
inline constexpr uint32_t mrk = 1u << 6;
inline constexpr uint32_t dbf = 1u << 7;
inline constexpr uint32_t intr = 1u << 11;
}  // namespace vif_stat

struct Vif1Registers {
    uint32_t stat = 0;
    uint32_t mark = 0;
    uint32_t cycle = 0;  // CL bits 0-7, WL bits 8-15
    uint32_t mode = 0;
    uint32_t num = 0;
    uint32_t mask = 0;
    uint32_t code = 0;
    uint32_t itops = 0;
    uint32_t base = 0;
    uint32_t ofst = 0;
    uint32_t tops = 0;
    uint32_t itop = 0;
    uint32_t top = 0;
    uint32_t row[4] = {};
    uint32_t col[4] = {};
    // Qwords still owed to an IMAGE transfer that a DIRECT left open, and
    // whether that DIRECT was a DIRECTHL.
    uint32_t directRemaining = 0;
    bool directHl = false;
};

struct Vif0Registers {
    uint32_t stat = 0;
    uint32_t mark = 0;
    uint32_t cycle = 0;
    uint32_t mode = 0;
    uint32_t num = 0;
    uint32_t mask = 0;
    uint32_t code = 0;
    uint32_t itops = 0;
    uint32_t tops = 0;  // nothing sets it on VIF0
    uint32_t row[4] = {};
    uint32_t col[4] = {};
};

// Raised during the VU1 start or continue that VAXO_VU1_TRACE selects; the VU1
// back ends read it for their trace output.
bool vu1TraceActive();
