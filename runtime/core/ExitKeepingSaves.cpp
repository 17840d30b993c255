#include "ExitKeepingSaves.h"

#include "disc/MemoryCardState.h"
#include "stubs/FioFileTable.h"

#include <atomic>
#include <cstdlib>

void keepOpenSavesBeforeExit()
{
    // Only once: a second fatal error on the way out must not wait again.
    static std::atomic<bool> kept{false};
    if (kept.exchange(true))
        return;
    closeOpenMcFilesBeforeExit();
    FioFileTable::closeAllBeforeExit();
}

void abortKeepingSaves()
{
    keepOpenSavesBeforeExit();
    std::abort();
}
