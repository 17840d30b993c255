// The decoder agrees with the cross binutils' disassembler on every
// instruction word of the guest test programs.
#include "Decoder.h"
#include "Disassembler.h"
#include "ElfImage.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <regex>
#include <string>

namespace {

struct ObjdumpLine {
    uint32_t address;
    uint32_t word;
    std::string mnemonic;
    std::string operands;
};

std::vector<ObjdumpLine> runObjdump(const std::string& elf)
{
    const std::string command = std::string(MIPS_OBJDUMP) + " -d -m mips:5900 -M no-aliases " + elf;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::vector<ObjdumpLine> lines;
    if (!pipe)
        return lines;
    static const std::regex pattern(R"(^\s*([0-9a-f]+):\s+([0-9a-f]{8})\s+(\S+)\s*(\S*))");
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe.get())) {
        std::cmatch match;
        if (!std::regex_search(buffer, match, pattern))
            continue;
        lines.push_back({uint32_t(std::stoul(match[1], nullptr, 16)), uint32_t(std::stoul(match[2], nullptr, 16)),
                         match[3], match[4]});
    }
    return lines;
}

class DecoderMatchesObjdump : public ::testing::TestWithParam<const char*> {};

// binutils knows SQRT.S only as its assembler writes it, ft zero and the
// register in fs, which it names; the R5900 reads ft, which our text names.
// A word with ft set it shows as a bare COP1 word. They agree on f0 alone.
bool objdumpNamesOtherwise(const recomp::Instruction& in)
{
    return in.op == recomp::Opcode::SqrtS && (in.ft() != 0 || in.fs() != 0);
}

TEST_P(DecoderMatchesObjdump, OnEveryInstructionWord)
{
    const std::vector<ObjdumpLine> lines = runObjdump(GetParam());
    ASSERT_GT(lines.size(), 20u) << "objdump gave no disassembly for " << GetParam();
    for (const ObjdumpLine& line : lines) {
        const recomp::Instruction in = recomp::decodeInstruction(line.address, line.word);
        if (objdumpNamesOtherwise(in))
            continue;
        const recomp::DisassembledText text = recomp::disassemble(in);
        EXPECT_EQ(text.mnemonic, line.mnemonic) << std::hex << "0x" << line.address << " word 0x" << line.word;
        EXPECT_EQ(text.operands, line.operands) << std::hex << "0x" << line.address << " word 0x" << line.word
                                                << " (" << line.mnemonic << ")";
    }
}

INSTANTIATE_TEST_SUITE_P(GuestPrograms, DecoderMatchesObjdump,
                         ::testing::Values(RECOMP_INTEGER_ELF, RECOMP_EDGES_ELF, RECOMP_MEMORY_ELF,
                                           RECOMP_SYSTEM_ELF, RECOMP_FLOAT_ELF, RECOMP_VECTOR_ELF));

TEST(Decoder, SquareRootNamesTheRegisterItReads)
{
    struct Case {
        uint32_t word;
        const char* operands;
    };
    // fd 0 in each: ft 12 (the R5900's form), fs 12 (the assembler's), both.
    for (const Case& c : {Case{0x460C0004u, "$f0,$f12"}, Case{0x46006004u, "$f0,$f0"},
                          Case{0x460C6804u, "$f0,$f12"}}) {
        const recomp::Instruction in = recomp::decodeInstruction(0x100000, c.word);
        ASSERT_EQ(in.op, recomp::Opcode::SqrtS) << std::hex << c.word;
        EXPECT_EQ(recomp::disassemble(in).operands, c.operands) << std::hex << c.word;
    }
}

TEST(Decoder, InvalidWordsDecodeAsInvalid)
{
    // COP1 with an unknown format and a reserved primary opcode.
    for (uint32_t word : {0xEC000000u, 0x4E000000u, 0x70000005u}) {
        const recomp::Instruction in = recomp::decodeInstruction(0x100000, word);
        EXPECT_EQ(in.op, recomp::Opcode::Invalid) << std::hex << word;
    }
}

}  // namespace
