// Emission of the generated module: one host function per guest function in
// the sparse or dense form, the stub thunks, the function table and the
// module descriptor, spread over a fixed number of translation units.
#pragma once

#include "Analysis.h"
#include "Translate.h"

#include <string>
#include <vector>

namespace recomp {

struct EmitOptions {
    std::string moduleName;                 // C++ identifier; names files and the namespace
    std::string outputDirectory;
    unsigned shards = 8;                    // translation units of function bodies
    std::vector<std::string> stubHeaders;   // included by the units that hold thunks
    std::string builtFromFile;              // the executable's file name; empty: no identity
    uint32_t builtFromIdentity = 0;         // executableIdentity of that executable
};

// The host function name of a guest function entry or a stub thunk.
std::string hostFunctionName(const ProgramAnalysis& program, uint32_t entry);

// The host function generated code calls directly for a guest function: it
// takes the countdown and the pc to enter at, and returns what is left of the
// countdown. The table holds the function of hostFunctionName, which wraps it.
std::string directEntryName(const ProgramAnalysis& program, uint32_t entry);

// The C++ definitions of one guest function (not a thunk): its direct entry,
// then its table function.
std::string emitFunction(const ProgramAnalysis& program, const FunctionInfo& function);

// An argument leaf's entry with $a0 and $a1 in host registers, which calls
// through a register try first; empty when the function has none.
std::string emitLeafFunction(const ProgramAnalysis& program, const FunctionInfo& function);
std::string leafEntryName(uint32_t entry);

// An inline leaf's body for its direct callers, handing back every register
// it changes; empty when the function is none.
std::string emitWholeLeafFunction(const ProgramAnalysis& program, const FunctionInfo& function);
// Whether it has that body: decided on its records, nothing printed.
bool hasWholeLeafFunction(const ProgramAnalysis& program, const FunctionInfo& function);
std::string wholeLeafEntryName(uint32_t entry);

// A function's early way out (arithmetic, a branch, a return) for its direct
// callers to inline, handing the rest to its direct entry; empty when the
// function starts otherwise.
std::string emitHeadFunction(const ProgramAnalysis& program, const FunctionInfo& function);
// Whether it has that head: decided on its instructions, nothing printed.
bool hasHeadFunction(const ProgramAnalysis& program, const FunctionInfo& function);
std::string headEntryName(uint32_t entry);
// The same way out on its callers' locals: given $a0 and $a1, true and the
// registers it writes where it returns, false where the function goes on;
// empty where it reads other registers or reaches more than them.
std::string emitHeadLeafFunction(const ProgramAnalysis& program, const FunctionInfo& function);
// ... and whether it has this one, decided the same way.
bool hasHeadLeafFunction(const ProgramAnalysis& program, const FunctionInfo& function);
std::string headLeafEntryName(uint32_t entry);

// A small function that calls itself directly runs one level of those calls
// inline: its body again as an inline copy, which its own direct self-calls
// enter and whose self-calls go the usual way. The host compiler then sees a
// caller's write-backs beside the callee's loads. Decided on the instructions.
bool inlinesSelfCalls(const ProgramAnalysis& program, const FunctionInfo& function);
std::string selfCopyName(uint32_t entry);

// Writes every file of the module; files whose contents did not change are
// left untouched so that the build does not recompile them.
void writeModule(const ProgramAnalysis& program, const EmitOptions& options);

}  // namespace recomp
