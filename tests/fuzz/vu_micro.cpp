// Random micro and data memory run on the VU1 interpreter: every program must
// end on its budget, a stop bit or a fault, and stay inside both memories.
// Input: a 4-byte header (byte 0: bit 0 D enable, bit 1 T enable, bit 2
// continue after the first run, bit 3 unit 0; byte 1: micro memory bytes in
// 64-byte blocks, 0 for as much as fits; bytes 2-3 the start pc), then micro
// memory, then data memory.
#include "FuzzLogHistory.h"
#include "PS2Memory.h"
#include "graphics/VUInterpreter.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr uint32_t kVu1Size = 0x4000;
constexpr uint32_t kVu0Size = 0x1000;
constexpr uint32_t kBudget = 0x4000;

// Every GIF byte handed over is read; the sum goes where the compiler must
// keep it, so the reads stay.
volatile uint64_t gifByteSum = 0;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    fuzz_support::fillLogHistory();
    if (size < 4)
        return 0;
    const uint8_t flags = bytes[0];
    const uint32_t microBlocks = bytes[1];
    const uint32_t pc = uint32_t(bytes[2]) | uint32_t(bytes[3]) << 8;
    const bool unit0 = (flags & 8) != 0;
    const uint32_t memorySize = unit0 ? kVu0Size : kVu1Size;
    bytes += 4;
    size -= 4;

    // Exactly sized blocks, so that any access past them is caught.
    std::unique_ptr<uint8_t[]> micro(new uint8_t[memorySize]());
    std::unique_ptr<uint8_t[]> data(new uint8_t[memorySize]());
    size_t microBytes = microBlocks ? size_t(microBlocks) * 64 : size_t(memorySize);
    if (microBytes > memorySize)
        microBytes = memorySize;
    if (microBytes > size)
        microBytes = size;
    std::memcpy(micro.get(), bytes, microBytes);
    const size_t dataBytes = size - microBytes < memorySize ? size - microBytes : memorySize;
    std::memcpy(data.get(), bytes + microBytes, dataBytes);

    static PS2Memory memory;
    memory.gifPacketConsumer = [](const uint8_t* packet, uint32_t n) {
        uint64_t sum = 0;
        for (uint32_t k = 0; k < n; ++k)
            sum += packet[k];
        gifByteSum = sum;
    };
    if (unit0) {
        memory.vu0Code = micro.get();
        memory.vu0CodeGeneration.fetch_add(1);
    } else {
        memory.vu1Code = micro.get();
        memory.vu1CodeGeneration.fetch_add(1);
    }

    auto vu = std::make_unique<VUInterpreter>(unit0 ? 0 : 1);
    vu->regs.dEnable = flags & 1;
    vu->regs.tEnable = (flags >> 1) & 1;
    vu->startProgram(micro.get(), memorySize, data.get(), memorySize, nullptr, &memory, pc, 0x1234, 0x2345, kBudget);
    if (flags & 4)
        vu->continueProgram(micro.get(), memorySize, data.get(), memorySize, nullptr, &memory, 0, 0, kBudget);

    memory.vu0Code = nullptr;
    memory.vu1Code = nullptr;
    return 0;
}
