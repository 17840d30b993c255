// The recompiler's configuration text (function, stub and hooked rows), then
// the analysis and emission of a small fixed program under it.
#include "Analysis.h"
#include "Config.h"
#include "ElfImage.h"
#include "Emitter.h"

#include <string>
#include <vector>

namespace {

// f calls g and tail-jumps to it; g and h only return.
recomp::ElfImage smallProgram()
{
    const uint32_t words[] = {0x0C040004, 0, 0x08040004, 0, 0x03E00008, 0x24020001, 0x03E00008, 0};
    recomp::ElfImage image;
    image.entry = 0x100000;
    recomp::ElfSegment text;
    text.vaddr = 0x100000;
    text.flags = 5;
    text.memSize = sizeof(words);
    for (uint32_t word : words)
        for (int i = 0; i < 4; ++i)
            text.bytes.push_back(uint8_t(word >> (8 * i)));
    image.segments.push_back(text);
    image.symbols.push_back({"f", 0x100000, 16, true});
    image.symbols.push_back({"g", 0x100010, 8, true});
    return image;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const recomp::ElfImage image = smallProgram();
    static const std::vector<recomp::StubNamespace> known{{"ps2_stubs", {"memcpy", "printf"}}};
    try {
        recomp::RecompilerConfig config;
        recomp::parseConfigText(std::string(reinterpret_cast<const char*>(data), size), "fuzz", config);
        const recomp::ProgramAnalysis program = recomp::analyzeProgram(image, config, known);
        for (const recomp::FunctionInfo& function : program.functions)
            (void)recomp::emitFunction(program, function);
    } catch (const recomp::ConfigError&) {
    } catch (const recomp::AnalysisError&) {
    } catch (const recomp::EmitError&) {
    }
    return 0;
}
