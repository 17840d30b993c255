#include "ExitKeepingSaves.h"

#include "disc/MemoryCardState.h"
#include "stubs/FioFileTable.h"

#include <atomic>
#include <cstdlib>

void abandonOpenSavesBeforeExit() noexcept
{
    // Only once: a second fatal error on the way out must not wait again.
    static std::atomic<bool> abandoned{false};
    if (abandoned.exchange(true))
        return;
    abandonOpenMcSavesBeforeExit();
    FioFileTable::abandonSavesBeforeExit();
}

void abortKeepingOldSaves() noexcept
{
    abandonOpenSavesBeforeExit();
    std::abort();
}
