#!/usr/bin/env python3
"""Writes a random C program for the differential test of the recompiler.

The program is valid C and C++ without undefined behaviour: arithmetic is
unsigned, shift amounts are masked, divisors are never zero and signed
divisions never overflow, every loop has a fixed bound and array indices are
masked to the array size. Nor does its result depend on the order in which
a compiler evaluates operands: the functions that write the globals are only
called as a statement of their own, with arguments that call none of them.
Its one entry `random_main()` returns a checksum of everything it computed;
the guest build and the host build must agree.

usage: random_program.py SEED [OUTPUT]
"""
import random
import sys

ARRAYS = [("g32", "u32", 16), ("gs", "s32", 16), ("g16", "u16", 16), ("g8", "u8", 32), ("g64", "u64", 8)]


class Generator:
    def __init__(self, seed):
        self.r = random.Random(seed)
        self.functions = []
        self.depth = 0
        self.has_table = False

    def pick(self, *options):
        return self.r.choice(options)

    def const(self):
        return self.pick(str(self.r.randint(0, 9)) + "u", hex(self.r.getrandbits(32)) + "u",
                         hex(self.r.getrandbits(16)) + "u", "0x80000000u", "0xffffffffu")

    def var(self):
        return self.pick("a", "b", "x0", "x1", "x2", "x3")

    def element(self):
        name, _, size = self.r.choice(ARRAYS)
        return "%s[(%s) & %du]" % (name, self.expr(1), size - 1), name

    def expr(self, depth=0):
        if depth >= 3 or self.r.random() < 0.25:
            return self.pick(self.var(), self.var(), self.const())
        a = self.expr(depth + 1)
        b = self.expr(depth + 1)
        k = self.r.random()
        if k < 0.35:
            return "(%s %s %s)" % (a, self.pick("+", "-", "*", "&", "|", "^"), b)
        if k < 0.45:
            return "(%s %s ((%s) & 31u))" % (a, self.pick("<<", ">>"), b)
        if k < 0.5:
            return "(u32)((s32)(%s) >> ((%s) & 31u))" % (a, b)
        if k < 0.6:
            return "(u32)(%s %s %s)" % (self.pick("(s32)" + a, a), self.pick("<", "<=", "==", "!=", ">", ">="),
                                        self.pick("(s32)" + b, b))
        if k < 0.65:
            return "(%s %s ((%s) | 1u))" % (a, self.pick("/", "%"), b)
        if k < 0.68:
            return "(u32)((s32)(%s) %s (s32)(((%s) & 0x7fffu) | 1u))" % (a, self.pick("/", "%"), b)
        if k < 0.75:
            return "(%s ? %s : %s)" % (a, b, self.expr(depth + 1))
        if k < 0.8:
            return "(u32)(s32)(%s)(%s)" % (self.pick("signed char", "short"), a)
        if k < 0.9:
            element, name = self.element()
            return "(u32)" + element if name != "g64" else "(u32)(%s >> %d)" % (element, self.r.randint(0, 63))
        if k < 0.95 and self.functions:
            # Only recurse, which writes nothing, runs inside an expression.
            return "recurse((%s) & 15u, %s)" % (a, b)
        return "(u32)(w >> %d)" % self.r.randint(0, 63)

    def wide(self):
        k = self.r.random()
        e = self.expr(1)
        if k < 0.3:
            return "w += ((u64)(%s) << %d) | (%s);" % (e, self.r.randint(0, 32), self.expr(2))
        if k < 0.5:
            s = self.r.randint(1, 63)
            return "w = (w << %d) | (w >> %d);" % (s, 64 - s)
        if k < 0.7:
            return "w ^= w >> %d;" % self.r.randint(1, 63)
        if k < 0.85:
            return "w -= (u64)(s64)(s32)(%s);" % e
        return "w = (s64)w %s (s64)(s32)(%s) ? w + 1u : w ^ %su;" % (self.pick("<", ">", "<=", "=="), e,
                                                                   hex(self.r.getrandbits(32)))

    def statement(self, indent):
        pad = "    " * indent
        k = self.r.random()
        if self.depth < 2 and k < 0.12:
            self.depth += 1
            n = self.r.randint(1, 7)
            body = self.block(indent + 1, 3)
            self.depth -= 1
            i = "i%d" % indent
            return "%sfor (u32 %s = 0; %s < %du; ++%s) {\n%s%s    x%d += %s;\n%s}\n" % (
                pad, i, i, n, i, body, pad, self.r.randint(0, 3), i, pad)
        if self.depth < 2 and k < 0.22:
            self.depth += 1
            text = "%sif (%s) {\n%s%s} else {\n%s%s}\n" % (pad, self.expr(1), self.block(indent + 1, 2), pad,
                                                         self.block(indent + 1, 2), pad)
            self.depth -= 1
            return text
        if self.depth < 2 and k < 0.27:
            self.depth += 1
            cases = ""
            for c in range(self.r.randint(3, 7)):
                cases += "%scase %d:\n%s%s    break;\n" % (pad, c, self.block(indent + 1, 2), pad)
            text = "%sswitch ((%s) & 7u) {\n%s%sdefault:\n%s    x0 ^= 0x5a5au;\n%s}\n" % (
                pad, self.expr(1), cases, pad, pad, pad)
            self.depth -= 1
            return text
        if k < 0.32:
            return "%suntil_zero(&x%d, %s);\n" % (pad, self.r.randint(0, 3), self.expr(1))
        if k < 0.42:
            element, name = self.element()
            value = self.expr(1)
            if name == "g64":
                value = "w ^ (u64)(%s)" % value
            type_ = next(t for n, t, _ in ARRAYS if n == name)
            return "%s%s = (%s)(%s);\n" % (pad, element, type_, value)
        if k < 0.52:
            return pad + self.wide() + "\n"
        if k < 0.56 and self.has_table:
            return "%sx%d ^= table[(%s) & 3u](%s, %s);\n" % (pad, self.r.randint(0, 3), self.expr(1), self.expr(2),
                                                          self.expr(2))
        callees = [f for f in self.functions if f != "recurse"]
        if k < 0.62 and callees:
            return "%sx%d = %s(%s, %s);\n" % (pad, self.r.randint(0, 3), self.r.choice(callees), self.expr(2),
                                              self.expr(2))
        return "%sx%d = %s;\n" % (pad, self.r.randint(0, 3), self.expr())

    def block(self, indent, count):
        return "".join(self.statement(indent) for _ in range(self.r.randint(1, count)))

    def function(self, name):
        body = self.block(1, 8)
        self.functions.append(name)
        return ("NOINLINE u32 %s(u32 a, u32 b)\n{\n    u32 x0 = a ^ %s, x1 = b + %s, x2 = a * 3u, x3 = %s;\n"
                "    u64 w = ((u64)a << 32) | b;\n%s    return x0 ^ x1 ^ x2 ^ x3 ^ (u32)w ^ (u32)(w >> 32);\n}\n\n"
                % (name, self.const(), self.const(), self.const(), body))

    def program(self, seed):
        out = ["/* Random program %d for the recompiler's differential test (scripts/random_program.py). */\n"
               "typedef int s32;\ntypedef unsigned int u32;\ntypedef unsigned short u16;\ntypedef unsigned char u8;\n"
               "typedef long long s64;\ntypedef unsigned long long u64;\n\n"
               "#define NOINLINE __attribute__((noinline))\n\n" % seed]
        for name, type_, size in ARRAYS:
            out.append("static %s %s[%d];\n" % (type_, name, size))
        out.append("\n/* A data-dependent loop of bounded length. */\n"
                   "NOINLINE void until_zero(u32* x, u32 v)\n{\n    for (u32 n = v & 15u; n != 0; n >>= 1)\n"
                   "        *x = (*x << 1) ^ (*x >> 3) ^ n;\n}\n\n"
                   "NOINLINE u32 recurse(u32 n, u32 v)\n{\n    if (n == 0)\n        return v;\n"
                   "    return recurse(n - 1, v * 2654435761u + n) ^ (v >> 7);\n}\n\n")
        self.functions.append("recurse")
        count = self.r.randint(3, 6)
        bodies = []
        for i in range(count):
            bodies.append(self.function("f%d" % i))
            if i == 1:
                bodies.append("typedef u32 (*Fn)(u32, u32);\nstatic Fn const table[4] = {f0, f1, f0, f1};\n\n")
                self.has_table = True
        # Only functions defined before the table may be called through it.
        out.extend(bodies)
        out.append("u32 random_main(void)\n{\n    u32 state = %su;\n" % hex(self.r.getrandbits(32)))
        for name, type_, size in ARRAYS:
            out.append("    for (u32 i = 0; i < %du; ++i) {\n        state = state * 1664525u + 1013904223u;\n"
                       "        %s[i] = (%s)(state ^ (state >> 13));\n    }\n" % (size, name, type_))
        out.append("    u32 sum = 0;\n    for (u32 round = 0; round < 3u; ++round)\n"
                   "        sum = sum * 31u + f%d(state + round, sum);\n" % (count - 1))
        for name, type_, size in ARRAYS:
            out.append("    for (u32 i = 0; i < %du; ++i)\n        sum = sum * 33u + (u32)%s[i]%s;\n"
                       % (size, name, " + (u32)(g64[i] >> 32)" if name == "g64" else ""))
        out.append("    return sum;\n}\n\nint main(void)\n{\n    return (int)random_main();\n}\n")
        return "".join(out)


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    seed = int(sys.argv[1])
    text = Generator(seed).program(seed)
    if len(sys.argv) > 2:
        with open(sys.argv[2], "w") as f:
            f.write(text)
    else:
        sys.stdout.write(text)


if __name__ == "__main__":
    main()
