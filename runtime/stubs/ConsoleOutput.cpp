// The console's own print function, whose text is shown on standard output like
// the C library's printf without changing a register, and the terminal
// functions, which report themselves.
#include "GuestFormat.h"
#include "GuestMemory.h"
#include "LogHistory.h"
#include "StubAbi.h"
#include "Stubs.h"

#include <cstdio>

namespace ps2_stubs {

void scePrintf(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    const uint32_t formatAddress = stub_abi::argument(ctx, 0);
    if (formatAddress == 0)
        return;
    std::string text =
        formatGuestCall(readGuestCString(rdram, runtime, formatAddress, kGuestFormatLimit), rdram, ctx, runtime, 1);
    if (text.size() > kGuestPrintLimit)
        text.resize(kGuestPrintLimit);
    logRuntimeLine(text);
    std::fflush(stdout);
}

// The terminal and RPC packet functions the game links have no replacement.
PS2_UNIMPLEMENTED_STUB(sceResetttyinit)
PS2_UNIMPLEMENTED_STUB(sceTtyHandler)
PS2_UNIMPLEMENTED_STUB(sceTtyInit)
PS2_UNIMPLEMENTED_STUB(sceTtyRead)
PS2_UNIMPLEMENTED_STUB(sceTtyWrite)
PS2_UNIMPLEMENTED_STUB(sceRpcFreePacket)
PS2_UNIMPLEMENTED_STUB(sceRpcGetFPacket)
PS2_UNIMPLEMENTED_STUB(sceRpcGetFPacket2)

}  // namespace ps2_stubs
