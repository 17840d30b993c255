// IRX modules as a disc carries them, run: the image placed and relocated, its
// imports bound to the IOP libraries, its start routine run on the IOP
// interpreter, and then IOP time run so that the threads, alarms and
// callbacks it left go on, on an emulator made afresh for every input. The
// module id and the arena stay in their ranges. A start routine that never
// returns runs to its instruction budget, which sets the pace: the image is
// loaded once.
#include "FakeIopHost.h"
#include "FuzzSupport.h"
#include "iop/IopEmulatorImpl.h"
#include "iop/IopMemoryMap.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

using fuzz_support::require;

// Enough IOP time for threads to run a while after the start routine.
constexpr uint64_t kRunCycles = 1u << 18;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    iop_test::FakeIopHost host;
    const std::unique_ptr<vaxo::iop::detail::IopEmulator> front = vaxo::iop::detail::IopEmulator::create(host);
    vaxo::iop::detail::IopEmulator::Impl& iop = front->internals();
    const std::vector<uint8_t> image(data, data + size);
    static const char kArguments[] = "fuzz\0-v";
    const IopModuleLoadResult result = iop.loadModuleImage(
        "cdrom0:\\MODULES\\FUZZ.IRX;1", image, reinterpret_cast<const uint8_t*>(kArguments), sizeof kArguments);
    require(result.moduleId == -1 || result.moduleId > 0, "a loaded module has a positive id");
    require(iop.arenaCursor >= vaxo::iop::kIopModuleArenaBase &&
                iop.arenaCursor <= vaxo::iop::kIopModuleArenaLast + 1,
            "the arena cursor stays in the arena");
    front->runCycles(kRunCycles);
    return 0;
}
