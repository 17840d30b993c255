// What the drive answers when asked for the disc type and whether it is ready,
// to the EE's CD library and to the IOP's cdvdman alike: a PS2 DVD is in, and
// the drive is always ready.
#pragma once

#include <cstdint>

inline constexpr uint32_t kCdDiscTypePs2Dvd = 0x14;
inline constexpr uint32_t kCdDriveReady = 2;
