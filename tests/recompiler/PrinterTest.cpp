// The printer's line breaking of generated files.
#include "FunctionPrinter.h"

#include <gtest/gtest.h>

#include <string>

namespace recomp {
namespace {

struct WrapCase {
    const char* name;
    std::string code;
    std::string wrapped;
};

TEST(Printer, LongLinesBreakWhereCxxAllowsIt)
{
    // With four spaces and "call(" in front, the text up to "gamma," ends at column 28. " delta,"
    // would reach 35, past the limit of 30, so delta opens the continuation line at column 8.
    const std::string arguments = "alpha, beta, gamma, delta";  // 25 columns
    const WrapCase cases[] = {
        {"short lines stay", "    f(a, b);\n", "    f(a, b);\n"},
        {"after the last comma that fits, four more in", "    call(" + arguments + ", epsilon);\n",
         "    call(alpha, beta, gamma,\n        delta, epsilon);\n"},
        {"before || and &&", "if (aaaaaaaaaa || bbbbbbbbbb && cccccccc)\n",
         "if (aaaaaaaaaa || bbbbbbbbbb\n    && cccccccc)\n"},
        {"never inside a string literal", "x(\"a, b, c, d, e, f, g, h, i, j\");\n",
         "x(\"a, b, c, d, e, f, g, h, i, j\");\n"},
        {"a trailing comment moves above", "  if (a, b)  // a note beside the code\n",
         "  // a note beside the code\n  if (a, b)\n"},
        {"a comment line goes on as one", "// one two three four five six seven\n",
         "// one two three four five six\n// seven\n"},
        {"no place to break: the line stays", "    averyveryverylongidentifierwithoutbreaks;\n",
         "    averyveryverylongidentifierwithoutbreaks;\n"},
        {"preprocessor lines stay", "#include \"a, b, c, d, e, f, g.h\"\n", "#include \"a, b, c, d, e, f, g.h\"\n"},
    };
    // The limit is inclusive: "// one two three four five six" is exactly 30 columns and stays
    // whole, while "seven" moves to a new comment line.
    for (const WrapCase& c : cases)
        EXPECT_EQ(printer::wrapLongLines(c.code, 30), c.wrapped) << c.name;
}

// A header without a brace indents just the next statement, and that statement closes all such
// headers above it: after two nested ifs, x; sits at eight spaces and y; is back at zero. A
// comment between header and body takes the body's indentation without counting as the body, so x;
// after it is still indented. In a switch, labels sit one level in and their statements two, and
// the closing brace drops both levels.
TEST(Printer, BlocksBracelessBodiesAndCasesDecideTheIndentation)
{
    const struct {
        const char* name;
        const char* code;
        const char* indented;
    } cases[] = {
        {"blocks, the text's own spaces dropped", "{\n      x;\n{\ny;\n}\n}\n", "{\n    x;\n    {\n        y;\n    }\n}\n"},
        {"a braceless body, nested", "if (a)\nif (b)\nx;\ny;\n", "if (a)\n    if (b)\n        x;\ny;\n"},
        {"statements under their case", "switch (p) {\ncase 1u:\nx;\ndefault:\ny;\n}\nz;\n",
         "switch (p) {\n    case 1u:\n        x;\n    default:\n        y;\n}\nz;\n"},
        {"a comment between header and body", "if (a)  // why\n// note\nx;\n", "if (a)  // why\n    // note\n    x;\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(printer::indentBlocks(c.code), c.indented) << c.name;
}

}  // namespace
}  // namespace recomp
