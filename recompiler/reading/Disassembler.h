// Text of a decoded instruction in the layout of the binutils disassembler
// (register ABI names, no aliases), for messages and for checking the decoder.
#pragma once

#include "Instruction.h"

#include <string>

namespace recomp {

struct DisassembledText {
    std::string mnemonic;
    std::string operands;
};

DisassembledText disassemble(const Instruction& instruction);
// "mnemonic operands" on one line.
std::string describe(const Instruction& instruction);
const char* gprName(unsigned reg);
// A number as the disassembly and the messages write it: "0x" and lower-case
// hex digits.
std::string hexText(uint32_t value);

}  // namespace recomp
