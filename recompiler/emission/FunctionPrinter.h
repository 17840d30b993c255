// The printer of generated functions: the C++ spelling of a body's locals,
// write-backs and reloads, and the indentation of the finished text. It
// decides nothing; the function emitter hands it what to print.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace recomp::printer {

// Each line indented by the depth of the blocks around it; braces in
// comments (symbol names) do not count.
std::string indentBlocks(const std::string& code);

// The register locals a printed body names, noted as it is printed: a bit
// per register for its 64-bit local and for its int32_t one.
struct NamedLocals {
    uint32_t wide = 0;
    uint32_t narrow = 0;
    // registers named in the forms given (a bit set: the int32_t local).
    void note(uint32_t registers, uint32_t narrowForms)
    {
        wide |= registers & ~narrowForms & ~1u;
        narrow |= registers & narrowForms & ~1u;
    }
};

// The declarations of the register locals a body names. loaded: the
// registers the locals start from, read from the context or (fromArguments,
// $a0 and $a1 only) from the parameters a0 and a1; narrow: those held in
// their int32_t local.
std::string registerLocals(const NamedLocals& named, uint32_t loaded, uint32_t narrow, bool fromArguments = false);

// A register's low 64 bits (or, narrow, its low word) in the context.
std::string contextRead(unsigned reg, bool narrow);
// A 32-bit local as a 64-bit value. A cold write-back widens behind a
// barrier, so the host compiler does not hoist the widening into the hot
// loop the 32-bit value lives in.
std::string widened(const std::string& local, bool cold);
// A register's 64-bit value from its local in the form given.
std::string localValue(unsigned reg, uint32_t narrow, bool cold = false);
// The write-back of registers to the context, and their reload from it.
std::string spillLines(uint32_t registers, uint32_t narrow, bool cold = false);
std::string reloadLines(uint32_t registers, uint32_t narrow);
// A register's new value handed back by an inline body, and the registers
// such a body hands back in its `out.gpr`, into their locals.
std::string takeBackLine(unsigned reg, bool narrow, const std::string& value);
std::string takeBackLines(uint32_t registers, uint32_t narrow);

// The code with every line longer than the limit broken where C++ lets it
// be: after a comma or before || and && outside string literals, the rest
// indented four more; a comment at the end of a line moves above it, a
// comment line goes on in a comment line. A line with no such place stays.
std::string wrapLongLines(const std::string& code, size_t limit = 120);

// A symbol name of the guest file as comment text: a line break would end the
// comment and a trailing backslash would splice the next line into it.
std::string commentText(const std::string& name);
std::string upperHex(uint32_t value);

}  // namespace recomp::printer
