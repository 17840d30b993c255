#include "Translate.h"

#include "Disassembler.h"

#include <cstdio>

namespace recomp {

const TranslatorTable& translatorTable()
{
    static const TranslatorTable table = [] {
        TranslatorTable t{};
        registerIntegerTranslators(t);
        registerMemoryTranslators(t);
        registerSystemTranslators(t);
        registerFpuTranslators(t);
        registerMmiTranslators(t);
        registerVu0Translators(t);
        return t;
    }();
    return table;
}

void translateInstruction(Translation& out, const Instruction& in)
{
    const Translator translator = translatorTable()[size_t(in.op)];
    if (!translator) {
        char address[16];
        std::snprintf(address, sizeof address, "0x%x", in.address);
        throw EmitError(std::string(address) + ": no translation for '" + describe(in) + "' (word " +
                        text::hex(in.word) + ")");
    }
    translator(out, in);
}

HostCode& HostCode::operator+=(const std::string& text)
{
    if (text.empty())
        return *this;
    // Text next to text is one piece.
    if (!pieces_.empty() && !pieces_.back().sync)
        pieces_.back().text += text;
    else
        pieces_.push_back(Piece{text, std::nullopt});
    return *this;
}

HostCode& HostCode::operator+=(SyncPoint sync)
{
    pieces_.push_back(Piece{std::string(), sync});
    return *this;
}

HostCode& HostCode::operator+=(const HostCode& code)
{
    for (const Piece& piece : code.pieces_)
        piece.sync ? *this += *piece.sync : *this += piece.text;
    return *this;
}

bool HostCode::containsText(const std::string& statement) const
{
    for (const Piece& piece : pieces_)
        if (!piece.sync && piece.text.find(statement) != std::string::npos)
            return true;
    return false;
}

std::string HostCode::plainText() const
{
    std::string text;
    for (const Piece& piece : pieces_) {
        if (piece.sync)
            throw EmitError("generated code holds a sync point where none may be");
        text += piece.text;
    }
    return text;
}

HostCode operator+(HostCode code, const HostCode& more) { return std::move(code += more); }
HostCode operator+(HostCode code, const std::string& text) { return std::move(code += text); }
HostCode operator+(HostCode code, const char* text) { return std::move(code += text); }
HostCode operator+(const std::string& text, const HostCode& code) { return HostCode(text) += code; }
HostCode operator+(const char* text, const HostCode& code) { return HostCode(text) += code; }
HostCode operator+(HostCode code, SyncPoint sync) { return std::move(code += sync); }
HostCode operator+(const std::string& text, SyncPoint sync) { return HostCode(text) += sync; }
HostCode operator+(const char* text, SyncPoint sync) { return HostCode(text) += sync; }

namespace text {

std::string hex(uint64_t value)
{
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "0x%llx", static_cast<unsigned long long>(value));
    return buffer;
}

std::string u32Literal(uint32_t value) { return hex(value) + "u"; }
std::string u64Literal(uint64_t value) { return "UINT64_C(" + hex(value) + ")"; }

// By the register's ABI name, as the comments of the disassembly spell it.
std::string wideLocal(unsigned reg) { return gprName(reg); }
std::string narrowLocal(unsigned reg) { return std::string(gprName(reg)) + "_32"; }

namespace {

std::string contextLow(unsigned reg, const char* field)
{
    return "ctx->gpr[" + std::to_string(reg) + "]." + field + "[0]";
}

}  // namespace

std::string gprUpper(unsigned reg) { return reg ? "gen::upperHalf(ctx, " + std::to_string(reg) + ")" : "UINT64_C(0)"; }
std::string storePc(uint32_t address) { return "ctx->pc = " + u32Literal(address) + ";\n"; }

}  // namespace text

using text::contextLow;

HostCode Translation::leaveAfterException(uint32_t pc)
{
    form_.syncEmitted = true;
    return "if (ctx->pc != " + text::u32Literal(pc) + ") [[unlikely]] {\n" + SyncPoint{Sync::ExceptionSpill} +
           text::kLeaveAfterRuntime + "}\n" + SyncPoint{Sync::BudgetReload};
}

std::string Translation::gpr128(unsigned reg)
{
    if (reg == 0)
        return "_mm_setzero_si128()";
    form_.wholeRegisters = true;
    return "ctx->gpr[" + std::to_string(reg) + "].v";
}

std::string Translation::fpr(unsigned reg)
{
    const std::string n = std::to_string(reg);
    if (!form_.locals)
        return "ctx->fpr[" + n + "]";
    form_.fprUsed |= 1u << reg;
    return "f" + n;
}

std::string Translation::spellField(size_t field)
{
    if (!form_.locals)
        return std::string("ctx->") + text::kLocalFields[field].field;
    form_.fieldsUsed |= 1u << field;
    return text::kLocalFields[field].local;
}

// A field assigned before any other use in the translation is written, not
// read: the HI/LO translations write both fields on every path.
std::string Translation::readField(size_t field)
{
    if (form_.locals && !(form_.fieldsWritten & (1u << field)))
        form_.fieldsRead |= 1u << field;
    return spellField(field);
}

std::string Translation::writeField(size_t field)
{
    if (form_.locals)
        form_.fieldsWritten |= 1u << field;
    return spellField(field);
}

std::string Translation::updateField(size_t field)
{
    readField(field);
    return writeField(field);
}

// A read of a register in the current form; r0 reads as a literal.
std::string Translation::readGpr(unsigned reg, const char* field, const char* localCast, const char* zero)
{
    using namespace text;
    if (reg == 0)
        return zero;
    RegisterForm& form = form_;
    if (!form.locals)
        return contextLow(reg, field);
    form.read |= 1u << reg;
    if ((form.narrowRead >> reg) & 1u) {
        // An int32_t local: widened where 64 bits are read.
        const std::string local = narrowLocal(reg);
        if (field[0] == 's' && field[1] == '3')
            return local;
        if (field[0] == 'u' && field[1] == '3')
            return "uint32_t(" + local + ")";
        return field[0] == 's' ? "int64_t(" + local + ")" : "uint64_t(int64_t(" + local + "))";
    }
    const std::string local = wideLocal(reg);
    return *localCast ? std::string(localCast) + "(" + local + ")" : local;
}

std::string Translation::gprU64(unsigned reg) { return readGpr(reg, "u64", "", "UINT64_C(0)"); }
std::string Translation::gprS64(unsigned reg) { return readGpr(reg, "s64", "int64_t", "INT64_C(0)"); }
std::string Translation::gprU32(unsigned reg) { return readGpr(reg, "u32", "uint32_t", "0u"); }
std::string Translation::gprS32(unsigned reg) { return readGpr(reg, "s32", "int32_t", "0"); }

std::string Translation::setU64(unsigned reg, const std::string& value)
{
    using namespace text;
    if (reg == 0)
        return std::string();
    RegisterForm& form = form_;
    if (!form.locals)
        return contextLow(reg, "u64") + " = " + value + ";\n";
    form.written |= 1u << reg;
    if ((form.narrowWrite >> reg) & 1u) {
        return narrowLocal(reg) + " = int32_t(" + value + ");\n";
    }
    return wideLocal(reg) + " = " + value + ";\n";
}

std::string Translation::setSx32(unsigned reg, const std::string& value)
{
    return setU64(reg, "gen::sx32(" + value + ")");
}

std::string Translation::effectiveAddress(const Instruction& in)
{
    const std::string base = gprU32(in.rs());
    if (in.simm() == 0)
        return base;
    return "uint32_t(" + base + " + " + text::u32Literal(uint32_t(in.simm())) + ")";
}

}  // namespace recomp
