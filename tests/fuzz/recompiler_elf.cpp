// The recompiler's ELF reader and its instruction decoder, over every word of
// the executable segments it accepts.
#include "Decoder.h"
#include "ElfImage.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    recomp::ElfImage image;
    try {
        image = recomp::parseElf(std::vector<uint8_t>(data, data + size));
    } catch (const recomp::ElfError&) {
        return 0;
    }
    (void)recomp::executableIdentity(image);
    for (const recomp::ElfSegment& segment : image.segments) {
        if (!segment.executable())
            continue;
        for (size_t at = 0; at + 4 <= segment.bytes.size(); at += 4) {
            const uint32_t address = segment.vaddr + uint32_t(at);
            if (const auto word = image.readWord(address))
                (void)recomp::decodeInstruction(address, *word);
        }
    }
    return 0;
}
