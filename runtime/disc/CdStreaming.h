// CD streaming: the game starts a stream at a sector and takes sectors out of
// a ring buffer that the drive fills. There is no drive; only its pace is
// simulated, from the V-blank counter, and the sectors go straight from the
// disc into the game's buffers.
#pragma once

#include <cstdint>

class PS2Runtime;
struct R5900Context;

struct CdStreamState {
    static constexpr uint32_t kNoEndSector = 0xFFFFFFFFu;
    static constexpr uint32_t kDefaultBufferSectors = 64;
    static constexpr uint32_t kDefaultBankSectors = 16;
    static constexpr uint32_t kDefaultRate = 2700;  // sectors per second

    bool active = false;
    uint32_t bufferSectors = kDefaultBufferSectors;
    uint32_t bankSectors = kDefaultBankSectors;
    uint32_t rate = kDefaultRate;
    uint64_t produced = 0;
    uint64_t consumed = 0;
    uint64_t remainder = 0;  // in 1/60,000 sector
    uint64_t lastVblank = 0;
    uint32_t endSector = kNoEndSector;
    uint32_t readTraces = 0;
};

// The state of one sceCdStRead, carried across V-blank waits.
struct CdStReadContinuation {
    uint32_t requested = 0;
    uint32_t buffer = 0;
    uint32_t errorAddress = 0;
    uint32_t accumulated = 0;
};

CdStreamState& cdStreamState();
// Inactive, with the default sizes and rate and the counters at 0; the end
// sector of the file last found stays.
void resetCdStream();
// Brings the produced count up to the kernel's V-blank count.
void advanceCdStream(PS2Runtime* runtime);
// Sectors the guest may take now: whole banks, or all at the file's tail.
uint64_t cdStreamAvailable();

namespace ps2_stubs {
void continueCdStRead(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime, CdStReadContinuation read);
}
