// The SIF on the EE side: status registers, command handlers, DMA into IOP
// memory and the IOP's commands to the EE. The stubs themselves are declared
// in Stubs.h; these are the host entries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>

class PS2Runtime;

// The guest handler of one SIF command id and the data handed to it in $a1.
struct SifCommandHandler {
    uint32_t handler = 0;
    uint32_t data = 0;
};

// The SIF's process-wide state; the mutex guards the three maps.
struct SifState {
    std::mutex mutex;
    std::unordered_map<uint32_t, int32_t> sifRegisters;
    std::unordered_map<uint32_t, int32_t> sifSoftwareRegisters;
    std::unordered_map<uint32_t, SifCommandHandler> sifCommandHandlers;
};
SifState& sifState();

// Empties the maps and sets the initial registers; the caller holds the mutex.
void clearSifTables();
// clearSifTables under the mutex: the run loop calls it before the game starts.
void resetSifState();

// One 16-byte SIF DMA record as the game passes it to sceSifSetDma.
struct SifDmaTransfer {
    uint32_t source = 0;
    uint32_t destination = 0;
    int32_t size = 0;
    uint32_t attributes = 0;
};

inline constexpr uint32_t kSifDmaMaxRecords = 32;
inline constexpr uint32_t kSifDmaRecordBytes = 16;

// Reads and checks a guest array of DMA records before anything is copied:
// false when the array or a record does not translate, or a record's source
// or destination is refused. The records with data are appended to out, in
// order (records of size 0 or less are skipped).
bool validateSifDmaRecords(uint8_t* rdram, PS2Runtime* runtime, uint32_t array, uint32_t count,
                           std::vector<SifDmaTransfer>& out);

namespace ps2_stubs {

// IOP code sends a command packet to the EE: the registered guest handler is
// queued as a guest call on a 16-byte-aligned guest copy of the packet, freed
// after the handler returns. False (nothing queued, nothing left allocated)
// when the size is outside 16..112 or nobody can take the packet.
bool dispatchSifCommand(uint8_t* rdram, PS2Runtime* runtime, uint32_t commandId, const uint8_t* packet,
                        size_t size);

}  // namespace ps2_stubs
