// The VIF0 command processor: registers, VU0 microprogram uploads and the
// 32-bit unpacks. It keeps no carry: a command whose payload is incomplete,
// or any command VIF0 does not run, ends the buffer.
#include "PS2Memory.h"

#include "VifUnpack.h"
#include "common/UnalignedWords.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool vif0Tracing()
{
    // The environment is read once, on the first call; the variable counts as set even when its
    // value is empty.
    static const bool on = std::getenv("VAXO_VIF0_TRACE") != nullptr;
    return on;
}

}  // namespace

void PS2Memory::processVif0Data(const uint8_t* data, uint32_t size)
{
    if (!data || size < 4)
        return;
    Vif0Registers& r = vif0Regs;
    const uint8_t* p = data;
    const uint8_t* const end = data + size;
    while (end - p >= 4) {
        const uint32_t word = load32(p);
        const uint32_t code = vif_cmd::code(word);
        const uint32_t imm = vif_cmd::immediate(word);
        const uint32_t num = vif_cmd::num(word);
        // CODE, NUM and the interrupt bit are set before the payload is checked, so a command cut
        // short below still shows in the registers.
        vif_cmd::noteCommand(r, word);
        if (vif0Tracing())
            std::fprintf(stderr, "[vif0] %llu cmd %02x num %u imm %u\n",
                         static_cast<unsigned long long>(vblankCount()), code, num, imm);
        const uint64_t left = uint64_t(end - p) - 4;
        const uint8_t* payload = p + 4;
        const uint32_t payloadBytes = vifPayloadBytes(word, r.cycle);
        if (left < payloadBytes)
            return;
        switch (code) {
        case vif_cmd::kNop:
        case vif_cmd::kFlushE:
        case vif_cmd::kFlush:
        case vif_cmd::kFlushA: break;
        case vif_cmd::kMpg: {
            // IMMEDIATE counts 8-byte instructions and the start address wraps at 4 KB: 0x201
            // gives 0x1008, which becomes 8. The copy itself does not wrap; it is cut at the end
            // of VU0 code memory.
            const uint32_t address = (imm * 8) & 0xFF8;
            if (vu0Code) {
                std::memcpy(vu0Code + address, payload, std::min(payloadBytes, kVu0MemorySize - address));
                // Raised after the copy, and for every upload, even one that writes the bytes
                // already there.
                vu0CodeGeneration.fetch_add(1);
            }
            break;
        }
        default:
            if (vif_cmd::runRegisterCommand(r, code, imm, payload))
                break;
            if (!isVifUnpackCode(code))
                return;
            vif0Unpack(vu0Data, r, word, payload, end);
            break;
        }
        p = payload + payloadBytes;
    }
}

void PS2Memory::processVif0FromRdram(uint32_t offset, uint32_t size)
{
    if (!rdram || offset >= ramSize_)
        return;
    // A range running past the end of RDRAM is cut there, not wrapped. The offset test above keeps
    // the subtraction from going below zero.
    processVif0Data(rdram + offset, uint32_t(std::min<uint64_t>(size, ramSize_ - offset)));
}
