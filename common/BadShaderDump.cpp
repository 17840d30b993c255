#include "BadShaderDump.h"

#include "EmuFolders.h"
#include "GSLog.h"

#include <fmt/format.h>

namespace {

int s_nextDumpNumber = 1;

} // namespace

int NextBadShaderDumpNumber()
{
    return s_nextDumpNumber;
}

OwnedHostFile OpenBadShaderDump()
{
    const int number = s_nextDumpNumber++;
    const std::string path = HostPath::join(EmuLogFolder, fmt::format("kelvane_bad_shader_{}.txt", number));
    if (path.empty()) {
        GSWarningPrintf("Bad shader dump %d skipped: no log folder is set", number);
        return nullptr;
    }
    // Only a regular file: a FIFO in the log folder would block the renderer.
    return HostFile::openRegularStreamQuietly(path.c_str(), "wb");
}
