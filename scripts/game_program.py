#!/usr/bin/env python3
"""Writes a guest program the size of the game's executable, for measuring the
game build and checking the recompiler on a module of that size.

The program is made of UNITS units, each a random program of
scripts/random_program.py (switch tables, calls through a table of function
pointers, leaf and recursive functions) with every name given the unit's
prefix, plus a float function (FPU) and one of 128-bit register arithmetic
(MMI instructions, with a plain C form for the host build). The units are
spread over FILES C files so the host build and the guest build stay small
per file. `game_main()` returns a checksum of every unit's result; the guest
build recompiled and the host build must agree.

usage: game_program.py UNITS FILES OUTPUT_DIR [FIRST_SEED]
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import random_program  # noqa: E402

# The random programs' own types and NOINLINE, then what the float
# functions need.
PRELUDE_FLOAT = """/* GCC 12 cannot allocate registers for an int-to-float conversion with this
   ABI, so the guest spells out MTC1 and CVT.S.W. */
#ifdef __mips__
static float from_int(s32 x)
{
    float f;
    __asm__("mtc1 %1, %0\\n\\tcvt.s.w %0, %0" : "=f"(f) : "r"(x));
    return f;
}
#else
static float from_int(s32 x) { return (float)x; }
#endif

"""


def prelude():
    text = random_program.Generator(0).program(0)
    types = text[text.index("typedef"):text.index("static u32 g32")]
    return "/* Part of the game-sized check program (scripts/game_program.py). */\n" + types + PRELUDE_FLOAT

LEAVES = 3

# Names a random program defines, which each unit prefixes.
NAMES = r"\b(f\d|until_zero|recurse|random_main|table|Fn|g32|gs|g16|g8|g64)\b"


def float_function(prefix, seed):
    scale = ("0.5f", "0.25f", "0.75f", "0.125f")[seed % 4]
    return ("NOINLINE u32 %sfloat_mix(u32 a, u32 b)\n{\n    float acc = from_int((s32)(b & 1023u) - 512);\n"
            "    for (u32 i = 0; i < 8u; ++i) {\n"
            "        acc = acc * %s + from_int((s32)((a >> i) & 255u) - 128) * 0.25f;\n"
            "        if (acc > 100.0f)\n            acc -= 50.0f;\n    }\n"
            "    union {\n        float f;\n        u32 u;\n    } bits;\n    bits.f = acc;\n"
            "    return bits.u ^ b;\n}\n\n" % (prefix, scale))


def mmi_function(prefix, seed):
    shift = 1 + seed % 5
    return ("NOINLINE u32 %smmi_mix(u32 a, u32 b)\n{\n#ifdef __mips__\n    u32 r;\n"
            "    /* Both words in one 128-bit register, each 32-bit lane doubled and\n"
            "       shifted, the two low lanes of each half added. */\n"
            "    __asm__(\"pcpyld $8, %%1, %%2\\n\\tpaddw $8, $8, $8\\n\\tpsrlw $8, $8, %d\\n\\t\"\n"
            "            \"pcpyud $9, $8, $0\\n\\taddu %%0, $8, $9\"\n"
            "            : \"=r\"(r) : \"r\"(a), \"r\"(b) : \"$8\", \"$9\");\n    return r;\n#else\n"
            "    return ((2u * b) >> %d) + ((2u * a) >> %d);\n#endif\n}\n\n" % (prefix, shift, shift, shift))


def leaf_functions(prefix, seed):
    # Small leaves of plain arithmetic, called directly: most functions of a
    # game are short.
    text = ""
    for k in range(LEAVES):
        text += ("NOINLINE u32 %sleaf%d(u32 a, u32 b)\n{\n    return (a ^ 0x%xu) * %du + (b >> %d);\n}\n\n"
                 % (prefix, k, (seed * 2654435761 + k) & 0xFFFFFFFF, 3 + 2 * k, 1 + (seed + k) % 7))
    return text


def unit(index, seed):
    prefix = "u%d_" % index
    text = random_program.Generator(seed).program(seed)
    # Keep the program's definitions; drop its header and its main.
    body = text[text.index("static u32 g32"):text.index("int main(void)")]
    body = re.sub(NAMES, lambda m: prefix + m.group(1), body)
    body = body.replace("u32 %srandom_main(void)" % prefix, "static u32 %sunit_sum(void)" % prefix)
    extra = float_function(prefix, seed) + mmi_function(prefix, seed) + leaf_functions(prefix, seed)
    leaves = "".join("    sum = %sleaf%d(sum, %du) ^ (sum << 3);\n" % (prefix, k, seed + k) for k in range(LEAVES))
    total = ("u32 %smain(void)\n{\n    u32 sum = %sunit_sum();\n%s"
             "    return sum * 31u + %sfloat_mix(sum, %du) + %smmi_mix(sum, %du);\n}\n\n"
             % (prefix, prefix, leaves, prefix, seed, prefix, seed * 7))
    return "/* Unit %d: random program %d. */\n" % (index, seed) + body + extra + total


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    units, files, out = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
    first_seed = int(sys.argv[4]) if len(sys.argv) > 4 else 100000
    if units < 1 or files < 1:
        sys.exit("game_program.py: UNITS and FILES must be at least 1")
    os.makedirs(out, exist_ok=True)
    per_file = (units + files - 1) // files
    for f in range(files):
        chunk = range(f * per_file, min(units, (f + 1) * per_file))
        with open(os.path.join(out, "game_part_%03d.c" % f), "w") as handle:
            handle.write(prelude() + "".join(unit(i, first_seed + i) for i in chunk))
    declarations = "".join("u32 u%d_main(void);\n" % i for i in range(units))
    calls = "".join("    sum = sum * 33u + u%d_main();\n" % i for i in range(units))
    with open(os.path.join(out, "game_main.c"), "w") as handle:
        handle.write("/* The game-sized check program's entry (scripts/game_program.py). */\n"
                     "typedef unsigned int u32;\n\n" + declarations +
                     "\nu32 game_main(void)\n{\n    u32 sum = 0;\n" + calls + "    return sum;\n}\n\n"
                     "int main(void)\n{\n    return (int)game_main();\n}\n")


if __name__ == "__main__":
    main()
