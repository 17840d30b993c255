/*
 * Turns a mnemonic and its operands into a 32-bit instruction word: upper and lower each search
 * their own table, and the form found there decides which operands go in and where the code sits.
 * Program collects the words in pairs, lower first, ready for copyTo to write out as they stand.
 * Operands are masked to the width of their field, so a number that is too large loses its high
 * bits without an error. An unknown mnemonic or a program too large for its memory throws.
 */
#include "VuAssembler.h"

#include <bit>
#include <cstring>
#include <stdexcept>
#include <string>

namespace lyr::test::vu {

namespace {

// The Fd forms keep the code in bits 0-5 with fd above it; the Acc, FtFs and Clip forms have no fd
// and spread the code over that space. The form is needed to tell equal codes apart: ADD and ADDA
// are both 0x28.
enum class UpperForm { FdFsFt, FdFsBc, FdFs, AccFsFt, AccFsBc, AccFs, FtFs, Clip, Nop };
// Fields and the Imm forms put the code in bits 25-31. The others, NOP aside, put 0x40 there and
// the code in the low bits, so IADD and MOVE can share 0x30.
enum class LowerForm { Fields, Imm15, Imm12, Imm24, Group, Iaddi, Extended, ExtendedComponents, Nop };

struct UpperEntry {
    std::string_view name;
    UpperForm form;
    uint32_t code;
};

struct LowerEntry {
    std::string_view name;
    LowerForm form;
    uint32_t code;
};

// A name ending in bc stands for four instructions and holds the code of the first; the component
// comes from op.bc, not from the name.
constexpr UpperEntry kUpper[] = {
    {"ADDbc", UpperForm::FdFsBc, 0x00},    {"SUBbc", UpperForm::FdFsBc, 0x04},
    {"MADDbc", UpperForm::FdFsBc, 0x08},   {"MSUBbc", UpperForm::FdFsBc, 0x0C},
    {"MAXbc", UpperForm::FdFsBc, 0x10},    {"MINIbc", UpperForm::FdFsBc, 0x14},
    {"MULbc", UpperForm::FdFsBc, 0x18},    {"MULq", UpperForm::FdFs, 0x1C},
    {"MAXi", UpperForm::FdFs, 0x1D},       {"MULi", UpperForm::FdFs, 0x1E},
    {"MINIi", UpperForm::FdFs, 0x1F},      {"ADDq", UpperForm::FdFs, 0x20},
    {"MADDq", UpperForm::FdFs, 0x21},      {"ADDi", UpperForm::FdFs, 0x22},
    {"MADDi", UpperForm::FdFs, 0x23},      {"SUBq", UpperForm::FdFs, 0x24},
    {"MSUBq", UpperForm::FdFs, 0x25},      {"SUBi", UpperForm::FdFs, 0x26},
    {"MSUBi", UpperForm::FdFs, 0x27},      {"ADD", UpperForm::FdFsFt, 0x28},
    {"MADD", UpperForm::FdFsFt, 0x29},     {"MUL", UpperForm::FdFsFt, 0x2A},
    {"MAX", UpperForm::FdFsFt, 0x2B},      {"SUB", UpperForm::FdFsFt, 0x2C},
    {"MSUB", UpperForm::FdFsFt, 0x2D},     {"OPMSUB", UpperForm::FdFsFt, 0x2E},
    {"MINI", UpperForm::FdFsFt, 0x2F},     {"ADDAbc", UpperForm::AccFsBc, 0x00},
    {"SUBAbc", UpperForm::AccFsBc, 0x04},  {"MADDAbc", UpperForm::AccFsBc, 0x08},
    {"MSUBAbc", UpperForm::AccFsBc, 0x0C}, {"ITOF0", UpperForm::FtFs, 0x10},
    {"ITOF4", UpperForm::FtFs, 0x11},      {"ITOF12", UpperForm::FtFs, 0x12},
    {"ITOF15", UpperForm::FtFs, 0x13},     {"FTOI0", UpperForm::FtFs, 0x14},
    {"FTOI4", UpperForm::FtFs, 0x15},      {"FTOI12", UpperForm::FtFs, 0x16},
    {"FTOI15", UpperForm::FtFs, 0x17},     {"MULAbc", UpperForm::AccFsBc, 0x18},
    {"MULAq", UpperForm::AccFs, 0x1C},     {"ABS", UpperForm::FtFs, 0x1D},
    {"MULAi", UpperForm::AccFs, 0x1E},     {"CLIP", UpperForm::Clip, 0x1F},
    {"ADDAq", UpperForm::AccFs, 0x20},     {"MADDAq", UpperForm::AccFs, 0x21},
    {"ADDAi", UpperForm::AccFs, 0x22},     {"MADDAi", UpperForm::AccFs, 0x23},
    {"SUBAq", UpperForm::AccFs, 0x24},     {"MSUBAq", UpperForm::AccFs, 0x25},
    {"SUBAi", UpperForm::AccFs, 0x26},     {"MSUBAi", UpperForm::AccFs, 0x27},
    {"ADDA", UpperForm::AccFsFt, 0x28},    {"MADDA", UpperForm::AccFsFt, 0x29},
    {"MULA", UpperForm::AccFsFt, 0x2A},    {"SUBA", UpperForm::AccFsFt, 0x2C},
    {"MSUBA", UpperForm::AccFsFt, 0x2D},   {"OPMULA", UpperForm::AccFsFt, 0x2E},
    {"NOP", UpperForm::Nop, 0x2F},
};

constexpr LowerEntry kLower[] = {
    {"LQ", LowerForm::Fields, 0x00},        {"SQ", LowerForm::Fields, 0x01},
    {"ILW", LowerForm::Fields, 0x04},       {"ISW", LowerForm::Fields, 0x05},
    {"IADDIU", LowerForm::Imm15, 0x08},     {"ISUBIU", LowerForm::Imm15, 0x09},
    {"FCEQ", LowerForm::Imm24, 0x10},       {"FCSET", LowerForm::Imm24, 0x11},
    {"FCAND", LowerForm::Imm24, 0x12},      {"FCOR", LowerForm::Imm24, 0x13},
    {"FSEQ", LowerForm::Imm12, 0x14},       {"FSSET", LowerForm::Imm12, 0x15},
    {"FSAND", LowerForm::Imm12, 0x16},      {"FSOR", LowerForm::Imm12, 0x17},
    {"FMEQ", LowerForm::Fields, 0x18},      {"FMAND", LowerForm::Fields, 0x1A},
    {"FMOR", LowerForm::Fields, 0x1B},      {"FCGET", LowerForm::Fields, 0x1C},
    {"B", LowerForm::Fields, 0x20},         {"BAL", LowerForm::Fields, 0x21},
    {"JR", LowerForm::Fields, 0x24},        {"JALR", LowerForm::Fields, 0x25},
    {"IBEQ", LowerForm::Fields, 0x28},      {"IBNE", LowerForm::Fields, 0x29},
    {"IBLTZ", LowerForm::Fields, 0x2C},     {"IBGTZ", LowerForm::Fields, 0x2D},
    {"IBLEZ", LowerForm::Fields, 0x2E},     {"IBGEZ", LowerForm::Fields, 0x2F},
    {"IADD", LowerForm::Group, 0x30},       {"ISUB", LowerForm::Group, 0x31},
    {"IADDI", LowerForm::Iaddi, 0x32},      {"IAND", LowerForm::Group, 0x34},
    {"IOR", LowerForm::Group, 0x35},        {"MOVE", LowerForm::Extended, 0x30},
    {"MR32", LowerForm::Extended, 0x31},    {"LQI", LowerForm::Extended, 0x34},
    {"SQI", LowerForm::Extended, 0x35},     {"LQD", LowerForm::Extended, 0x36},
    {"SQD", LowerForm::Extended, 0x37},     {"DIV", LowerForm::ExtendedComponents, 0x38},
    {"SQRT", LowerForm::ExtendedComponents, 0x39}, {"RSQRT", LowerForm::ExtendedComponents, 0x3A},
    {"WAITQ", LowerForm::Extended, 0x3B},   {"MTIR", LowerForm::ExtendedComponents, 0x3C},
    {"MFIR", LowerForm::Extended, 0x3D},    {"ILWR", LowerForm::Extended, 0x3E},
    {"ISWR", LowerForm::Extended, 0x3F},    {"RNEXT", LowerForm::Extended, 0x40},
    {"RGET", LowerForm::Extended, 0x41},    {"RINIT", LowerForm::ExtendedComponents, 0x42},
    {"RXOR", LowerForm::ExtendedComponents, 0x43}, {"MFP", LowerForm::Extended, 0x64},
    {"XTOP", LowerForm::Extended, 0x68},    {"XITOP", LowerForm::Extended, 0x69},
    {"XGKICK", LowerForm::Extended, 0x6C},  {"ESADD", LowerForm::Extended, 0x70},
    {"ERSADD", LowerForm::Extended, 0x71},  {"ELENG", LowerForm::Extended, 0x72},
    {"ERLENG", LowerForm::Extended, 0x73},  {"EATANxy", LowerForm::Extended, 0x74},
    {"EATANxz", LowerForm::Extended, 0x75}, {"ESUM", LowerForm::Extended, 0x76},
    {"ESQRT", LowerForm::ExtendedComponents, 0x78}, {"ERSQRT", LowerForm::ExtendedComponents, 0x79},
    {"ERCPR", LowerForm::ExtendedComponents, 0x7A}, {"WAITP", LowerForm::Extended, 0x7B},
    {"ESIN", LowerForm::ExtendedComponents, 0x7C},  {"EATAN", LowerForm::ExtendedComponents, 0x7D},
    {"EEXP", LowerForm::ExtendedComponents, 0x7E},  {"NOP", LowerForm::Nop, 0},
};

// Matches the whole name with its case, so "ADDbc" is found but "ADDx" and "add" throw.
template <typename Entry, size_t N>
const Entry& find(const Entry (&table)[N], std::string_view mnemonic)
{
    for (const Entry& e : table)
        if (e.name == mnemonic)
            return e;
    throw std::invalid_argument("unknown VU mnemonic: " + std::string(mnemonic));
}

// Places dest at bits 21-24, ft at 16-20 and fs at 11-15: dest 15, ft 2 and fs 1 give 0x01E20800.
uint32_t fields(const Op& op)
{
    return (op.dest & 0xF) << 21 | (op.ft & 0x1F) << 16 | (op.fs & 0x1F) << 11;
}

// Splits a 7-bit code: its low two bits stay at 0-1, the upper five go to bits 6-10, and bits 2-5
// are all ones. ABS, 0x1D, becomes 0x1C0 | 0x3C | 1 = 0x1FD.
uint32_t extended(uint32_t code) { return (code >> 2) << 6 | 0x3C | (code & 3); }

}  // namespace

uint32_t upper(std::string_view mnemonic, const Op& op)
{
    const UpperEntry& e = find(kUpper, mnemonic);
    switch (e.form) {
    // ADD with dest 15, fd 3, fs 1 and ft 2 gives 0x01E20800 | 0xC0 | 0x28 = 0x01E208E8.
    case UpperForm::FdFsFt: return fields(op) | (op.fd & 0x1F) << 6 | e.code;
    // The bc codes in the table are multiples of four, so adding the component cannot carry into
    // the next instruction: MULbc with kW is 0x18 + 3 = 0x1B.
    case UpperForm::FdFsBc: return fields(op) | (op.fd & 0x1F) << 6 | (e.code + (op.bc & 3));
    // The second operand is Q or I, not a register, so the ft bits are cleared even if the caller
    // set ft.
    case UpperForm::FdFs: return (fields(op) & ~(0x1Fu << 16)) | (op.fd & 0x1F) << 6 | e.code;
    case UpperForm::AccFsFt:
    case UpperForm::FtFs:
    case UpperForm::Clip: return fields(op) | extended(e.code);
    case UpperForm::AccFsBc: return fields(op) | extended(e.code + (op.bc & 3));
    case UpperForm::AccFs: return (fields(op) & ~(0x1Fu << 16)) | extended(e.code);
    case UpperForm::Nop: return kUpperNop;
    }
    return kUpperNop;
}

uint32_t lower(std::string_view mnemonic, const Op& op)
{
    const LowerEntry& e = find(kLower, mnemonic);
    // A negative immediate becomes its two's complement, and the masks below then keep its low
    // bits: -1 fills an 11-bit field with 0x7FF.
    const uint32_t imm = uint32_t(op.imm);
    switch (e.form) {
    // The immediate goes in as given, with no scaling: B with -2 is 0x40000000 | 0x7FE.
    case LowerForm::Fields: return e.code << 25 | fields(op) | (imm & 0x7FF);
    case LowerForm::Imm15:
        // The top four bits of the immediate take the place of dest, so op.dest is not used:
        // 0x1234 splits into 2 at bit 21 and 0x234 at the bottom.
        return e.code << 25 | ((imm >> 11) & 0xF) << 21 | (op.ft & 0x1F) << 16 | (op.fs & 0x1F) << 11 | (imm & 0x7FF);
    case LowerForm::Imm12:
        // Only bit 11 moves up, to bit 21, and op.dest is again left out: 0x800 sets bit 21 and
        // leaves the low 11 bits zero.
        return e.code << 25 | ((imm >> 11) & 1) << 21 | (op.ft & 0x1F) << 16 | (op.fs & 0x1F) << 11 | (imm & 0x7FF);
    case LowerForm::Imm24: return e.code << 25 | (imm & 0xFFFFFF);
    case LowerForm::Group: return 0x40u << 25 | fields(op) | (op.fd & 0x1F) << 6 | e.code;
    // The immediate sits where fd would, as five signed bits, so it ranges from -16 to 15; 20
    // would be read back as -12.
    case LowerForm::Iaddi: return 0x40u << 25 | fields(op) | (imm & 0x1F) << 6 | e.code;
    case LowerForm::Extended: return 0x40u << 25 | fields(op) | extended(e.code);
    case LowerForm::ExtendedComponents:
        // The two component numbers share the four dest bits, ftf above fsf, so op.dest plays no
        // part here.
        return 0x40u << 25 | (op.ftf & 3) << 23 | (op.fsf & 3) << 21 | (op.ft & 0x1F) << 16 | (op.fs & 0x1F) << 11 |
               extended(e.code);
    // The same word as a MOVE with no dest components and both registers 0.
    case LowerForm::Nop: return kLowerNop;
    }
    return kLowerNop;
}

uint32_t Program::pair(uint32_t upperWord, uint32_t lowerWord, uint32_t bits)
{
    // Taken before the words go in, so it is the address of this pair; a pair is 8 bytes, which
    // gives 0, 8, 16 and so on.
    const uint32_t at = nextAddress();
    words_.push_back(lowerWord);
    // The pair bits lie at 27-31, above the highest operand field, which ends at bit 24, so they
    // can be merged into any encoded upper word.
    words_.push_back(upperWord | bits);
    return at;
}

uint32_t Program::pairWithI(uint32_t upperWord, float value, uint32_t bits)
{
    // The float's bit pattern is stored, not a converted integer: 1.0 becomes 0x3F800000.
    return pair(upperWord, std::bit_cast<uint32_t>(value), bits | kI);
}

void Program::copyTo(uint8_t* micro, uint32_t size) const
{
    // Checked before the copy, so a program that is too large leaves the memory untouched; one of
    // exactly `size` bytes fits. Bytes after the program keep what they held.
    const size_t bytes = words_.size() * 4;
    if (bytes > size)
        throw std::length_error("microprogram larger than micro memory");
    std::memcpy(micro, words_.data(), bytes);
}

}  // namespace lyr::test::vu
