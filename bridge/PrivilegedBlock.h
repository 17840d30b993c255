// The 8,192-byte block of GS privileged registers that vsync takes: each
// register at its offset from 0x12000000 as a little-endian u64, every other
// byte 0. The table maps PS2Memory's register slots onto it.
#pragma once

#include "PS2Memory.h"

#include <cstddef>
#include <cstdint>

namespace kelvanegs {

inline constexpr std::size_t kPrivilegedBlockBytes = 8192;

struct PrivilegedBlockSlot {
    GsPrivilegedSlot slot;
    std::uint32_t offset;
};

inline constexpr PrivilegedBlockSlot kPrivilegedBlockSlots[] = {
    {kGsPmode, 0x0000},    {kGsSmode1, 0x0010},   {kGsSmode2, 0x0020},   {kGsSrfsh, 0x0030},
    {kGsSynch1, 0x0040},   {kGsSynch2, 0x0050},   {kGsSyncv, 0x0060},    {kGsDispfb1, 0x0070},
    {kGsDisplay1, 0x0080}, {kGsDispfb2, 0x0090},  {kGsDisplay2, 0x00A0}, {kGsExtbuf, 0x00B0},
    {kGsExtdata, 0x00C0},  {kGsExtwrite, 0x00D0}, {kGsBgcolor, 0x00E0},  {kGsCsr, 0x1000},
    {kGsImr, 0x1010},      {kGsBusdir, 0x1040},   {kGsSiglblid, 0x1080},
};

// Offsets the host's reports read.
inline constexpr std::size_t kBlockPmode = 0x0000, kBlockSmode2 = 0x0020, kBlockDispfb1 = 0x0070,
                             kBlockDisplay1 = 0x0080, kBlockDispfb2 = 0x0090, kBlockDisplay2 = 0x00A0,
                             kBlockCsr = 0x1000;

} // namespace kelvanegs
