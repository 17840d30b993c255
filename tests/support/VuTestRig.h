// A VU1 with its own 16 KiB micro and data memories, a program builder and a
// memory object without a batch whose plain GIF consumer records every packet
// XGKICK submits, shared by the VU interpreter tests.
#pragma once

#include "PS2Memory.h"
#include "graphics/VUInterpreter.h"
#include "VuAssembler.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace lyr::test {

inline float f32(uint32_t bits) { return std::bit_cast<float>(bits); }
inline uint32_t bits32(float value) { return std::bit_cast<uint32_t>(value); }

struct VuTestRig {
    static constexpr uint32_t kMemorySize = 0x4000;

    explicit VuTestRig(uint8_t unit = 1, uint32_t microSize = kMemorySize)
        : vu(std::make_unique<VUInterpreter>(unit)), micro(microSize), data(kMemorySize)
    {
        memory.gifPacketConsumer = [this](const uint8_t* packet, uint32_t size) {
            packets.emplace_back(packet, packet + size);
        };
        // The memory object owns nothing here; it names the micro memory so that
        // the decoded-pair cache is in use.
        (unit == 1 ? memory.vu1Code : memory.vu0Code) = micro.data();
    }
    ~VuTestRig() { memory.vu0Code = memory.vu1Code = nullptr; }

    // What an MPG upload does besides writing: a new generation.
    void microWritten() { (vu->unitNumber == 1 ? memory.vu1CodeGeneration : memory.vu0CodeGeneration).fetch_add(1); }

    // Loads the program at byte 0 and starts it at pc.
    void start(uint32_t pc = 0, uint32_t budget = 0x10000, uint32_t top = 0, uint32_t itop = 0)
    {
        program.copyTo(micro.data(), uint32_t(micro.size()));
        microWritten();
        vu->startProgram(micro.data(), uint32_t(micro.size()), data.data(), uint32_t(data.size()), nullptr, &memory,
                         pc, top, itop, budget);
    }
    void resume(uint32_t budget, uint32_t top = 0, uint32_t itop = 0)
    {
        vu->continueProgram(micro.data(), uint32_t(micro.size()), data.data(), uint32_t(data.size()), nullptr,
                            &memory, top, itop, budget);
    }

    // Ends the program: an E-bit pair and its delay slot.
    void end()
    {
        program.pair(vu::kUpperNop, vu::kLowerNop, vu::kE);
        program.pair(vu::kUpperNop, vu::kLowerNop);
    }

    void setVf(uint32_t reg, float x, float y, float z, float w)
    {
        vu->regs.vf[reg][0] = x;
        vu->regs.vf[reg][1] = y;
        vu->regs.vf[reg][2] = z;
        vu->regs.vf[reg][3] = w;
    }
    void putQuadword(uint32_t quadword, const uint32_t words[4]) { std::memcpy(&data[quadword * 16], words, 16); }
    uint32_t dataWord(uint32_t byteAddress) const
    {
        uint32_t w;
        std::memcpy(&w, &data[byteAddress], 4);
        return w;
    }

    std::unique_ptr<VUInterpreter> vu;
    std::vector<uint8_t> micro;
    std::vector<uint8_t> data;
    vu::Program program;
    PS2Memory memory;
    std::vector<std::vector<uint8_t>> packets;
};

}  // namespace lyr::test
