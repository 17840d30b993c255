/*
 * Turns one decoded instruction at a time into C++ statements, held as a list of pieces rather
 * than a finished string. translateInstruction picks a function from a table indexed by opcode,
 * and that function appends to a Translation through its register helpers. Each helper returns the
 * spelling of a read or write and records the use in the shared RegisterForm, so calling one has
 * an effect even if its result is dropped. With locals on, general register accesses stay typed
 * pieces, spelled later by the text helpers; otherwise they become plain context expressions.
 */
#include "Translate.h"

#include "Disassembler.h"

#include <cstdio>

namespace recomp {

const TranslatorTable& translatorTable()
{
    // Built on the first call and shared after that. The braces set every entry to null first, so
    // an opcode that no group registers stays null, which translateInstruction tests for.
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

void translateNoEffect(Translation&, const Instruction&) {}

void translateInstruction(Translation& out, const Instruction& in)
{
    const Translator translator = translatorTable()[size_t(in.op)];
    if (!translator) {
        throw EmitError(text::hex(in.address) + ": no translation for '" + describe(in) + "' (word " +
                        text::hex(in.word) + ")");
    }
    // VU0's registers live in the context only.
    if (in.info().cls == InstructionClass::Vu0)
        out.noteContext();
    translator(out, in);
}

HostCode& HostCode::operator+=(const std::string& text)
{
    // An empty string adds no piece, so empty() stays true for code that was only ever given empty
    // text.
    if (text.empty())
        return *this;
    // Text next to text is one piece.
    if (!pieces_.empty() && pieces_.back().kind == Kind::Text)
        pieces_.back().text += text;
    else {
        Piece piece;
        piece.text = text;
        pieces_.push_back(std::move(piece));
    }
    return *this;
}

HostCode& HostCode::operator+=(SyncPoint sync)
{
    Piece piece;
    piece.kind = Kind::Sync;
    piece.sync = sync;
    pieces_.push_back(std::move(piece));
    return *this;
}

HostCode& HostCode::operator+=(const Piece& piece)
{
    // Text goes through the string overload so that it merges with a preceding text piece; a
    // direct push would leave two text pieces side by side.
    if (piece.kind == Kind::Text)
        return *this += piece.text;
    pieces_.push_back(piece);
    return *this;
}

HostCode& HostCode::operator+=(const HostCode& code)
{
    for (const Piece& piece : code.pieces_)
        *this += piece;
    return *this;
}

HostCode& HostCode::operator+=(HostCode&& code)
{
    // With nothing here yet, the whole list is taken over without copying a piece.
    if (pieces_.empty()) {
        pieces_ = std::move(code.pieces_);
        return *this;
    }
    // Text pieces still go through the merging overload, since the first one may follow text
    // already here. The comma expression only gives both arms the same type.
    for (Piece& piece : code.pieces_)
        piece.kind == Kind::Text ? *this += piece.text : (pieces_.push_back(std::move(piece)), *this);
    return *this;
}

HostCode& HostCode::add(Kind kind, unsigned reg, Spell spell, FormAt at)
{
    Piece piece;
    piece.kind = kind;
    piece.reg = uint8_t(reg);
    piece.spell = spell;
    piece.at = at;
    pieces_.push_back(std::move(piece));
    return *this;
}

std::string HostCode::plainText() const
{
    std::string text;
    for (const Piece& piece : pieces_) {
        if (piece.kind != Kind::Text)
            throw EmitError("generated code holds a sync point or a register local where none may be");
        text += piece.text;
    }
    return text;
}

HostCode operator+(HostCode code, const HostCode& more) { return std::move(code += more); }
HostCode operator+(HostCode code, HostCode&& more) { return std::move(code += std::move(more)); }
HostCode operator+(HostCode code, const std::string& text) { return std::move(code += text); }
HostCode operator+(HostCode code, const char* text) { return std::move(code += text); }
HostCode operator+(const std::string& text, HostCode code) { return HostCode(text) += std::move(code); }
HostCode operator+(const char* text, HostCode code) { return HostCode(text) += std::move(code); }
HostCode operator+(HostCode code, SyncPoint sync) { return std::move(code += sync); }
HostCode operator+(const std::string& text, SyncPoint sync) { return HostCode(text) += sync; }
HostCode operator+(const char* text, SyncPoint sync) { return HostCode(text) += sync; }

namespace text {

std::string hex(uint64_t value)
{
    // The longest result is "0x", 16 digits and the terminator, 19 bytes in all.
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "0x%llx", static_cast<unsigned long long>(value));
    return buffer;
}

std::string u32Literal(uint32_t value) { return hex(value) + "u"; }
std::string u64Literal(uint64_t value) { return "UINT64_C(" + hex(value) + ")"; }
// The sign extension comes before the cast to unsigned: an immediate of -4 gives
// UINT64_C(0xfffffffffffffffc).
HostCode simm64Literal(const Instruction& in)
{
    return u64Literal(uint64_t(int64_t(in.simm())));
}

// By the register's ABI name, as the comments of the disassembly spell it.
std::string wideLocal(unsigned reg) { return gprName(reg); }
std::string narrowLocal(unsigned reg) { return std::string(gprName(reg)) + "_32"; }

// An int32_t local is widened where 64 bits are read.
std::string spellRead(unsigned reg, Spell spell, bool narrow)
{
    // The int32_t local stands for a sign-extended value: with -1 in sp_32, a U64 read gives
    // 0xffffffffffffffff and a U32 read gives 0xffffffff.
    if (narrow) {
        const std::string local = narrowLocal(reg);
        switch (spell) {
        case Spell::S32: return local;
        case Spell::U32: return "uint32_t(" + local + ")";
        case Spell::S64: return "int64_t(" + local + ")";
        case Spell::U64: return "uint64_t(int64_t(" + local + "))";
        }
    }
    const std::string local = wideLocal(reg);
    switch (spell) {
    case Spell::U64: return local;
    case Spell::S64: return "int64_t(" + local + ")";
    case Spell::U32: return "uint32_t(" + local + ")";
    case Spell::S32: return "int32_t(" + local + ")";
    }
    return local;
}

// The narrow form opens a parenthesis that only assignEnd with the same flag closes: "sp_32 =
// int32_t(" + value + ");", against "sp = " + value + ";".
std::string assignStart(unsigned reg, bool narrow)
{
    return narrow ? narrowLocal(reg) + " = int32_t(" : wideLocal(reg) + " = ";
}

std::string assignEnd(bool narrow) { return narrow ? ");\n" : ";\n"; }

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

std::string Translation::gprUpper(unsigned reg)
{
    if (reg != 0)
        noteContext();
    return text::gprUpper(reg);
}

std::string Translation::storePc(uint32_t address)
{
    noteContext();
    return text::storePc(address);
}

HostCode Translation::leaveAfterException(uint32_t pc)
{
    // Setting syncEmitted tells the emitter that this translation carries its own sync points. The
    // spill sits inside the unlikely branch, so it costs nothing when pc is still the expected
    // one; the countdown is reloaded on the path that goes on.
    form_.syncEmitted = form_.context = true;
    return "if (ctx->pc != " + text::u32Literal(pc) + ") [[unlikely]] {\n" + SyncPoint{Sync::ExceptionSpill} +
           text::kLeaveAfterRuntime + "}\n" + SyncPoint{Sync::BudgetReload};
}

std::string Translation::gpr128(unsigned reg)
{
    if (reg == 0)
        return "_mm_setzero_si128()";
    // The expression reaches the register in the context, where the low half may be out of date
    // while its local holds the value. wholeRegisters makes the emitter write back before the
    // statements and reload after them.
    form_.wholeRegisters = form_.context = true;
    return "ctx->gpr[" + std::to_string(reg) + "].v";
}

std::string Translation::fpr(unsigned reg)
{
    const std::string n = std::to_string(reg);
    if (!form_.locals) {
        noteContext();
        return "ctx->fpr[" + n + "]";
    }
    // The mask has a bit per register, whatever the column: register 5 sets bit 5 both as f5 and,
    // in column 2, as f5_col2.
    form_.fprUsed |= 1u << reg;
    return form_.fprColumn < 0 ? "f" + n : "f" + n + "_col" + std::to_string(form_.fprColumn);
}

std::string Translation::spellField(size_t field)
{
    if (!form_.locals) {
        noteContext();
        return std::string("ctx->") + text::kLocalFields[field].field;
    }
    form_.fieldsUsed |= 1u << field;
    return text::kLocalFields[field].local;
}

// A field assigned before any other use in the translation is written, not
// read: the HI/LO translations write both fields on every path.
std::string Translation::readField(size_t field)
{
    // The order of calls decides this: a read counts only if no writeField for the same field came
    // earlier in the translation. A translator that needs the old value must therefore ask for the
    // read first.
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
    // Called for its note alone, and before writeField, which would otherwise hide that the old
    // value is needed. Both return the same spelling.
    readField(field);
    return writeField(field);
}

// A read of a register; r0 reads as a literal. Its local's form is the
// printer's to spell.
HostCode Translation::readGpr(unsigned reg, Spell spell, const char* field, const char* zero)
{
    // r0 is never noted as read, so no local is asked for on its behalf.
    if (reg == 0)
        return HostCode(zero);
    if (!form_.locals) {
        noteContext();
        return HostCode(contextLow(reg, field));
    }
    form_.read |= 1u << reg;
    HostCode code;
    return std::move(code.add(HostCode::Kind::Read, reg, spell, form_.readAt));
}

HostCode Translation::gprU64(unsigned reg) { return readGpr(reg, Spell::U64, "u64", "UINT64_C(0)"); }
HostCode Translation::gprS64(unsigned reg) { return readGpr(reg, Spell::S64, "s64", "INT64_C(0)"); }
HostCode Translation::gprU32(unsigned reg) { return readGpr(reg, Spell::U32, "u32", "0u"); }
HostCode Translation::gprS32(unsigned reg) { return readGpr(reg, Spell::S32, "s32", "0"); }

HostCode Translation::setU64(unsigned reg, const HostCode& value)
{
    // The value's text is dropped for r0, but registers noted while the caller built that value
    // stay marked as read.
    if (reg == 0)
        return HostCode();
    if (!form_.locals) {
        noteContext();
        return contextLow(reg, "u64") + " = " + value + ";\n";
    }
    form_.written |= 1u << reg;
    HostCode code;
    // Start and end carry the same writeAt, so both are spelled in the same form and their
    // parentheses match.
    code.add(HostCode::Kind::AssignStart, reg, Spell::U64, form_.writeAt);
    code += value;
    return std::move(code.add(HostCode::Kind::AssignEnd, reg, Spell::U64, form_.writeAt));
}

HostCode Translation::setSx32(unsigned reg, const HostCode& value)
{
    return setU64(reg, "gen::sx32(" + value + ")");
}

HostCode Translation::effectiveAddress(const Instruction& in)
{
    HostCode base = gprU32(in.rs());
    if (in.simm() == 0)
        return base;
    // A negative offset works by unsigned wrap-around: base 0x1000 with offset -4 adds
    // 0xfffffffcu, and the cast to 32 bits leaves 0xffc.
    return "uint32_t(" + base + " + " + text::u32Literal(uint32_t(in.simm())) + ")";
}

}  // namespace recomp
