// The 8,192-byte block of GS privileged registers that vsync takes: each
// register at its offset from 0x12000000 as a little-endian u64, every other
// byte 0. The table maps PS2Memory's register slots onto it.
#pragma once

#include "PS2Memory.h"

#include "GS/GSRegisterNumbers.h"

#include <cstddef>
#include <cstdint>

namespace kelvanegs {

inline constexpr std::size_t kPrivilegedBlockBytes = gs_privileged::kBlockBytes;

struct PrivilegedBlockSlot {
    GsPrivilegedSlot slot;
    std::uint32_t offset;
};

inline constexpr PrivilegedBlockSlot kPrivilegedBlockSlots[] = {
    {kGsPmode, gs_privileged::kPmode},       {kGsSmode1, gs_privileged::kSmode1},
    {kGsSmode2, gs_privileged::kSmode2},     {kGsSrfsh, gs_privileged::kSrfsh},
    {kGsSynch1, gs_privileged::kSynch1},     {kGsSynch2, gs_privileged::kSynch2},
    {kGsSyncv, gs_privileged::kSyncv},       {kGsDispfb1, gs_privileged::kDispfb1},
    {kGsDisplay1, gs_privileged::kDisplay1}, {kGsDispfb2, gs_privileged::kDispfb2},
    {kGsDisplay2, gs_privileged::kDisplay2}, {kGsExtbuf, gs_privileged::kExtbuf},
    {kGsExtdata, gs_privileged::kExtdata},   {kGsExtwrite, gs_privileged::kExtwrite},
    {kGsBgcolor, gs_privileged::kBgcolor},   {kGsCsr, gs_privileged::kCsr},
    {kGsImr, gs_privileged::kImr},           {kGsBusdir, gs_privileged::kBusdir},
    {kGsSiglblid, gs_privileged::kSiglblid},
};

// Offsets the host's reports read.
inline constexpr std::size_t kBlockPmode = gs_privileged::kPmode, kBlockSmode2 = gs_privileged::kSmode2,
                             kBlockDispfb1 = gs_privileged::kDispfb1, kBlockDisplay1 = gs_privileged::kDisplay1,
                             kBlockDispfb2 = gs_privileged::kDispfb2, kBlockDisplay2 = gs_privileged::kDisplay2,
                             kBlockCsr = gs_privileged::kCsr;

} // namespace kelvanegs
