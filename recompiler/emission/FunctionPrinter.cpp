#include "FunctionPrinter.h"

#include "Translate.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string_view>

namespace recomp::printer {

namespace {

bool identifierChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

}  // namespace

std::string indentBlocks(const std::string& code)
{
    std::string result;
    result.reserve(code.size() + code.size() / 2);
    int depth = 0;
    size_t at = 0;
    while (at < code.size()) {
        size_t end = code.find('\n', at);
        if (end == std::string::npos)
            end = code.size();
        const std::string_view line(code.data() + at, end - at);
        const size_t first = line.find_first_not_of(' ');
        if (first != std::string_view::npos) {
            const std::string_view body = line.substr(0, line.find("//"));
            int opens = 0, closes = 0;
            for (char c : body) {
                opens += c == '{';
                closes += c == '}';
            }
            const int leading = line[first] == '}' ? 1 : 0;
            result.append(size_t(4 * std::max(depth - leading, 0)), ' ');
            result.append(line);
            depth = std::max(depth + opens - closes, 0);
        }
        result += '\n';
        at = end + 1;
    }
    return result;
}

std::string registerLocals(const std::string& body, uint32_t loaded, uint32_t narrow, bool fromArguments)
{
    using text::narrowLocal, text::wideLocal;
    uint32_t wideUsed = 0, narrowUsed = 0;
    for (size_t at = 0; (at = body.find('r', at)) != std::string::npos;) {
        const bool starts = at == 0 || !identifierChar(body[at - 1]);
        size_t end = at + 1;
        while (end < body.size() && std::isdigit(static_cast<unsigned char>(body[end])))
            ++end;
        if (starts && end > at + 1 && end - at <= 3) {
            const unsigned r = unsigned(std::stoul(body.substr(at + 1, end - at - 1)));
            const bool isNarrow = body.compare(end, 3, "_32") == 0;
            const size_t after = isNarrow ? end + 3 : end;
            if (r > 0 && r < 32 && (after >= body.size() || !identifierChar(body[after])))
                (isNarrow ? narrowUsed : wideUsed) |= 1u << r;
        }
        at = end;
    }
    wideUsed |= loaded & ~narrow;
    narrowUsed |= loaded & narrow;
    auto source = [&](unsigned r, bool isNarrow) {
        if (!fromArguments)
            return contextRead(r, isNarrow);
        const std::string argument = "a" + std::to_string(r - 4);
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

std::string widened(const std::string& local, bool cold)
{
    return cold ? "gen::widenHere(" + local + ")" : "uint64_t(int64_t(" + local + "))";
}

std::string localValue(unsigned reg, uint32_t narrow, bool cold)
{
    return (narrow >> reg) & 1u ? widened(text::narrowLocal(reg), cold) : text::wideLocal(reg);
}

std::string spillLines(uint32_t registers, uint32_t narrow, bool cold)
{
    std::string code;
    for (unsigned r = 1; r < 32; ++r)
        if (registers & (1u << r))
            code += "ctx->gpr[" + std::to_string(r) + "].u64[0] = " + localValue(r, narrow, cold) + ";\n";
    return code;
}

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

std::string commentText(const std::string& name)
{
    std::string text = name;
    for (char& c : text)
        if (c < 0x20 || c > 0x7E || c == '\\')
            c = '?';
    return text;
}

std::string upperHex(uint32_t value)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%X", value);
    return buffer;
}

}  // namespace recomp::printer
