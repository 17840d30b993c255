/*
 * Forwards the EE side's calls to the emulator's inner state and guards the way into IOP memory.
 * Block accesses pass an address window test before they reach the bus, and EE time is divided
 * down to IOP cycles before anything runs. A reset returns the bus, managers, queues and clocks to
 * their starting state together, so no queued work outlives the modules that left it.
 */
#include "IopEmulator.h"

#include "IopEmulatorImpl.h"
#include "core/ConsoleClocks.h"
#include "core/IopSide.h"

namespace vaxo::iop::detail {

namespace {

// The three views of IOP RAM the EE side may name.
bool inRamWindow(uint32_t address, uint32_t length)
{
    // The top three bits pick the view: 0x80010000 and 0xA0010000 pass, 0x20010000 is refused.
    const uint32_t segment = address & 0xE0000000;
    if (segment != 0 && segment != 0x80000000 && segment != 0xA0000000)
        return false;
    const uint32_t phys = iopPhysical(address);
    // The sum is 64-bit so a huge length cannot wrap. Physical 0x1FFFFF with length 1 fits; with
    // length 2 it does not.
    return phys < kIopRamSize && uint64_t(phys) + length <= kIopRamSize;
}

}  // namespace

IopEmulator::Impl::Impl(IopHost& host) : host(host)
{
    reset();
}

void IopEmulator::Impl::reset()
{
    bus.reset();
    threads.reset();
    modules.clear();
    libraries.reset();
    interrupts.reset();
    timers.reset();
    drivers.reset();
    sif.reset();
    cdvdman.reset();
    interruptQueue.clear();
    callbackQueue.clear();
    nextModuleId = 1;
    arenaCursor = kIopModuleArenaBase;
    time = 0;
    stepCount = 0;
    eeCycleRemainder = 0;
    currentContext = nullptr;
    interruptGuard = false;
    callbackGuard = false;
    callDepth = 0;
}

std::unique_ptr<IopEmulator> IopEmulator::create(IopHost& host)
{
    // The constructor is private, which rules out make_unique for the outer object.
    return std::unique_ptr<IopEmulator>(new IopEmulator(std::make_unique<Impl>(host)));
}

IopEmulator::IopEmulator(std::unique_ptr<Impl> impl) : impl(std::move(impl)) {}
// Defined here because Impl is only declared in the header, and unique_ptr needs the complete type
// to delete it.
IopEmulator::~IopEmulator() = default;

void IopEmulator::reset() { impl->reset(); }

IopModuleLoadResult IopEmulator::loadModule(std::string_view path, const uint8_t* arguments, uint32_t argumentLength)
{
    return impl->loadModule(path, arguments, argumentLength);
}

void IopEmulator::runCycles(uint64_t cycles) { impl->runCycles(cycles); }
uint64_t IopEmulator::quietCycles() const { return impl->quietCycles(); }

void IopEmulator::advanceEeCycles(uint64_t eeCycles)
{
    // With 5 cycles left over, a feed of 20 makes 25: 3 IOP cycles run and 1 EE cycle is kept. The
    // remainder is stored before the run starts.
    const uint64_t sum = impl->eeCycleRemainder + eeCycles;
    impl->eeCycleRemainder = sum % kEeCyclesPerIopCycle;
    if (sum >= kEeCyclesPerIopCycle)
        impl->runCycles(sum / kEeCyclesPerIopCycle);
}

uint64_t IopEmulator::eeCycleRemainder() const { return impl->eeCycleRemainder; }

// No IRX-side RPC servers exist before the SIF library registers them.
IopRpcReply IopEmulator::callRpc(IopRpcRequest& request) { return impl->sif.callRpc(request, *impl); }
bool IopEmulator::hasRpcServer(uint32_t sid) { return impl->sif.hasRpcServer(sid); }
void IopEmulator::onSifDma(const SifDmaNotice&) {}

bool IopEmulator::readMemory(uint32_t address, void* destination, uint32_t length)
{
    return inRamWindow(address, length) && impl->bus.readBlock(address, destination, length);
}

bool IopEmulator::writeMemory(uint32_t address, const void* source, uint32_t length)
{
    return inRamWindow(address, length) && impl->bus.writeBlock(address, source, length);
}

bool IopEmulator::clearMemory(uint32_t address, uint32_t length)
{
    return inRamWindow(address, length) && impl->bus.clearBlock(address, length);
}

// Tests the address range only; it does not tell whether the bytes were written or allocated.
bool IopEmulator::isValidRange(uint32_t address, uint32_t length) { return inRamWindow(address, length); }

uint32_t IopEmulator::allocateHeap(uint32_t size, uint32_t alignment) { return impl->bus.heap().allocate(size, alignment); }

bool IopEmulator::freeHeap(uint32_t start) { return impl->bus.heap().free(start); }

}  // namespace vaxo::iop::detail
