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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        const recomp::ElfImage image = recomp::parseElf(std::vector<uint8_t>(data, data + size));
        const recomp::ProgramAnalysis program = recomp::analyzeProgram(image, recomp::RecompilerConfig{}, {});
        size_t emitted = 0;
        for (const recomp::FunctionInfo& function : program.functions) {
            if (emitted++ == kFunctionsEmitted)
                break;
            (void)recomp::emitFunction(program, function);
        }
    } catch (const recomp::ElfError&) {
    } catch (const recomp::AnalysisError&) {
    } catch (const recomp::EmitError&) {
    }
    return 0;
}
