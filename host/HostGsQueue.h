// The host's ordered stream of GS work from the game thread to the main
// thread: records of a 16-byte header {u32 type, u32 argument, u64 size} and
// the payload padded with zeros to whole quadwords.
#pragma once

#include "PrivilegedBlock.h"
#include "common/UnalignedWords.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace kelvanegs {

enum class HostGsRecordType : std::uint32_t {
    GifPacket = 1,  // argument: GIF path; payload: the packet
    Vblank = 2,     // payload: the privileged register block and the frame statistics
    ReadBack = 3,   // payload: the address of a ReadBackRequest
    ReadLate = 4,   // argument: quadword count; no payload
};

inline constexpr std::size_t kRecordHeaderBytes = 16;
inline constexpr std::size_t kEeFrameStatsCount = 11;
inline constexpr std::size_t kVblankPayloadBytes = kPrivilegedBlockBytes + kEeFrameStatsCount * 4;
// GIF packets alone are handed over once this much has gathered.
inline constexpr std::size_t kHandOverThreshold = 0xC000;
// The game thread waits at a V-blank while this many are outstanding.
inline constexpr std::uint32_t kMaxOutstandingVblanks = 3;

// A read-back shared by the waiting game thread and its queued record: the
// drain fills the request's own buffer, so a waiter that gave up leaves
// nothing behind that points into its stack.
struct ReadBackRequest {
    std::vector<std::uint8_t> buffer;
    std::uint32_t quadwords = 0;
    bool done = false;  // under the hand-over mutex
};

inline std::size_t recordBytes(std::uint64_t payload) { return kRecordHeaderBytes + ((payload + 15) & ~std::uint64_t(15)); }

inline void appendRecord(std::vector<std::uint8_t>& queue, HostGsRecordType type, std::uint32_t argument,
                         const void* payload, std::uint64_t size)
{
    const std::size_t at = queue.size();
    queue.resize(at + recordBytes(size));
    std::uint8_t* p = queue.data() + at;
    const std::uint32_t t = static_cast<std::uint32_t>(type);
    storeWord(p, 0, t);
    storeWord(p, 4, argument);
    store64(p + 8, size);
    if (size)
        std::memcpy(p + kRecordHeaderBytes, payload, size);
    std::memset(p + kRecordHeaderBytes + size, 0, recordBytes(size) - kRecordHeaderBytes - size);
}

} // namespace kelvanegs
