// Turns a MIPS executable linked at 0 with --emit-relocs into an IRX module:
// the ELF type becomes 0xFF80, and the relocation sections lose their link
// to the symbol table, so every relocation is taken against the module's
// base as an IRX's are.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: irx_fixup <in.elf> <out.irx>\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto u16 = [&](size_t at) { uint16_t v; std::memcpy(&v, &file[at], 2); return v; };
    auto u32 = [&](size_t at) { uint32_t v; std::memcpy(&v, &file[at], 4); return v; };
    if (file.size() < 52 || std::memcmp(file.data(), "\x7F" "ELF", 4) != 0) {
        std::fprintf(stderr, "irx_fixup: %s is no ELF file\n", argv[1]);
        return 1;
    }
    const uint16_t irxType = 0xFF80;
    std::memcpy(&file[16], &irxType, 2);
    const uint32_t shoff = u32(32);
    const uint16_t shentsize = u16(46), shnum = u16(48);
    if (uint64_t(shoff) + uint64_t(shentsize) * shnum > file.size() || shentsize < 40) {
        std::fprintf(stderr, "irx_fixup: bad section table\n");
        return 1;
    }
    for (uint32_t i = 0; i < shnum; ++i) {
        const size_t at = shoff + size_t(i) * shentsize;
        const uint32_t type = u32(at + 4);
        if (type == 9 || type == 4)
            std::memset(&file[at + 24], 0, 4);
    }
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    return out ? 0 : 1;
}
