// Builds small ELF files for the loaders' tests: a valid header, program
// headers and (for IRX modules) sections, which a test then breaks field by
// field.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

namespace lyr_test {

// Turns lists of segments and sections into the bytes of a 32-bit ELF file, which writeFile puts
// on disk for a loader to read. A test fills an ElfFileBuilder, calls build(), and breaks the file
// either beforehand through the override fields or afterwards with put16 and put32 on the returned
// bytes. build() is const and keeps nothing, so one builder can be changed and built again.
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

// A section; its data follows the segments' in the file. Indices in link and
// info count the sections in the order given.
struct ElfSectionSpec {
    uint32_t type = 1;
    uint32_t flags = 0;
    uint32_t addr = 0;
    std::vector<uint8_t> bytes;
    uint32_t link = 0;
    uint32_t info = 0;
    uint32_t addralign = 4;
    uint32_t entsize = 0;
    uint32_t sizeOverride = ~0u;  // e.g. a NOBITS section with no file bytes
};

class ElfFileBuilder {
public:
    uint32_t entry = 0x100000;
    uint16_t type = 2;
    uint16_t machine = 8;
    std::vector<ElfSegmentSpec> segments;
    std::vector<ElfSectionSpec> sections;

    // The order is ELF header, program headers, segment bytes, section bytes, padding, section
    // headers. With one segment of 64 bytes the table starts at 52, the payload at 52 + 32 = 84,
    // and the file ends at 148. Fields not written here stay zero.
    std::vector<uint8_t> build() const
    {
        const uint32_t phoff = 52;
        const uint32_t payloadStart = phoff + 32 * uint32_t(segments.size());
        std::vector<uint8_t> file(payloadStart);
        const uint8_t ident[8] = {0x7F, 'E', 'L', 'F', 1, 1, 1, 0};
        std::memcpy(file.data(), ident, sizeof(ident));
        put16(file, 16, type);
        put16(file, 18, machine);
        put32(file, 20, 1);
        put32(file, 24, entry);
        put32(file, 28, phoff);
        put16(file, 40, 52);
        put16(file, 42, 32);
        put16(file, 44, uint16_t(segments.size()));
        for (size_t i = 0; i < segments.size(); ++i) {
            const ElfSegmentSpec& s = segments[i];
            const size_t at = phoff + 32 * i;
            // Taken before the insert, so it is where this segment's bytes begin. The header is
            // then written by index, because the insert may move the vector's storage.
            const uint32_t offset = uint32_t(file.size());
            file.insert(file.end(), s.bytes.begin(), s.bytes.end());
            put32(file, at + 0, s.type);
            put32(file, at + 4, s.offsetOverride != ~0u ? s.offsetOverride : offset);
            put32(file, at + 8, s.vaddr);
            put32(file, at + 12, s.vaddr);
            put32(file, at + 16, s.fileszOverride != ~0u ? s.fileszOverride : uint32_t(s.bytes.size()));
            // Zero means "as large as the file bytes", so a segment with bytes cannot ask for a
            // memory size of 0 here.
            put32(file, at + 20, s.memsz ? s.memsz : uint32_t(s.bytes.size()));
            put32(file, at + 24, s.flags);
            put32(file, at + 28, 16);
        }
        if (!sections.empty()) {
            std::vector<uint32_t> offsets;
            for (const ElfSectionSpec& s : sections) {
                offsets.push_back(uint32_t(file.size()));
                file.insert(file.end(), s.bytes.begin(), s.bytes.end());
            }
            // The section headers start on a multiple of 4; after section data ending at byte 150,
            // two zero bytes put them at 152.
            while (file.size() % 4)
                file.push_back(0);
            const uint32_t shoff = uint32_t(file.size());
            put32(file, 32, shoff);
            put16(file, 46, 40);
            put16(file, 48, uint16_t(sections.size()));
            file.resize(shoff + 40 * sections.size());
            for (size_t i = 0; i < sections.size(); ++i) {
                const ElfSectionSpec& s = sections[i];
                const size_t at = shoff + 40 * i;
                put32(file, at + 4, s.type);
                put32(file, at + 8, s.flags);
                put32(file, at + 12, s.addr);
                put32(file, at + 16, offsets[i]);
                put32(file, at + 20, s.sizeOverride != ~0u ? s.sizeOverride : uint32_t(s.bytes.size()));
                put32(file, at + 24, s.link);
                put32(file, at + 28, s.info);
                put32(file, at + 32, s.addralign);
                put32(file, at + 36, s.entsize);
            }
        }
        return file;
    }

    // Little-endian words as section or segment bytes.
    static std::vector<uint8_t> words(std::initializer_list<uint32_t> values)
    {
        std::vector<uint8_t> bytes;
        for (uint32_t v : values)
            for (int i = 0; i < 4; ++i)
                bytes.push_back(uint8_t(v >> (8 * i)));
        return bytes;
    }

    // Both writers overwrite bytes that must already exist and never grow the file. They copy the
    // host's byte order, which is the file's order on a little-endian host.
    static void put16(std::vector<uint8_t>& file, size_t at, uint16_t value) { std::memcpy(&file[at], &value, 2); }
    static void put32(std::vector<uint8_t>& file, size_t at, uint32_t value) { std::memcpy(&file[at], &value, 4); }
};

// Replaces what the file held; an empty vector leaves an empty file. The stream closes on return,
// so a loader can open the path right after.
inline void writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace lyr_test
