// The VIF UNPACK commands (codes 0x60-0x7F): packed vertex data expanded into
// 128-bit qwords of VU data memory under the write cycle, the masks and the
// addition modes. VIF1 writes the 16 KiB VU1 data memory; VIF0 writes the
// 4 KiB VU0 data memory and knows only the 32-bit formats.
#pragma once

#include "VifRegisters.h"

#include <cstdint>

inline constexpr uint32_t kVifUnpackFirstCode = 0x60;

// The UNPACK codes are the 7-bit codes with bits 5 and 6 both set.
inline bool isVifUnpackCode(uint32_t code)
{
    return (code & kVifUnpackFirstCode) == kVifUnpackFirstCode;
}

// Bytes that follow the command word: the elements read under the write cycle,
// rounded up to whole words.
uint32_t vifUnpackPayloadBytes(uint32_t command, uint32_t cycle);
// Bytes that follow any command word, in either processor: 0 for the
// commands without data and for codes no processor runs.
uint32_t vifPayloadBytes(uint32_t word, uint32_t cycle);

// Runs one VIF1 UNPACK whose payload (vifUnpackPayloadBytes) is complete at
// `payload`; `bufferEnd` bounds the bytes a V3 element may borrow for w. The
// common unmasked formats take the tight and straight shortcuts.
void vif1Unpack(uint8_t* vu1Data, Vif1Registers& regs, uint32_t command, const uint8_t* payload,
                const uint8_t* bufferEnd);
// The same by the general rules only, without the shortcuts; the shortcuts
// must match it exactly.
void vif1UnpackGeneral(uint8_t* vu1Data, Vif1Registers& regs, uint32_t command, const uint8_t* payload,
                       const uint8_t* bufferEnd);

void vif0Unpack(uint8_t* vu0Data, const Vif0Registers& regs, uint32_t command, const uint8_t* payload,
                const uint8_t* bufferEnd);
