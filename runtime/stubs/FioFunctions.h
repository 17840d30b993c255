// The guest's status record of a file, as fioGetstat writes it: mode,
// attributes, the size's low half, three local times and the size's high half
// (40 bytes, little-endian).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

struct FioStatInfo;

inline constexpr size_t kGuestFioStatBytes = 40;

std::array<uint8_t, kGuestFioStatBytes> encodeGuestFioStat(const FioStatInfo& info);

// A local time as the status record and the memory card's directory entries
// hold it (8 bytes): 0, seconds, minutes, hours, day, month, then the year in
// two bytes; all zero where the time has no local form.
void encodeGuestDateTime(uint8_t* out, int64_t seconds);
