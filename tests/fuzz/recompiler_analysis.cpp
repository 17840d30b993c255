// The recompiler's analysis (functions, labels, jump tables) and the emission
// of each function it finds, from an ELF image.
#include "Analysis.h"
#include "Config.h"
#include "ElfImage.h"
#include "Emitter.h"

#include <vector>

namespace {

// Emission is the slow part: a few functions per input keep runs short.
constexpr size_t kFunctionsEmitted = 16;
constexpr uint64_t kLargestCodeFuzzed = 1u << 16;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        const recomp::ElfImage image = recomp::parseElf(std::vector<uint8_t>(data, data + size));
        // A small file can declare megabytes of zero-filled code; decoding those
        // words teaches the fuzzer nothing and slows every run.
        uint64_t codeBytes = 0;
        for (const recomp::ElfSegment& segment : image.segments)
            if (segment.executable())
                codeBytes += segment.memSize;
        if (codeBytes > kLargestCodeFuzzed)
            return 0;
        const recomp::ProgramAnalysis program = recomp::analyzeProgram(image, recomp::RecompilerConfig{}, {});
        size_t emitted = 0;
        for (const recomp::FunctionInfo& function : program.functions) {
            if (emitted++ == kFunctionsEmitted)
                break;
            (void)recomp::emitFunction(program, function);
            (void)recomp::emitLeafFunction(program, function);
            (void)recomp::emitWholeLeafFunction(program, function);
            (void)recomp::emitHeadFunction(program, function);
        }
    } catch (const recomp::ElfError&) {
    } catch (const recomp::AnalysisError&) {
    } catch (const recomp::EmitError&) {
    }
    return 0;
}
