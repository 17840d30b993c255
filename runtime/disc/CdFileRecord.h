// sceCdlFILE, the file record sceCdSearchFile fills, on the EE's CD library
// and through the IOP's cdvdman alike: the first sector and the size as
// 32-bit words, the name, then the date.
#pragma once

#include <cstdint>

inline constexpr uint32_t kCdFileRecordBytes = 32;
inline constexpr uint32_t kCdFileRecordSectorOffset = 0;
inline constexpr uint32_t kCdFileRecordSizeOffset = 4;
inline constexpr uint32_t kCdFileRecordNameOffset = 8;
inline constexpr uint32_t kCdFileRecordNameBytes = 16;
inline constexpr uint32_t kCdFileRecordDateOffset = kCdFileRecordNameOffset + kCdFileRecordNameBytes;
