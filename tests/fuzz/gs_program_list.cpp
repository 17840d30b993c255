// Fuzz target: the bridge's parse of "ly1_programs.bin" (and of the program
// list in its format). Input: the file image. A valid image parses to
// records that all name a configuration, no more than the file holds, and
// building them again gives a file that parses to the same records.
#include "GsCacheFiles.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto records = kelvanegs::parseProgramList(data, size);
    if (!records)
        return 0;
    if (size < 16 || records->size() > (size - 16) / kelvanegs::kProgramRecordBytes)
        std::abort();
    for (const kelvanegs::ProgramRecord& r : *records)
        if (!kelvanegs::programRecordInUse(r))
            std::abort();
    const std::vector<uint8_t> rebuilt = kelvanegs::buildProgramList(*records);
    const auto again = kelvanegs::parseProgramList(rebuilt.data(), rebuilt.size());
    if (!again || *again != *records)
        std::abort();
    return 0;
}
