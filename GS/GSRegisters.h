// GS register values as records of named bit fields over the 64-bit value.
// Only the registers the local-memory code reads are here; the GS state
// adds the rest beside them.
#pragma once

#include <cstdint>

#define GS_REGISTER_RECORD(name, fields)                                                                   \
    union name {                                                                                          \
        struct {                                                                                          \
            fields                                                                                        \
        };                                                                                                \
        uint64_t u64;                                                                                     \
        uint32_t u32[2];                                                                                  \
        constexpr name() : u64(0) {}                                                                      \
        constexpr explicit name(uint64_t v) : u64(v) {}                                                   \
    };                                                                                                    \
    static_assert(sizeof(name) == 8)

GS_REGISTER_RECORD(TEX0Register,
    uint64_t TBP0 : 14; uint64_t TBW : 6; uint64_t PSM : 6; uint64_t TW : 4; uint64_t TH : 4;
    uint64_t TCC : 1; uint64_t TFX : 2; uint64_t CBP : 14; uint64_t CPSM : 4; uint64_t CSM : 1;
    uint64_t CSA : 5; uint64_t CLD : 3;);

GS_REGISTER_RECORD(TEXCLUTRegister,
    uint64_t CBW : 6; uint64_t COU : 6; uint64_t COV : 10; uint64_t : 42;);

GS_REGISTER_RECORD(TEXARegister,
    uint64_t TA0 : 8; uint64_t : 7; uint64_t AEM : 1; uint64_t : 16; uint64_t TA1 : 8; uint64_t : 24;);

GS_REGISTER_RECORD(FRAMERegister,
    uint64_t FBP : 9; uint64_t : 7; uint64_t FBW : 6; uint64_t : 2; uint64_t PSM : 6; uint64_t : 2;
    uint64_t FBMSK : 32;);

GS_REGISTER_RECORD(ZBUFRegister,
    uint64_t ZBP : 9; uint64_t : 15; uint64_t PSM : 6; uint64_t : 2; uint64_t ZMSK : 1; uint64_t : 31;);

GS_REGISTER_RECORD(BITBLTBUFRegister,
    uint64_t SBP : 14; uint64_t : 2; uint64_t SBW : 6; uint64_t : 2; uint64_t SPSM : 6; uint64_t : 2;
    uint64_t DBP : 14; uint64_t : 2; uint64_t DBW : 6; uint64_t : 2; uint64_t DPSM : 6; uint64_t : 2;);

GS_REGISTER_RECORD(TRXPOSRegister,
    uint64_t SSAX : 11; uint64_t : 5; uint64_t SSAY : 11; uint64_t : 5; uint64_t DSAX : 11; uint64_t : 5;
    uint64_t DSAY : 11; uint64_t DIRY : 1; uint64_t DIRX : 1; uint64_t : 3;);

GS_REGISTER_RECORD(TRXREGRegister,
    uint64_t RRW : 12; uint64_t : 20; uint64_t RRH : 12; uint64_t : 20;);

#undef GS_REGISTER_RECORD
