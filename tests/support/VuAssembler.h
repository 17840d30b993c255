// A small table-driven encoder of vector-unit instruction words for tests and
// for building the microprograms of guest test programs: each mnemonic names
// its opcode and operand layout; a program is a list of (lower, upper) pairs.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace lyr::test::vu {

// Component masks in the dest-field order.
inline constexpr uint32_t X = 8, Y = 4, Z = 2, W = 1, XYZ = 14, XYZW = 15;
// Broadcast and fsf/ftf component numbers.
inline constexpr uint32_t kX = 0, kY = 1, kZ = 2, kW = 3;

// Pair bits carried by the upper word.
inline constexpr uint32_t kI = 1u << 31, kE = 1u << 30, kM = 1u << 29, kD = 1u << 28, kT = 1u << 27;

// Operands of one instruction; fields an instruction has no use for are ignored.
// Registers: fd/fs/ft are VF numbers, or VI numbers (id/is/it) for integer forms.
struct Op {
    uint32_t dest = 0;
    uint32_t fd = 0;
    uint32_t fs = 0;
    uint32_t ft = 0;
    uint32_t bc = 0;   // broadcast component
    uint32_t fsf = 0;  // lower: component of fs
    uint32_t ftf = 0;  // lower: component of ft
    int32_t imm = 0;   // imm5/imm11/imm12/imm15/imm24 as the form takes it
};

// Throws std::invalid_argument for an unknown mnemonic.
uint32_t upper(std::string_view mnemonic, const Op& op = {});
uint32_t lower(std::string_view mnemonic, const Op& op = {});

inline constexpr uint32_t kUpperNop = 0x000002FF;
inline constexpr uint32_t kLowerNop = 0x8000033C;

// A microprogram as the words of micro memory, lower word first.
class Program {
public:
    // Returns the byte address of the pair.
    uint32_t pair(uint32_t upperWord, uint32_t lowerWord, uint32_t bits = 0);
    // An upper instruction with the I bit: the lower word is I's float value.
    uint32_t pairWithI(uint32_t upperWord, float value, uint32_t bits = 0);
    uint32_t nextAddress() const { return uint32_t(words_.size() * 4); }
    const std::vector<uint32_t>& words() const { return words_; }
    // Writes the words at byte 0 of a micro memory of `size` bytes.
    void copyTo(uint8_t* micro, uint32_t size) const;

private:
    std::vector<uint32_t> words_;
};

}  // namespace lyr::test::vu
