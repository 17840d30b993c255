// Builds small boot ELF files for the loader's tests: a valid header and
// program headers that a test then breaks field by field.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace lyr_test {

struct ElfSegmentSpec {
    uint32_t type = 1;
    uint32_t vaddr = 0x100000;
    uint32_t memsz = 0;
    uint32_t flags = 5;
    std::vector<uint8_t> bytes;
    // Overrides of the computed fields; ~0u keeps the computed value.
    uint32_t offsetOverride = ~0u;
    uint32_t fileszOverride = ~0u;
};

class ElfFileBuilder {
public:
    uint32_t entry = 0x100000;
    std::vector<ElfSegmentSpec> segments;

    std::vector<uint8_t> build() const
    {
        const uint32_t phoff = 52;
        const uint32_t payloadStart = phoff + 32 * uint32_t(segments.size());
        std::vector<uint8_t> file(payloadStart);
        const uint8_t ident[8] = {0x7F, 'E', 'L', 'F', 1, 1, 1, 0};
        std::memcpy(file.data(), ident, sizeof(ident));
        put16(file, 16, 2);
        put16(file, 18, 8);
        put32(file, 20, 1);
        put32(file, 24, entry);
        put32(file, 28, phoff);
        put16(file, 40, 52);
        put16(file, 42, 32);
        put16(file, 44, uint16_t(segments.size()));
        for (size_t i = 0; i < segments.size(); ++i) {
            const ElfSegmentSpec& s = segments[i];
            const size_t at = phoff + 32 * i;
            const uint32_t offset = uint32_t(file.size());
            file.insert(file.end(), s.bytes.begin(), s.bytes.end());
            put32(file, at + 0, s.type);
            put32(file, at + 4, s.offsetOverride != ~0u ? s.offsetOverride : offset);
            put32(file, at + 8, s.vaddr);
            put32(file, at + 12, s.vaddr);
            put32(file, at + 16, s.fileszOverride != ~0u ? s.fileszOverride : uint32_t(s.bytes.size()));
            put32(file, at + 20, s.memsz ? s.memsz : uint32_t(s.bytes.size()));
            put32(file, at + 24, s.flags);
            put32(file, at + 28, 16);
        }
        return file;
    }

    static void put16(std::vector<uint8_t>& file, size_t at, uint16_t value) { std::memcpy(&file[at], &value, 2); }
    static void put32(std::vector<uint8_t>& file, size_t at, uint32_t value) { std::memcpy(&file[at], &value, 4); }
};

inline void writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace lyr_test
