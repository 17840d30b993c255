// The boot ELF loader: header and program-header checks, segment placement in
// RAM and the scratchpad, and the code identity the module is matched by.
#include "ElfLoader.h"
#include "FuzzLogHistory.h"
#include "FuzzSupport.h"
#include "PS2Runtime.h"

#include <cstdio>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_support::fillLogHistory();
    // One runtime for the process: setting up guest memory per input would
    // cost more than the parse.
    static PS2Runtime* runtime = [] {
        auto* r = new PS2Runtime();
        r->memory.initialize(kDefaultRamSize);
        std::freopen("/dev/null", "w", stdout);  // the loader's log lines
        return r;
    }();
    const std::vector<uint8_t> bytes(data, data + size);
    (void)elfCodeIdentity(bytes);
    runtime->memory.codeRegions.clear();
    runtime->loadELF(fuzz_support::writeScratchFile(data, size));
    return 0;
}
