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
