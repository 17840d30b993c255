/*
 * Builds pieces of generated C++ source as strings and then lays that source out. The register
 * functions take bit masks in which bit r stands for register r, and emit declarations, stores and
 * loads between local variables and the `ctx` or `out` register arrays; their loops start at 1, so
 * bit 0 is ignored. The layout functions rework finished text line by line: `indentBlocks` sets
 * the indentation and `wrapLongLines` splits lines over a limit. Wrapping has to come second,
 * because indenting strips the leading spaces that mark continuation lines. No state is kept
 * between calls.
 */
#include "FunctionPrinter.h"

#include "Disassembler.h"
#include "Translate.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <string_view>

namespace recomp::printer {

namespace {

bool quote(char c) { return c == '"' || c == '\''; }

// The position after the string or character literal that starts at `at`.
size_t literalEnd(std::string_view code, size_t at)
{
    const char mark = code[at];
    for (++at; at < code.size() && code[at] != mark; ++at)
        if (code[at] == '\\')
            ++at;
    // An unterminated literal, or one ending in a backslash, leaves `at` at or past the end, so
    // the result is clamped to the text's size.
    return std::min(at + 1, code.size());
}

}  // namespace

namespace {

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// A control line whose body is the next statement, not a block.
bool bracelessHeader(std::string_view code)
{
    // A header that already carries its statement, such as `if (a) return;`, ends in ';' and must
    // not indent the line after it.
    if (code.empty() || code.back() == '{' || code.back() == ';' || code.back() == '}' || code.back() == ':')
        return false;
    return startsWith(code, "if (") || startsWith(code, "else") || startsWith(code, "for (") ||
           startsWith(code, "while (") || startsWith(code, "} else");
}

bool caseLabel(std::string_view code) { return startsWith(code, "case ") || startsWith(code, "default:"); }

}  // namespace

// Every line is measured by the depth before it, then its own braces update the depth for the next
// one. The result ends each line with a newline, even a last line that had none, and lines of
// spaces only become empty.
std::string indentBlocks(const std::string& code)
{
    std::string result;
    result.reserve(code.size() + code.size() / 2);
    int depth = 0;
    int pending = 0;     // the braceless headers whose statement comes next
    int caseDepth = -1;  // the depth of the switch whose case labels the lines are under
    size_t at = 0;
    while (at < code.size()) {
        size_t end = code.find('\n', at);
        if (end == std::string::npos)
            end = code.size();
        const std::string_view raw(code.data() + at, end - at);
        const size_t first = raw.find_first_not_of(' ');
        if (first != std::string_view::npos) {
            // The text's own indentation goes: blocks, braceless bodies and
            // case labels decide it.
            const std::string_view line = raw.substr(first);
            const bool comment = startsWith(line, "//");
            // Comment text is cut off first, so braces in it don't count and the header test sees
            // the last character of real code. A pure comment line leaves an empty body.
            std::string_view body = line.substr(0, comment ? 0 : line.find("//"));
            while (!body.empty() && body.back() == ' ')
                body.remove_suffix(1);
            int opens = 0, closes = 0;
            for (char c : body) {
                opens += c == '{';
                closes += c == '}';
            }
            // A line that starts with '}' is printed one level out. For `} else {` at depth 2 the
            // line goes to level 1, while one open and one close leave the depth at 2.
            const int leading = line[0] == '}' ? 1 : 0;
            const int level = std::max(depth - leading, 0);
            // Dropping below the labels' level means the switch's closing brace has been reached,
            // so its extra step ends.
            if (caseDepth >= 0 && level < caseDepth)
                caseDepth = -1;
            const bool label = caseLabel(body);
            if (label)
                caseDepth = level;
            // Statements directly under a label get one step more than the label itself.
            const int inCase = caseDepth >= 0 && !label && level == caseDepth ? 1 : 0;
            result.append(size_t(4 * (level + inCase + pending)), ' ');
            result.append(line);
            // Headers stack: `if (a)`, `if (b)`, `x;` are indented by 0, 1 and 2 steps, and then
            // the count returns to 0. A comment between header and statement leaves the count
            // alone, so the statement still gets its step.
            if (!comment)
                pending = bracelessHeader(body) ? pending + 1 : 0;
            depth = std::max(depth + opens - closes, 0);
        }
        result += '\n';
        at = end + 1;
    }
    return result;
}

// A register can have both a wide and a narrow local. The loaded value goes only to the one its
// `narrow` bit selects, and the other starts at 0. With `loaded` 0x30 and `narrow` 0x20, register
// 4 loads its wide local and register 5 its narrow one.
std::string registerLocals(const NamedLocals& named, uint32_t loaded, uint32_t narrow, bool fromArguments)
{
    using text::narrowLocal, text::wideLocal;
    const uint32_t wideUsed = named.wide | (loaded & ~narrow);
    const uint32_t narrowUsed = named.narrow | (loaded & narrow);
    auto source = [&](unsigned r, bool isNarrow) {
        if (!fromArguments)
            return contextRead(r, isNarrow);
        // Register 4 maps to `arg0`. With `fromArguments`, `loaded` must hold no register below 4,
        // since the unsigned subtraction would wrap.
        const std::string argument = "arg" + std::to_string(r - 4);
        return isNarrow ? "int32_t(" + argument + ")" : argument;
    };
    std::string code;
    for (unsigned r = 1; r < 32; ++r) {
        const bool load = (loaded >> r) & 1u;
        if ((wideUsed >> r) & 1u)
            code += "uint64_t " + wideLocal(r) + " = " +
                    (load && !((narrow >> r) & 1u) ? source(r, false) : std::string("0")) + ";\n";
        if ((narrowUsed >> r) & 1u)
            code += "int32_t " + narrowLocal(r) + " = " +
                    (load && ((narrow >> r) & 1u) ? source(r, true) : std::string("0")) + ";\n";
    }
    return code;
}

std::string contextRead(unsigned reg, bool narrow)
{
    const std::string n = std::to_string(reg);
    return narrow ? "ctx->gpr[" + n + "].s32[0]" : "ctx->gpr[" + n + "].u64[0]";
}

// The signed step in the middle spells out sign extension: a local holding -1 becomes
// 0xFFFFFFFFFFFFFFFF.
std::string widened(const std::string& local, bool cold)
{
    return cold ? "gen::widenHere(" + local + ")" : "uint64_t(int64_t(" + local + "))";
}

std::string localValue(unsigned reg, uint32_t narrow, bool cold)
{
    return (narrow >> reg) & 1u ? widened(text::narrowLocal(reg), cold) : text::wideLocal(reg);
}

// The whole 64-bit slot is written even for a narrow local, which is widened first, so a later
// wide read sees the sign-extended value.
std::string spillLines(uint32_t registers, uint32_t narrow, bool cold)
{
    std::string code;
    for (unsigned r = 1; r < 32; ++r)
        if (registers & (1u << r))
            code += "ctx->gpr[" + std::to_string(r) + "].u64[0] = " + localValue(r, narrow, cold) + ";\n";
    return code;
}

// The `narrow` mask must match the one used for the declarations, or the emitted lines assign to
// the wrong local.
std::string reloadLines(uint32_t registers, uint32_t narrow)
{
    std::string code;
    for (unsigned r = 1; r < 32; ++r)
        if (registers & (1u << r)) {
            const bool isNarrow = (narrow >> r) & 1u;
            code += (isNarrow ? text::narrowLocal(r) : text::wideLocal(r)) + " = " + contextRead(r, isNarrow) + ";\n";
        }
    return code;
}

// `value` is any 64-bit expression; a narrow local keeps its low 32 bits.
std::string takeBackLine(unsigned reg, bool narrow, const std::string& value)
{
    return (narrow ? text::narrowLocal(reg) + " = int32_t(" + value + ")" : text::wideLocal(reg) + " = " + value) +
           ";\n";
}

std::string takeBackLines(uint32_t registers, uint32_t narrow)
{
    std::string code;
    for (unsigned r = 1; r < 32; ++r)
        if (registers & (1u << r))
            code += takeBackLine(r, (narrow >> r) & 1u, "out.gpr[" + std::to_string(r) + "]");
    return code;
}

namespace {

// Where the code of a line starts its comment, outside string and character
// literals; npos for none.
size_t commentStart(std::string_view line)
{
    for (size_t i = 0; i < line.size();) {
        if (quote(line[i])) {
            i = literalEnd(line, i);
            continue;
        }
        if (line[i] == '/' && i + 1 < line.size() && line[i + 1] == '/')
            return i;
        ++i;
    }
    return std::string_view::npos;
}

// The last place at or before limit where the code may break: the length of
// the part that stays on the line, or 0 for none.
size_t breakPoint(std::string_view code, size_t limit, size_t indent)
{
    size_t best = 0;
    for (size_t i = indent; i < code.size() && i < limit; ++i) {
        const char c = code[i];
        if (quote(c)) {
            // The loop's own increment follows, so this stops on the closing quote. Commas and
            // operators inside a literal are never break points.
            i = literalEnd(code, i) - 1;
        } else if (c == ',' && i + 1 < code.size() && code[i + 1] == ' ') {
            best = i + 1;  // the comma stays, the space goes
        } else if (c == ' ' && i + 3 < code.size() &&
                   ((code[i + 1] == '|' && code[i + 2] == '|') || (code[i + 1] == '&' && code[i + 2] == '&')) &&
                   code[i + 3] == ' ') {
            // The operator moves to the start of the next line.
            best = i;
        }
    }
    return best;
}

// The line must hold a character other than a space, which `wrapLongLines` checks before calling.
// Pieces with no usable break stay longer than the limit.
void appendWrapped(std::string& out, std::string_view line, size_t limit)
{
    const size_t indent = line.find_first_not_of(' ');
    const std::string lead(indent, ' ');
    if (line.compare(indent, 2, "//") == 0) {
        // A comment line goes on in comment lines, broken at spaces.
        const std::string next = lead + "// ";
        std::string rest(line);
        while (rest.size() > limit) {
            const size_t space = rest.rfind(' ', limit);
            // A space inside the `// ` prefix is no break: splitting there would put the same text
            // back behind a new prefix and the loop would not end.
            if (space == std::string::npos || space < next.size())
                break;
            out.append(rest, 0, space);
            out += '\n';
            rest = next + rest.substr(space + 1);
        }
        out += rest;
        return;
    }
    const size_t comment = commentStart(line);
    if (comment != std::string_view::npos) {
        // A trailing comment moves above the code it was beside.
        size_t codeEnd = comment;
        while (codeEnd > indent && line[codeEnd - 1] == ' ')
            --codeEnd;
        // The recursion goes one level deep: this text starts with `//` and takes the branch
        // above, and the code part has no comment left.
        appendWrapped(out, lead + std::string(line.substr(comment)), limit);
        out += '\n';
        appendWrapped(out, line.substr(0, codeEnd), limit);
        return;
    }
    std::string rest(line);
    // Continuations are all indented from the original line, so they line up however many there
    // are. With a limit of 12, `foo(a, bc, d);` indented by 4 becomes `foo(a,` at 4, then `bc,`
    // and `d);` at 8.
    const std::string continuation(indent + 4, ' ');
    while (rest.size() > limit) {
        const size_t at = breakPoint(rest, limit, rest.find_first_not_of(' '));
        if (at == 0)
            break;
        size_t next = at;
        while (next < rest.size() && rest[next] == ' ')
            ++next;
        out.append(rest, 0, at);
        out += '\n';
        rest = continuation + rest.substr(next);
    }
    out += rest;
}

}  // namespace

// Preprocessor lines pass through whole, because a directive ends at its newline. Unlike
// `indentBlocks`, this adds no newline after a last line that lacks one.
std::string wrapLongLines(const std::string& code, size_t limit)
{
    std::string out;
    out.reserve(code.size() + code.size() / 64);
    size_t at = 0;
    while (at < code.size()) {
        size_t end = code.find('\n', at);
        const bool lineEnd = end != std::string::npos;
        if (!lineEnd)
            end = code.size();
        const std::string_view line(code.data() + at, end - at);
        if (line.size() > limit && line.find_first_not_of(' ') != std::string_view::npos &&
            line[line.find_first_not_of(' ')] != '#')
            appendWrapped(out, line, limit);
        else
            out.append(line);
        if (lineEnd)
            out += '\n';
        at = end + 1;
    }
    return out;
}

std::string commentText(const std::string& name)
{
    std::string text = name;
    for (char& c : text)
        if (c < 0x20 || c > 0x7E || c == '\\')
            c = '?';
    return text;
}

// No prefix and no padding: 255 gives `FF` and 0 gives `0`. At most eight digits and the
// terminator are written, well within the buffer.
std::string upperHex(uint32_t value)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%X", value);
    return buffer;
}

}  // namespace recomp::printer
