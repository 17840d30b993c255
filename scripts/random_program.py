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

With --more-kinds the program also holds 64-bit multiplies, divisions,
shifts and compares, divisions by edge constants, shifts by edge counts,
single-precision arithmetic, compares and conversions (on values that stay
finite, normal and in range, so IEEE and the console's FPU give the same
bits), packed structures (unaligned loads and stores), structure copies and
structures passed and returned by value, a variadic function, sparse switches
with fall-through and tree recursion over a stack array. Without it a seed
gives the program it always gave.

--edge-kinds (which takes in --more-kinds) further has the guest build at
another optimisation level (-O0, -O1, -Os or -O3 for the whole file), 128-bit
integers, float conversions at the edges of the integer ranges (exact values
only: the console's FPU rounds toward zero), 64-bit divisions by edge
constants and shifts by edge counts, volatile globals and locals with memory
barriers, loads, stores and packed structure copies at unaligned addresses,
stores and loads of other widths through a union, dense switches (jump
tables) and recursion hundreds of calls deep. Without it a seed gives the
program it gave with --more-kinds or with neither.

--mmi-kinds (which takes in --edge-kinds) adds straight runs of the
multimedia instructions on four quadwords (LQ, the halfword, byte and word
lane operations, PCPYLD/PCPYUD, QFSRV after MTSAB or MTSA, and the integer
moves and adds that keep a register's upper half) in guest assembly, and the
same lane by lane in C for the host.

--lane-kinds (which takes in --mmi-kinds) adds straight runs of the other
lane operations the recompiler translates: word and byte adds and
subtracts, the saturating halfword and byte forms, the word and byte
compares, PMAXW and PMINW, the logical operations, PEXTLH, PEXTUH, PPACH,
PPACW, PCPYH, the halfword left and word shifts, and HI and LO moved whole
by PMTHI, PMTLO, PMFHI and PMFLO. They come from a random stream of their
own and run from random_main only, so a seed otherwise gives the program
it gave with --mmi-kinds.

--muldiv-kinds (which takes in --lane-kinds) adds straight runs of the
multiply and divide unit on four doublewords and HI, LO, HI1 and LO1: MULT,
MULTU and MADD, MADDU in both pipelines with and without a destination,
DIV, DIVU, DIV1 and DIVU1 (zero divisors, 0x80000000 by -1 and divisors
whose low word alone is zero among the values), and the moves to and from
the four. They too draw from a stream of their own and run from random_main
only, so a seed otherwise gives the program it gave with --lane-kinds.

--branch-kinds adds, to the program any of the other options or none
gives, straight runs of
forward branches in guest assembly with the delay slots left to the program
(BEQ, BNE, BLEZ, BGTZ, BLTZ, BGEZ, BLTZAL, BGEZAL, each plain and likely,
and J) over what they skip, nested two deep, on four doublewords whose
values take in words that are not sign-extended, so the whole register
decides; delay slots that write the register their branch tests; loops of
one to eight passes closed by BNEL or BGTZ with the count's decrement in the
slot; and links checked after their targets against the address past the
slot. The host build follows the same paths in C. They draw from a stream of
their own and run from random_main only, so a seed otherwise gives the
program it gives without the option.

--fpu-kinds adds, in the same way, straight runs of the floating-point unit
in guest assembly: the accumulator forms (ADDA.S, SUBA.S, MULA.S, MADD.S,
MSUB.S, MADDA.S, MSUBA.S), MAX.S, MIN.S, SQRT.S, RSQRT.S, C.F.S, CTC1 and
CFC1 among the other arithmetic, moves and compares, and forward BC1T, BC1F,
BC1TL and BC1FL over what they skip. The generator follows every value
exactly and keeps them normal floats, the multiply-adds' products and the
roots exact, so that each result is rounded once; the host build computes
the same in C.

usage: random_program.py SEED [OUTPUT] [--more-kinds | --edge-kinds | --mmi-kinds | --lane-kinds | --muldiv-kinds |
                                        --branch-kinds | --fpu-kinds]
"""
from fractions import Fraction
import math
import random
import struct
import sys

ARRAYS = [("g32", "u32", 16), ("gs", "s32", 16), ("g16", "u16", 16), ("g8", "u8", 32), ("g64", "u64", 8)]
# The further arrays of --more-kinds: sign-extending loads.
MORE_ARRAYS = [("gc", "signed char", 16), ("gh", "short", 8)]
# Float constants exact in binary32 (the cross compiler rounds decimal ones
# toward zero, the host to nearest).
FLOAT_CONSTANTS = ["0.5f", "1.5f", "0.25f", "3.0f", "1.125f", "(-2.0f)", "0.75f"]
UNSIGNED_DIVISORS = ["1u", "2u", "3u", "7u", "10u", "0x10000u", "0x7fffffffu", "0x80000000u", "0xfffffffeu",
                     "0xffffffffu"]
SIGNED_DIVISORS = ["-1", "-2", "2", "3", "-3", "7", "-7", "0x7fffffff", "-0x7fffffff", "(-0x7fffffff - 1)"]
# --edge-kinds: 64-bit divisors, and floats whose conversions to u32 and s32
# lie at the ends of their ranges (hexadecimal, so both compilers read them
# exactly).
WIDE_UNSIGNED_DIVISORS = ["1ull", "3ull", "0xffffffffull", "0x100000000ull", "0x100000001ull",
                          "0x7fffffffffffffffull", "0x8000000000000000ull", "0xffffffffffffffffull"]
WIDE_SIGNED_DIVISORS = ["-1ll", "-2ll", "3ll", "-0x100000000ll", "0x7fffffffffffffffll",
                        "(-0x7fffffffffffffffll - 1)"]
UNSIGNED_EDGE_FLOATS = ["0.0f", "0x1.8p-1f", "0x1p31f", "0x1.fffffep31f", "0x1.fffffep30f", "0x1.65a0bcp31f",
                        "0x1p24f", "0x1.000002p24f"]
SIGNED_EDGE_FLOATS = ["(-0x1p31f)", "0x1.fffffep30f", "(-0x1.8p-1f)", "(-0x1.8p0f)", "(-0.0f)", "0x1.000001p23f",
                      "(-0x1.fffffep22f)", "(-0x1.fffffep30f)"]
OPT_LEVELS = ["O0", "O1", "O2", "Os", "O3"]
# --lane-kinds: the lane-wise operations, as (lane bits, the host's value of
# a lane from x and y, rs's and rt's lanes, and sx and sy, the same signed).
LANE_OPS = {
    "paddw": (32, "x + y"), "paddb": (8, "x + y"),
    "psubw": (32, "x - y"), "psubh": (16, "x - y"), "psubb": (8, "x - y"),
    "paddsh": (16, "saturate(sx + sy, 16)"), "paddsb": (8, "saturate(sx + sy, 8)"),
    "psubsh": (16, "saturate(sx - sy, 16)"), "psubsb": (8, "saturate(sx - sy, 8)"),
    "padduh": (16, "x + y > 0xffffu ? 0xffffu : x + y"), "paddub": (8, "x + y > 0xffu ? 0xffu : x + y"),
    "psubuh": (16, "x > y ? x - y : 0u"), "psubub": (8, "x > y ? x - y : 0u"),
    "pcgtw": (32, "sx > sy ? ~0u : 0u"), "pcgtb": (8, "sx > sy ? ~0u : 0u"),
    "pceqw": (32, "x == y ? ~0u : 0u"), "pceqh": (16, "x == y ? ~0u : 0u"), "pceqb": (8, "x == y ? ~0u : 0u"),
    "pmaxw": (32, "(u32)(sx > sy ? sx : sy)"), "pminw": (32, "(u32)(sx < sy ? sx : sy)"),
    "pand": (32, "x & y"), "por": (32, "x | y"), "pxor": (32, "x ^ y"), "pnor": (32, "~(x | y)"),
}
# Shifts by an immediate: lane bits and the value of a lane x shifted by n.
LANE_SHIFTS = {"psllh": (16, "x << n"), "psllw": (32, "x << n"), "psrlw": (32, "x >> n"),
               "psraw": (32, "(u32)(sx >> n)")}
# Lanes moved whole: rd's lane i of `bits` bits is lane `index` of `source`.
LANE_MOVES = {
    "pextlh": (16, "i % 2u ? s : t", "i / 2u"), "pextuh": (16, "i % 2u ? s : t", "4u + i / 2u"),
    "ppach": (16, "i < 4u ? t : s", "2u * (i % 4u)"), "ppacw": (32, "i < 2u ? t : s", "2u * (i % 2u)"),
    "pcpyh": (16, "t", "i < 4u ? 0u : 4u"),
}
# --muldiv-kinds: the products (signed, pipeline 1, accumulating) and
# quotients (signed, pipeline 1) by mnemonic, and the moves by the index of
# the HI, LO, HI1 or LO1 they read or write.
MULDIV_PRODUCTS = {"mult": (1, 0, 0), "multu": (0, 0, 0), "mult1": (1, 1, 0), "multu1": (0, 1, 0),
                   "madd": (1, 0, 1), "maddu": (0, 0, 1), "madd1": (1, 1, 1), "maddu1": (0, 1, 1)}
MULDIV_QUOTIENTS = {"div": (1, 0), "divu": (0, 0), "div1": (1, 1), "divu1": (0, 1)}
MULDIV_MOVES = {"hi": 0, "lo": 1, "hi1": 2, "lo1": 3}
# --branch-kinds: the branches on one register or two, as (the host's test of
# x and y, the operands' s64 values, whether the branch links), their likely
# forms by the same test with an "l" appended.
BRANCHES = {"beq": ("x == y", 2, 0), "bne": ("x != y", 2, 0), "blez": ("x <= 0", 1, 0),
            "bgtz": ("x > 0", 1, 0), "bltz": ("x < 0", 1, 0), "bgez": ("x >= 0", 1, 0),
            "bltzal": ("x < 0", 1, 1), "bgezal": ("x >= 0", 1, 1)}
# What a delay slot or a skipped instruction does: the host's value of rd
# from s and t (u64) and an immediate.
BRANCH_BODY = {"daddu": "s + t", "dsubu": "s - t", "addu": "(u64)(s64)(s32)(u32)(s + t)",
               "subu": "(u64)(s64)(s32)(u32)(s - t)",
               "xor": "s ^ t", "or": "s | t", "and": "s & t", "nor": "~(s | t)",
               "slt": "(s64)s < (s64)t", "sltu": "s < t", "daddiu": "s + (u64)(s64)imm",
               "dsra32": "(u64)((s64)t >> (32 + (imm & 31)))", "dsll32": "t << (32 + (imm & 31))",
               "lui": "(u64)(s64)(s32)(u32)((u64)(imm & 0xffff) << 16)"}
# Doublewords at the edges of the divide and the sign extensions.
MULDIV_EDGES = ["0ull", "1ull", "2ull", "0xffffffffffffffffull", "0xffffffff80000000ull", "0x80000000ull",
                "0x7fffffffull", "0x100000000ull", "0xffffffffull", "0xfffffffeull", "0x8000000000000000ull"]


# --fpu-kinds: the COP1 forms outside the compiler's own code (the
# accumulator forms, MAX.S and MIN.S, SQRT.S and RSQRT.S, C.F.S, CFC1 and
# CTC1) among the plainer ones, on values the generator follows exactly:
# every operand and result a normal float, the products of the multiply-adds
# exact (so a fused and an unfused multiply-add agree) and the roots of
# RSQRT.S exact too, so each result has a single rounding.
FPU_CONTROLS = [0, 0x800000, 0x100000, 0x900000]
FPU_COND = 0x800000


def fpu_round(x):
    """x rounded to binary32 (to nearest, ties to even), or None when the
    result is zero or not a normal float."""
    if x == 0:
        return None
    a = abs(x)
    e = a.numerator.bit_length() - a.denominator.bit_length()
    while Fraction(2) ** e > a:
        e -= 1
    while Fraction(2) ** (e + 1) <= a:
        e += 1
    m = a / Fraction(2) ** (e - 23)
    n = m.numerator // m.denominator
    rest = m - n
    if rest > Fraction(1, 2) or (rest == Fraction(1, 2) and n % 2):
        n += 1
    if n == 1 << 24:
        n, e = 1 << 23, e + 1
    if e < -126 or e > 127:
        return None
    return (1 if x > 0 else -1) * n * Fraction(2) ** (e - 23)


def fpu_exact_root(x):
    if x <= 0:
        return None
    p, q = math.isqrt(x.numerator), math.isqrt(x.denominator)
    return Fraction(p, q) if p * p == x.numerator and q * q == x.denominator else None


def fpu_bits(x):
    return struct.unpack("<I", struct.pack("<f", float(x)))[0]


class FpuRun:
    """One straight run: f0-f7 followed exactly, ACC, FCR31 and the slots of
    gfo it stores."""

    def __init__(self, r, name):
        self.r, self.name = r, name
        self.v = [None] * 8
        self.acc = None
        self.fcr = 0
        self.ops, self.host = [], []
        self.labels = 0
        self.reads = 0

    def short(self):
        r = self.r
        return r.choice((1, -1)) * (2 * r.randint(0, 31) + 1) * Fraction(2) ** r.randint(-8, 8)

    def load(self, d, x):
        self.v[d] = x
        return ["li $8, 0x%08x" % fpu_bits(x), "mtc1 $8, $f%d" % d], "f[%d] = fpu_float(0x%08xu);" % (d, fpu_bits(x))

    # One instruction that is no branch, as (its asm lines, the host's
    # statement), its effect on the followed state applied; None when the
    # operands drawn do not keep the values normal and exact.
    def step(self, op):
        r = self.r
        d, s, t = r.randint(0, 7), r.randint(0, 7), r.randint(0, 7)
        vs, vt = self.v[s], self.v[t]
        fd, fs, ft = "$f%d" % d, "$f%d" % s, "$f%d" % t
        hs, ht = "f[%d]" % s, "f[%d]" % t
        arith = {"add.s": "+", "sub.s": "-", "mul.s": "*", "div.s": "/"}
        if op in arith:
            x = fpu_round({"+": vs + vt, "-": vs - vt, "*": vs * vt, "/": vs / vt}[arith[op]])
            if x is None:
                return None
            self.v[d] = x
            return ["%s %s, %s, %s" % (op, fd, fs, ft)], "f[%d] = %s %s %s;" % (d, hs, arith[op], ht)
        if op in ("mov.s", "neg.s", "abs.s"):
            self.v[d] = {"mov.s": vs, "neg.s": -vs, "abs.s": abs(vs)}[op]
            return ["%s %s, %s" % (op, fd, fs)], "f[%d] = %s;" % (d, {"mov.s": hs, "neg.s": "-" + hs,
                                                                     "abs.s": "__builtin_fabsf(%s)" % hs}[op])
        if op in ("max.s", "min.s"):
            self.v[d] = max(vs, vt) if op == "max.s" else min(vs, vt)
            return (["%s %s, %s, %s" % (op, fd, fs, ft)],
                    "f[%d] = %s %s %s ? %s : %s;" % (d, hs, ">" if op == "max.s" else "<", ht, hs, ht))
        if op in ("sqrt.s", "rsqrt.s"):
            squares = [i for i in range(8) if fpu_exact_root(self.v[i]) is not None]
            if squares:
                t = r.choice(squares)
                vt, ft, ht = self.v[t], "$f%d" % t, "f[%d]" % t
            root = fpu_exact_root(vt)
            if root is None:
                return None
            x = root if op == "sqrt.s" else fpu_round(vs / root)
            if x is None:
                return None
            self.v[d] = x
            if op == "sqrt.s":
                # The R5900 reads SQRT.S's operand from ft, where the GNU
                # assembler would leave zero (it writes fs): the word itself.
                return ([".word 0x%08x # sqrt.s %s, %s" % (0x46000004 | t << 16 | d << 6, fd, ft)],
                        "f[%d] = __builtin_sqrtf(%s);" % (d, ht))
            return ["rsqrt.s %s, %s, %s" % (fd, fs, ft)], "f[%d] = %s / __builtin_sqrtf(%s);" % (d, hs, ht)
        if op in ("adda.s", "suba.s", "mula.s"):
            x = fpu_round({"adda.s": vs + vt, "suba.s": vs - vt, "mula.s": vs * vt}[op])
            if x is None:
                return None
            self.acc = x
            return ["%s %s, %s" % (op, fs, ft)], "acc = %s %s %s;" % (hs, {"adda.s": "+", "suba.s": "-",
                                                                          "mula.s": "*"}[op], ht)
        if op in ("madd.s", "msub.s", "madda.s", "msuba.s"):
            product = vs * vt
            if self.acc is None or fpu_round(product) != product:
                return None
            sign = "+" if op.startswith("madd") else "-"
            x = fpu_round(self.acc + product if sign == "+" else self.acc - product)
            if x is None:
                return None
            if op.endswith("a.s"):
                self.acc = x
                return ["%s %s, %s" % (op, fs, ft)], "acc = acc %s %s * %s;" % (sign, hs, ht)
            self.v[d] = x
            return ["%s %s, %s, %s" % (op, fd, fs, ft)], "f[%d] = acc %s %s * %s;" % (d, sign, hs, ht)
        if op in ("c.f.s", "c.eq.s", "c.lt.s", "c.le.s"):
            c = {"c.f.s": False, "c.eq.s": vs == vt, "c.lt.s": vs < vt, "c.le.s": vs <= vt}[op]
            self.fcr = self.fcr & ~FPU_COND | (FPU_COND if c else 0)
            test = {"c.f.s": "0", "c.eq.s": "==", "c.lt.s": "<", "c.le.s": "<="}[op]
            test = test if op == "c.f.s" else "(%s %s %s)" % (hs, test, ht)
            return ["%s %s, %s" % (op, fs, ft)], "fcr = (fcr & ~0x800000u) | (u32)%s << 23;" % test
        if op == "ctc1":
            self.fcr = r.choice(FPU_CONTROLS)
            return ["li $8, 0x%x" % self.fcr, "ctc1 $8, $31"], "fcr = 0x%xu;" % self.fcr
        if op == "cfc1":
            slot = 9 + self.reads % 3
            self.reads += 1
            return ["cfc1 $8, $31", "sw $8, %d(%%0)" % (4 * slot)], "gfo[%d] = fcr;" % slot
        # A square now and then, for the roots.
        x = self.short()
        return self.load(d, x * x if r.random() < 0.4 else x)

    def item(self, ops):
        for _ in range(30):
            got = self.step(self.r.choice(ops))
            if got is not None:
                return got
        return None

    def state(self):
        return list(self.v), self.acc, self.fcr, self.reads

    def restore(self, state):
        self.v, self.acc, self.fcr, self.reads = list(state[0]), state[1], state[2], state[3]

    # A forward branch on C over what it skips, its delay slot one
    # instruction; the followed state is that of the path taken (C is known
    # here), what the path leaves out drawn on a copy.
    def branch(self, ops, single):
        form = self.r.choice(("bc1t", "bc1f", "bc1tl", "bc1fl"))
        taken = bool(self.fcr & FPU_COND) == (form[3] == "t")
        likely = form.endswith("l")
        before = self.state()
        slot = self.item(single)
        if slot is None:
            return None
        if taken:
            after = self.state()
            skipped = self.item(ops)
            self.restore(after)
        else:
            if likely:
                self.restore(before)
            skipped = self.item(ops)
        if skipped is None:
            self.restore(before)
            return None
        self.labels += 1
        label = ".L%s_%d" % (self.name, self.labels)
        asm = ["%s %s" % (form, label)] + slot[0] + skipped[0] + [label + ":"]
        host = ("{ const int taken = (fcr >> 23 & 1u) == %du; if (%s) { %s } if (!taken) { %s } }"
                % (form[3] == "t", "taken" if likely else "1", slot[1], skipped[1]))
        return asm, host


# The forms each run draws from, the ones it is about twice as often; those
# of one instruction may fill a delay slot.
FPU_SINGLE = (["madd.s", "msub.s", "adda.s", "suba.s", "mula.s", "madda.s", "msuba.s", "max.s", "min.s", "sqrt.s",
               "rsqrt.s", "c.f.s"] * 2 + ["add.s", "sub.s", "mul.s", "div.s", "mov.s", "neg.s", "abs.s", "c.eq.s",
                                          "c.lt.s", "c.le.s"])
FPU_OPS = FPU_SINGLE + ["ctc1", "cfc1", "cfc1", "load", "load"]


def fpu_function(r, name):
    run = FpuRun(r, name)
    # The slots a run may leave unwritten start at zero, so a second call
    # gives what the first did.
    ops = [".set push", ".set noreorder", "cfc1 $9, $31"] + ["sw $0, %d(%%0)" % (4 * i) for i in range(8, 12)]
    host = ["gfo[%d] = 0;" % i for i in range(8, 12)]
    for got in [run.step("ctc1")] + [run.load(d, run.short()) for d in range(8)]:
        ops += got[0]
        host.append(got[1])
    for _ in range(r.randint(8, 24)):
        got = run.branch(FPU_OPS, FPU_SINGLE) if r.random() < 0.15 else run.item(FPU_OPS)
        if got is not None:
            ops += got[0]
            host.append(got[1])
    # ACC seen through a multiply-add of +0.0 by itself.
    if run.acc is not None:
        ops += ["mtc1 $0, $f8", "madd.s $f9, $f8, $f8", "swc1 $f9, 32(%0)"]
        host.append("f[8] = 0.0f; gfo[8] = fpu_u32(acc + f[8] * f[8]);")
    ops += ["swc1 $f%d, %d(%%0)" % (i, 4 * i) for i in range(8)]
    ops += ["cfc1 $8, $31", "sw $8, 48(%0)", "ctc1 $9, $31", ".set pop"]
    host.append("gfo[12] = fcr;")
    return ("NOINLINE void %s(void)\n{\n#ifdef __mips__\n    __asm__ volatile(\"%s\"\n"
            "                     :\n                     : \"r\"(gfo)\n"
            "                     : \"$8\", \"$9\", %s, \"memory\");\n#else\n"
            "    float f[9];\n    float acc = 0.0f;\n    u32 fcr = 0;\n    (void)acc;\n%s"
            "    for (u32 i = 0; i < 8u; ++i)\n        gfo[i] = fpu_u32(f[i]);\n#endif\n}\n\n"
            % (name, "\\n\\t".join(ops), ", ".join('"$f%d"' % i for i in range(10)),
               "".join("    %s\n" % h for h in host)))


FPU_HELPERS = ("static u32 gfo[13];\n\n"
               "#ifndef __mips__\nstatic float fpu_float(u32 x)\n{\n    float f;\n"
               "    __builtin_memcpy(&f, &x, sizeof f);\n    return f;\n}\n\n"
               "static u32 fpu_u32(float f)\n{\n    u32 x;\n    __builtin_memcpy(&x, &f, sizeof x);\n"
               "    return x;\n}\n#endif\n\n")


# A straight run on the four quadwords at gm: the guest loads them into $8-$11,
# runs the instructions and stores them back; the host build runs its model of
# each on a copy.
def quad_run_function(name, params, inputs, extra_clobbers, ops, host):
    guest = "\\n\\t".join(["lq $8, 0(%0)", "lq $9, 16(%0)", "lq $10, 32(%0)", "lq $11, 48(%0)"] + ops +
                          ["sq $8, 0(%0)", "sq $9, 16(%0)", "sq $10, 32(%0)", "sq $11, 48(%0)"])
    return ("NOINLINE void %s(%s)\n{\n#ifdef __mips__\n    __asm__ volatile(\"%s\"\n"
            "                     :\n                     : %s\n"
            "                     : \"$8\", \"$9\", \"$10\", \"$11\", %s\"memory\");\n#else\n"
            "    const Quad zero = {{0, 0}};\n    (void)zero;\n    Quad q[4];\n    __builtin_memcpy(q, gm, sizeof q);\n%s"
            "    __builtin_memcpy(gm, q, sizeof q);\n#endif\n}\n\n" % (name, params, guest, inputs, extra_clobbers, "".join(host)))


# A straight run on doublewords of `array` in $8-$12 (the muldiv and branch
# kinds): the guest runs ops in assembly, the host its model between the
# copies in and out.
def doubleword_run_function(name, array, first, edges, ops, clobbers, host_in, host, host_out):
    return ("NOINLINE void %s(u32 k)\n{\n    %s\n%s#ifdef __mips__\n"
            "    __asm__ volatile(\"%s\"\n                     :\n                     : \"r\"(%s)\n"
            "                     : \"$8\", \"$9\", \"$10\", \"$11\", \"$12\", %s\"memory\");\n"
            "#else\n%s%s%s#endif\n}\n\n"
            % (name, first, edges, "\\n\\t".join(ops), array, clobbers, host_in, "".join(host), host_out))


# Up to most stores of edge doublewords into array[0..top].
def edge_stores(stream, array, top, most):
    return "".join("    %s[%d] = %s;\n" % (array, stream.randint(0, top), stream.choice(MULDIV_EDGES))
                   for _ in range(stream.randint(0, most)))


# random_main's calls of the doubleword runs: array's 2^bits words filled
# from a generator of their own (state goes on as without them), then each
# run and two of its words into the sum.
def doubleword_calls(out, names, array, var, start, bits, shift):
    size = 1 << bits
    if names:
        out.append("    u64 %s = %s;\n    for (u32 i = 0; i < %du; ++i) {\n"
                   "        %s = %s * 6364136223846793005ull + 1442695040888963407ull;\n"
                   "        %s[i] = %s ^ (%s >> %d);\n    }\n" % (var, start, size, var, var, array, var, var, shift))
    for name in names:
        out.append("    %s(sum);\n    sum = sum * 31u + (u32)%s[sum & %du] + (u32)(%s[sum >> %d & %du] >> 32);\n"
                   % (name, array, size - 1, array, bits, size - 1))


# One to three straight runs named prefix0.., their count drawn from stream.
def straight_runs(out, stream, prefix, make):
    names = ["%s%d" % (prefix, i) for i in range(stream.randint(1, 3))]
    for name in names:
        out.append(make(name))
    return names


class Generator:
    def __init__(self, seed, more=False, edge=False, mmi=False, lanes=False, muldiv=False, branches=False,
                 fpu=False):
        self.r = random.Random(seed)
        self.fpu = fpu
        self.fpu_r = random.Random("fpu %d" % seed)
        self.branches = branches
        self.branch_r = random.Random("branch %d" % seed)
        self.muldiv = muldiv
        self.muldiv_r = random.Random("muldiv %d" % seed)
        lanes = lanes or muldiv
        self.lanes = lanes
        self.lane_r = random.Random(seed * 2 + 1)
        self.functions = []
        self.depth = 0
        self.has_table = False
        self.more = more or edge or mmi or lanes
        self.edge = edge or mmi or lanes
        self.mmi = mmi or lanes
        self.mmi_functions = []
        self.arrays = ARRAYS + MORE_ARRAYS if self.more else ARRAYS

    def pick(self, *options):
        return self.r.choice(options)

    def const(self):
        return self.pick(str(self.r.randint(0, 9)) + "u", hex(self.r.getrandbits(32)) + "u",
                         hex(self.r.getrandbits(16)) + "u", "0x80000000u", "0xffffffffu")

    def var(self):
        return self.pick("a", "b", "x0", "x1", "x2", "x3")

    def element(self):
        name, _, size = self.r.choice(self.arrays)
        return "%s[(%s) & %du]" % (name, self.expr(1), size - 1), name

    def expr(self, depth=0):
        if depth >= 3 or self.r.random() < 0.25:
            return self.pick(self.var(), self.var(), self.const())
        if self.edge and self.r.random() < 0.15:
            return self.edge_expr(depth)
        if self.more and self.r.random() < 0.3:
            return self.more_expr(depth)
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
        if self.mmi_functions and self.r.random() < 0.08:
            return "%s%s(%s);\n" % (pad, self.r.choice(self.mmi_functions), self.expr(1))
        if self.edge and self.r.random() < 0.15:
            return self.edge_statement(indent)
        if self.more and self.r.random() < 0.25:
            return self.more_statement(indent)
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
            type_ = next(t for n, t, _ in self.arrays if n == name)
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

    # --more-kinds: expressions giving a u32.
    def more_expr(self, depth):
        a = self.expr(depth + 1)
        b = self.expr(depth + 1)
        k = self.r.random()
        if k < 0.12:
            return "(u32)(%s)" % self.pick("w * (u64)(%s)" % a, "(w * (w | 1u)) >> %d" % self.r.randint(0, 63),
                                          "((u64)(%s) * (u64)(%s)) >> 32" % (a, b),
                                          "((s64)(s32)(%s) * (s32)(%s)) >> %d" % (a, b, self.r.randint(0, 63)),
                                          "(u64)(%s) * (%s) + w" % (a, b))
        if k < 0.22:
            return "(u32)(%s)" % self.pick("w / ((u64)(%s) | 1u)" % a, "w %% (((u64)(%s) << %d) | 3u)" % (
                a, self.r.randint(0, 31)), "(s64)w / (s64)(((%s) & 0x7fffffffu) | 1u)" % a,
                "(s64)w %% -(s64)(((%s) & 0xffffu) | 2u)" % a, "(s64)(w ^ (u64)(%s)) / -(s64)((w >> %d) | 2u)" % (
                    a, self.r.randint(1, 63)))
        if k < 0.32:
            return "(u32)(%s)" % self.pick("w << ((%s) & 63u)" % a, "w >> ((%s) & 63u)" % a,
                                          "(s64)w >> ((%s) & 63u)" % a, "(s64)w >> 63", "w >> 32", "w << 32 >> 31",
                                          "(s64)(w << %d) >> %d" % (self.r.randint(0, 63), self.r.randint(0, 63)))
        if k < 0.4:
            return "(u32)(%s)" % self.pick("w < (u64)(s64)(s32)(%s)" % a, "(s64)w >= (s64)(s32)(%s)" % a,
                                          "w == ((u64)(%s) << 32 | (%s))" % (a, b), "(s64)w < 0",
                                          "(s64)w > (s64)(w >> %d)" % self.r.randint(1, 63))
        if k < 0.5:
            return self.pick("((%s) %s %s)" % (a, self.pick("/", "%"), self.r.choice(UNSIGNED_DIVISORS)),
                             "(u32)((s32)((%s) | 1u) %s %s)" % (a, self.pick("/", "%"), self.r.choice(SIGNED_DIVISORS)),
                             "(u32)((s32)((%s) | 1u) %s (s32)((%s) | 0x80000000u))" % (a, self.pick("/", "%"), b))
        if k < 0.56:
            return self.pick("((%s) << 31)" % a, "((%s) >> 31)" % a, "(u32)((s32)(%s) >> 31)" % a,
                             "((%s) << %d >> %d)" % (a, self.r.randint(0, 31), self.r.randint(0, 31)),
                             "((%s) << ((%s) & 31u) >> 31)" % (a, b))
        if k < 0.74:
            return self.float_to_u32()
        if k < 0.84:
            field = self.pick("word", "half", "tag", "wide >> %d" % self.r.randint(0, 63))
            return "(u32)(gp[(%s) & 3u].%s)" % (a, field)
        if k < 0.9:
            return "(u32)gb[(%s) %% 3u].%s" % (a, self.pick("v[(%s) %% 5u]" % b, "h[(%s) %% 3u]" % b,
                                                           "b[(%s) %% 3u]" % b))
        if k < 0.93:
            return self.varargs_call()
        if k < 0.96:
            return "(u32)narrow((signed char)(%s), (short)(%s), (u8)(%s), (u16)(%s))" % (a, b, self.expr(2),
                                                                                         self.expr(2))
        return "%s((%s), %s)" % (self.pick("pick", "tail"), a, b)

    def varargs_call(self):
        n = self.r.randint(0, 10)
        args = ["(u64)(%s)" % self.expr(2) if i % 3 == 2 else "(u32)(%s)" % self.expr(2) for i in range(n)]
        # Words past the count fill the argument registers: the variadic
        # prologue stores every one of them, and a register the program left
        # dead holds no value both builds agree on.
        args += ["0u"] * (7 - n)
        return "vmix(%s)" % ", ".join(["%du" % n] + args)

    # A float of magnitude in [1, 2), or an exact constant. The guest
    # compiler folds constants rounding toward zero, so a divisor is never
    # one and fbits is no inline function: only exact results are folded.
    def float_leaf(self, divisor=False):
        k = self.r.random()
        if k < 0.4:
            return "fbits(%s)" % self.expr(2)
        if k < 0.7 or divisor:
            return "gf[(%s) & 7u]" % self.expr(2)
        return self.r.choice(FLOAT_CONSTANTS)

    # At most 160 in magnitude, never a NaN, an infinity or a denormal:
    # divisors are leaves in [1, 2).
    def float_expr(self, depth=0):
        if depth >= 3 or self.r.random() < 0.3:
            return self.float_leaf()
        k = self.r.random()
        if k < 0.7:
            return "(%s %s %s)" % (self.float_expr(depth + 1), self.pick("+", "-", "*"), self.float_expr(depth + 1))
        if k < 0.8:
            return "(%s / %s)" % (self.float_expr(depth + 1), self.float_leaf(True))
        if k < 0.87:
            return "(%s %s %s ? %s : %s)" % (self.float_leaf(), self.pick("<", "<=", "==", ">"), self.float_leaf(),
                                             self.float_expr(depth + 1), self.float_expr(depth + 1))
        if k < 0.94:
            return "fmix(%s, %s)" % (self.float_leaf(), self.float_leaf())
        return "(-%s)" % self.float_leaf()

    def float_to_u32(self):
        k = self.r.random()
        f = self.float_expr(1)
        if k < 0.35:
            return "(u32)(s32)(%s * %s)" % (f, self.pick("65536.0f", "256.0f", "1.0f", "0.5f"))
        if k < 0.5:
            return "(u32)(__builtin_fabsf(%s) * %s)" % (f, self.pick("65536.0f", "3.0f", "1.0f"))
        if k < 0.7:
            return "(u32)(%s %s %s)" % (f, self.pick("<", "<=", "==", "!=", ">", ">="), self.float_expr(1))
        if k < 0.85:
            # Integers up to 2^23 convert exactly.
            return "(u32)(s32)(from_int((s32)(%s) >> %d) * %s + %s)" % (
                self.expr(2), self.r.randint(9, 31), self.pick("0.75f", "-1.5f", "1.0f"), f)
        return "float_bits(%s)" % f

    # --more-kinds: statements.
    def more_statement(self, indent):
        pad = "    " * indent
        k = self.r.random()
        if k < 0.2:
            value = self.pick("fbits(%s)" % self.expr(1), "gf[(%s) & 7u]" % self.expr(2),
                              "-gf[(%s) & 7u]" % self.expr(2), "__builtin_fabsf(gf[(%s) & 7u])" % self.expr(2))
            return "%sgf[(%s) & 7u] = %s;\n" % (pad, self.expr(1), value)
        if k < 0.4:
            field, value = self.pick(("word", "(u32)(%s)"), ("half", "(u16)(%s)"), ("tag", "(u8)(%s)"),
                                     ("wide", "w ^ (u64)(%s)"))
            return "%sgp[(%s) & 3u].%s = %s;\n" % (pad, self.expr(1), field, value % self.expr(1))
        if k < 0.5:
            return "%sgp[(%s) & 3u] = gp[(%s) & 3u];\n" % (pad, self.expr(1), self.expr(1))
        if k < 0.58:
            return "%sgb[(%s) & 1u] = %s;\n" % (pad, self.expr(1), self.pick(
                "gb[2]", "bigmix(gb[(%s) %% 3u], %s)" % (self.expr(2), self.expr(2))))
        if k < 0.66:
            field, type_ = self.pick(("v[(%s) %% 5u]", "u32"), ("h[(%s) %% 3u]", "u16"), ("b[(%s) %% 3u]", "u8"))
            return "%sgb[(%s) %% 3u].%s = (%s)(%s);\n" % (pad, self.expr(1), field % self.expr(2), type_, self.expr(1))
        if k < 0.74 and self.depth < 2:
            return self.sparse_switch(indent)
        if k < 0.82:
            return "%sx%d ^= recurse2((%s) & 7u, %s, w);\n" % (pad, self.r.randint(0, 3), self.expr(1), self.expr(2))
        if k < 0.9:
            return "%sx%d += %s;\n" % (pad, self.r.randint(0, 3), self.varargs_call())
        if k < 0.94:
            return "%sw ^= wide_mix(w, %s, (u64)(%s) << %d);\n" % (pad, self.expr(1), self.expr(1),
                                                                    self.r.randint(0, 32))
        return "%sw %s;\n" % (pad, self.pick("*= (u64)(%s) | 1u" % self.expr(1), "/= (u64)(%s) | 1u" % self.expr(1),
                                             "= (s64)w / -(s64)(((%s) & 0xffu) | 2u)" % self.expr(1),
                                             "+= (u64)(s64)(s32)(%s) * (s32)(%s)" % (self.expr(1), self.expr(1))))

    # Cases spread over 0..31 (a table or a search), some falling through.
    def sparse_switch(self, indent):
        pad = "    " * indent
        self.depth += 1
        values = sorted(self.r.sample(range(32), self.r.randint(3, 12)))
        cases = ""
        for v in values:
            ending = self.pick("break;", "break;", "__attribute__((fallthrough));")
            cases += "%scase %d:\n%s%s    %s\n" % (pad, v, self.block(indent + 1, 2), pad, ending)
        text = "%sswitch ((%s) & 31u) {\n%s%sdefault:\n%s    x1 += 0x3c3cu;\n%s}\n" % (
            pad, self.expr(1), cases, pad, pad, pad)
        self.depth -= 1
        return text

    # The helpers and data of --more-kinds, ahead of the random functions.
    def more_helpers(self):
        cases = ""
        for v in sorted(self.r.sample(range(16), self.r.randint(4, 12))):
            cases += "    case %d:\n        return %s;\n" % (v, self.pick(
                "v + %s" % self.const(), "v ^ (v >> %d)" % self.r.randint(1, 31), "v * %s" % self.const(),
                "(v << %d) | %d" % (self.r.randint(0, 31), v), "~v"))
        return (
            "static float gf[8];\n"
            "static struct __attribute__((packed)) Packed {\n    u8 tag;\n    u32 word;\n    u16 half;\n"
            "    u64 wide;\n} gp[4];\n"
            "struct Big {\n    u32 v[5];\n    u16 h[3];\n    u8 b[3];\n};\nstatic struct Big gb[3];\n\n"
            "static u32 float_bits(float f)\n{\n    union {\n        float f;\n        u32 u;\n    } v;\n"
            "    v.f = f;\n    return v.u;\n}\n\n"
            "/* A float in [1, 2) from the low 23 bits. */\n"
            "NOINLINE static float fbits(u32 x)\n{\n    union {\n        float f;\n        u32 u;\n    } v;\n"
            "    v.u = 0x3f800000u | (x & 0x7fffffu);\n    return v.f;\n}\n\n"
            "/* GCC 12 cannot always allocate registers for an int-to-float conversion\n"
            "   with this ABI, so the guest spells out MTC1 and CVT.S.W. */\n"
            "#ifdef __mips__\nstatic float from_int(s32 x)\n{\n    float f;\n"
            "    __asm__(\"mtc1 %%1, %%0\\n\\tcvt.s.w %%0, %%0\" : \"=f\"(f) : \"r\"(x));\n    return f;\n}\n"
            "#else\nstatic float from_int(s32 x) { return (float)x; }\n#endif\n\n"
            "NOINLINE float fmix(float x, float y)\n{\n    return x * y - (x + 0.5f) / (__builtin_fabsf(y) + 1.0f);\n}\n\n"
            "NOINLINE struct Big bigmix(struct Big b, u32 k)\n{\n    b.v[k %% 5u] ^= k;\n    b.h[1] += (u16)k;\n"
            "    b.b[k %% 3u] = (u8)(b.b[0] + 1u);\n    return b;\n}\n\n"
            "/* Counts words then every third one a 64-bit word. */\n"
            "NOINLINE u32 vmix(u32 n, ...)\n{\n    __builtin_va_list ap;\n    __builtin_va_start(ap, n);\n"
            "    u32 s = n;\n    for (u32 i = 0; i < n; ++i) {\n        if (i %% 3u == 2u)\n"
            "            s = s * 31u + (u32)(__builtin_va_arg(ap, u64) >> 7);\n        else\n"
            "            s ^= __builtin_va_arg(ap, u32) + i;\n    }\n    __builtin_va_end(ap);\n    return s;\n}\n\n"
            "NOINLINE u32 recurse2(u32 n, u32 v, u64 z)\n{\n    u32 t[4];\n    for (u32 i = 0; i < 4u; ++i)\n"
            "        t[i] = v ^ (u32)(z >> (8u * i));\n    if (n < 2)\n        return t[v & 3u] + n;\n"
            "    return recurse2(n - 1, t[1] + t[2], z * 3u + n) ^ recurse2(n - 2, t[3], z >> 1);\n}\n\n"
            "NOINLINE u32 pick(u32 k, u32 v)\n{\n    switch (k & 15u) {\n%s    }\n    return v;\n}\n\n"
            "/* Narrow arguments arrive extended by their types. */\n"
            "NOINLINE s32 narrow(signed char c, short h, u8 b, u16 u)\n{\n"
            "    return c * 3 + h - (s32)b * 5 + (s32)(u ^ 0x8001u);\n}\n\n"
            "NOINLINE u64 wide_mix(u64 x, u32 k, u64 y)\n{\n"
            "    return (x >> (k & 63u)) ^ (y * 0x9e3779b97f4a7c15ull) ^ ((u64)(s64)(s32)k << 7);\n}\n\n"
            "/* Calls in the tail position, left as jumps. */\n"
            "NOINLINE u32 tail(u32 a, u32 b)\n{\n    if (a & 1u)\n        return pick(b, a);\n"
            "    if (a & 2u)\n        return recurse(a & 7u, b);\n    return (u32)wide_mix(a, b, b);\n}\n\n" % cases)

    # --edge-kinds: expressions giving a u32.
    def edge_expr(self, depth):
        a = self.expr(depth + 1)
        b = self.expr(depth + 1)
        k = self.r.random()
        if k < 0.12:
            return "(u32)(%s)" % self.pick("gq[(%s) & 1u] >> %d" % (a, self.r.randint(0, 127)), "gq[0] %s gq[1]" % (
                self.pick("<", ">=", "==")), "qmix(gq[(%s) & 1u], w, %s) >> %d" % (a, b, self.r.randint(0, 127)),
                "((u128)(%s) << %d) >> %d" % (a, self.r.randint(0, 96), self.r.randint(0, 127)))
        if k < 0.3:
            return self.pick("(u32)fedge_u[(%s) & 7u]" % a, "(u32)(s32)fedge_s[(%s) & 7u]" % a,
                             "(u32)(fedge_u[(%s) & 7u] %s 0x1p31f)" % (a, self.pick(">=", "<", "==")),
                             "float_bits(from_u32((%s) & 0xffffff00u))" % a,
                             "float_bits(from_s32((s32)((%s) & 0xffffff80u)))" % a,
                             "(u32)from_u32((%s) & 0xffffff00u)" % a,
                             "(u32)(s32)from_s32((s32)((%s) & 0xffffff80u))" % a)
        if k < 0.45:
            return self.pick("(u32)(w %s %s)" % (self.pick("/", "%"), self.r.choice(WIDE_UNSIGNED_DIVISORS)),
                             "(u32)((w >> 32) ^ (w %s %s))" % (self.pick("/", "%"), self.r.choice(
                                 WIDE_UNSIGNED_DIVISORS)),
                             "(u32)((s64)(w | 1u) %s %s)" % (self.pick("/", "%"), self.r.choice(WIDE_SIGNED_DIVISORS)),
                             "(u32)(w / ((u64)(%s) << 32 | 1u))" % a)
        if k < 0.58:
            return "(u32)(%s)" % self.pick("w << (31u + ((%s) & 3u)) >> 32" % a, "(s64)w >> (62u + ((%s) & 1u))" % a,
                                          "w >> (((%s) & 1u) ? 63u : 32u)" % a, "(u64)(s64)(s32)(%s) >> 32" % a,
                                          "((u64)(%s) * 0x100000001ull) >> ((%s) & 63u)" % (a, b),
                                          "(s64)(s32)(%s) >> (31u + ((%s) & 1u))" % (a, b))
        if k < 0.66:
            return "gvol[(%s) & 3u]" % a
        if k < 0.78:
            return self.pick("load32(gbuf + (%s) %% 45u)" % a, "(u32)(load64(gbuf + (%s) %% 41u) >> %d)" % (
                a, self.r.randint(0, 32)), "(u32)(gun.%s)" % self.pick("b[(%s) & 7u]" % a, "h[(%s) & 3u]" % a,
                                                                      "w[(%s) & 1u]" % a, "d >> %d" % self.r.randint(0, 63)))
        if k < 0.88:
            return "dense(%s, %s)" % (a, b)
        if k < 0.94:
            return "deep(%du + ((%s) & 127u), %s)" % (self.r.randint(100, 400), a, b)
        return "vol_loop(%s, %s)" % (a, b)

    # --edge-kinds: statements.
    def edge_statement(self, indent):
        pad = "    " * indent
        k = self.r.random()
        if k < 0.18:
            q = "gq[(%s) & 1u]" % self.expr(1)
            s = self.r.randint(1, 127)
            return pad + self.pick("%s += (u128)w << %d;" % (q, self.r.randint(0, 64)),
                                   "%s ^= %s >> %d;" % (q, q, s), "%s -= (u128)(%s) << %d;" % (q, self.expr(1), s),
                                   "gq[(%s) & 1u] = (gq[0] << %d) | (gq[1] >> %d);" % (self.expr(1), s, 128 - s),
                                   "%s = qmix(gq[(%s) & 1u], w, %s);" % (q, self.expr(1), self.expr(1)),
                                   "w ^= (u64)(gq[(%s) & 1u] >> %d);" % (self.expr(1), self.r.randint(0, 64))) + "\n"
        if k < 0.32:
            text = "%sgvol[(%s) & 3u] = %s;\n" % (pad, self.expr(1), self.expr(1))
            if self.r.random() < 0.5:
                text += "%s__sync_synchronize();\n" % pad
            return text
        if k < 0.52:
            return pad + self.pick("store32(gbuf + (%s) %% 45u, %s);" % (self.expr(1), self.expr(1)),
                                   "store64(gbuf + (%s) %% 41u, w ^ (u64)(%s));" % (self.expr(1), self.expr(1)),
                                   "__builtin_memcpy(gbuf + (%s) %% 34u, &gp[(%s) & 3u], sizeof gp[0]);" % (
                                       self.expr(1), self.expr(1)),
                                   "__builtin_memcpy(&gp[(%s) & 3u], gbuf + (%s) %% 34u, sizeof gp[0]);" % (
                                       self.expr(1), self.expr(1)),
                                   "__builtin_memcpy(&godd[(%s) & 1u].s, gbuf + (%s) %% 37u, sizeof godd[0].s);" % (
                                       self.expr(1), self.expr(1)),
                                   "godd[(%s) & 1u].s = godd[(%s) & 1u].s;" % (self.expr(1), self.expr(1))) + "\n"
        if k < 0.66:
            return pad + self.pick("gun.b[(%s) & 7u] = (u8)(%s);" % (self.expr(1), self.expr(1)),
                                   "gun.h[(%s) & 3u] = (u16)(%s);" % (self.expr(1), self.expr(1)),
                                   "gun.w[(%s) & 1u] = %s;" % (self.expr(1), self.expr(1)),
                                   "gun.d = w + (%s);" % self.expr(1)) + "\n"
        if k < 0.8 and self.depth < 2:
            return self.dense_switch(indent)
        if k < 0.9:
            return "%sx%d ^= deep(%du + ((%s) & 255u), %s);\n" % (pad, self.r.randint(0, 3), self.r.randint(100, 400),
                                                                 self.expr(1), self.expr(1))
        return "%sx%d += vol_loop(%s, %s);\n" % (pad, self.r.randint(0, 3), self.expr(1), self.expr(1))

    # Consecutive cases (a jump table), some falling through.
    def dense_switch(self, indent):
        pad = "    " * indent
        self.depth += 1
        n = self.r.randint(8, 16)
        cases = ""
        for v in range(n):
            ending = self.pick("break;", "break;", "__attribute__((fallthrough));")
            cases += "%scase %d:\n%s%s    %s\n" % (pad, v, self.block(indent + 1, 1), pad, ending)
        text = "%sswitch ((%s) %% %du) {\n%s%sdefault:\n%s    x2 -= 0x1234u;\n%s}\n" % (
            pad, self.expr(1), n + self.r.randint(0, 2), cases, pad, pad, pad)
        self.depth -= 1
        return text

    # The helpers and data of --edge-kinds.
    def edge_helpers(self):
        n = self.r.randint(10, 24)
        cases = ""
        for v in range(n):
            cases += "    case %d:\n        return %s;\n" % (v, self.pick(
                "v + %s" % self.const(), "v ^ (v >> %d)" % self.r.randint(1, 31), "v * %s" % self.const(),
                "(v << %d) | %d" % (self.r.randint(0, 31), v), "~v - %d" % v))
        return (
            "typedef unsigned __int128 u128;\n"
            "static u128 gq[2];\nstatic volatile u32 gvol[4];\nstatic u8 gbuf[48];\n"
            "static union {\n    u8 b[8];\n    u16 h[4];\n    u32 w[2];\n    u64 d;\n} gun;\n"
            "struct Small {\n    u16 h;\n    u32 w;\n    u8 c;\n};\n"
            "static struct __attribute__((packed)) Odd {\n    u8 lead;\n    struct Small s;\n    u8 tail[3];\n} godd[2];\n"
            "static float fedge_u[8] = {%s};\nstatic float fedge_s[8] = {%s};\n\n"
            "NOINLINE static float from_u32(u32 x)\n{\n    return (float)x;\n}\n\n"
            "NOINLINE static float from_s32(s32 x)\n{\n    return (float)x;\n}\n\n"
            "static u32 load32(const u8* p)\n{\n    u32 v;\n    __builtin_memcpy(&v, p, 4);\n    return v;\n}\n\n"
            "static u64 load64(const u8* p)\n{\n    u64 v;\n    __builtin_memcpy(&v, p, 8);\n    return v;\n}\n\n"
            "static void store32(u8* p, u32 v)\n{\n    __builtin_memcpy(p, &v, 4);\n}\n\n"
            "static void store64(u8* p, u64 v)\n{\n    __builtin_memcpy(p, &v, 8);\n}\n\n"
            "/* GCC folds a 128-bit sum repeated in a loop into a multiply. */\n"
            "#ifdef __mips__\nu128 __multi3(u128 a, u128 b)\n{\n    u64 al = (u64)a, bl = (u64)b;\n"
            "    u64 a0 = (u32)al, a1 = al >> 32, b0 = (u32)bl, b1 = bl >> 32;\n"
            "    u64 p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;\n"
            "    u64 mid = (p00 >> 32) + (u32)p01 + (u32)p10;\n"
            "    u64 hi = p11 + (p01 >> 32) + (p10 >> 32) + (mid >> 32) + al * (u64)(b >> 64) + (u64)(a >> 64) * bl;\n"
            "    return (u128)hi << 64 | (mid << 32 | (u32)p00);\n}\n#endif\n\n"
            "NOINLINE u128 qmix(u128 q, u64 w, u32 k)\n{\n"
            "    return (q ^ ((u128)w << 32)) + (q >> 64) + (u128)(k | 1u) - ((u128)k << 96);\n}\n\n"
            "NOINLINE u32 dense(u32 k, u32 v)\n{\n    switch (k %% %du) {\n%s    }\n    return v;\n}\n\n"
            "/* Keeps a frame of its own on every level. */\n"
            "NOINLINE u32 deep(u32 n, u32 v)\n{\n    u32 t[6];\n    for (u32 i = 0; i < 6u; ++i)\n"
            "        t[i] = v + i * n;\n    if (n == 0)\n        return t[v %% 6u];\n"
            "    return deep(n - 1, t[(v >> 3) %% 6u] ^ (v * 33u)) + t[n %% 6u];\n}\n\n"
            "NOINLINE u32 vol_loop(u32 n, u32 v)\n{\n    volatile u32 acc = v;\n    volatile u32 i = 0;\n"
            "    while (i < (n & 15u)) {\n        acc = acc * 3u + i;\n        i = i + 1u;\n    }\n"
            "    return acc;\n}\n\n" % (", ".join(UNSIGNED_EDGE_FLOATS), ", ".join(SIGNED_EDGE_FLOATS),
                                       n + self.r.randint(0, 3), cases))

    # --mmi-kinds: straight runs of the multimedia instructions on four
    # quadwords, as guest assembly between LQ and SQ, and the same lane by
    # lane in C for the host.
    def mmi_function(self, name):
        regs = ["$8", "$9", "$10", "$11"]
        ops = [self.pick("mtsab %1, 0", "mtsa %1")]
        host = ["    mmi_sa = %s;\n" % ("(k & 15u) * 8u" if ops[0].startswith("mtsab") else "k & 0x7fu")]
        for _ in range(self.r.randint(4, 14)):
            d = self.r.randint(0, 3)
            s = self.r.randint(0, 3)
            t = self.r.randint(0, 3)
            srcs = [regs[s], regs[t]]
            hs = ["q[%d]" % s, "q[%d]" % t]
            # r0 as a source: the forms the byte routines use.
            if self.r.random() < 0.15:
                z = self.r.randint(0, 1)
                srcs[z] = "$0"
                hs[z] = "zero"
            op = self.pick("paddh", "pcgth", "pminh", "pmaxh", "ppacb", "pextlb", "pextub", "pextlw", "pextuw",
                           "pcpyld", "pcpyud", "qfsrv", "psrlh", "psrah", "daddu", "addu", "or", "movn", "movz",
                           "mtsa")
            if op in ("psrlh", "psrah"):
                n = self.r.randint(0, 15)
                ops.append("%s %s, %s, %d" % (op, regs[d], srcs[1], n))
                host.append("    q[%d] = mmi_%s(%s, %d);\n" % (d, op, hs[1], n))
            elif op == "mtsa":
                ops.append(self.pick("mtsab %1, 0", "mtsa %1"))
                host.append("    mmi_sa = %s;\n" % ("(k & 15u) * 8u" if ops[-1].startswith("mtsab") else "k & 0x7fu"))
            elif op == "or":
                # A move: the low doubleword only.
                ops.append("or %s, %s, $0" % (regs[d], srcs[0]))
                host.append("    q[%d] = mmi_daddu(q[%d], %s, zero);\n" % (d, d, hs[0]))
            elif op in ("daddu", "addu", "movn", "movz"):
                ops.append("%s %s, %s, %s" % (op, regs[d], srcs[0], srcs[1]))
                host.append("    q[%d] = mmi_%s(q[%d], %s, %s);\n" % (d, op, d, hs[0], hs[1]))
            else:
                ops.append("%s %s, %s, %s" % (op, regs[d], srcs[0], srcs[1]))
                host.append("    q[%d] = mmi_%s(%s, %s);\n" % (d, op, hs[0], hs[1]))
        return quad_run_function(name, "u32 k", '"r"(gm), "r"(k)', "", ops, host)

    def mmi_helpers(self):
        return (
            "static u32 gm[16] __attribute__((aligned(16)));\n\n"
            "#ifndef __mips__\ntypedef struct {\n    u64 d[2];\n} Quad;\nstatic u32 mmi_sa;\n\n"
            "static u32 lane(Quad q, u32 bits, u32 i)\n{\n    u32 per = 64u / bits;\n"
            "    return (u32)(q.d[i / per] >> (bits * (i % per))) & (u32)((1ull << bits) - 1u);\n}\n\n"
            "static void set_lane(Quad* q, u32 bits, u32 i, u32 v)\n{\n    u32 per = 64u / bits, at = bits * (i % per);\n"
            "    u64 mask = ((1ull << bits) - 1u) << at;\n"
            "    q->d[i / per] = (q->d[i / per] & ~mask) | (((u64)v << at) & mask);\n}\n\n"
            "static Quad mmi_paddh(Quad s, Quad t)\n{\n    Quad r = s;\n    for (u32 i = 0; i < 8u; ++i)\n"
            "        set_lane(&r, 16, i, lane(s, 16, i) + lane(t, 16, i));\n    return r;\n}\n\n"
            "static s32 half(Quad q, u32 i)\n{\n    return (s32)(short)lane(q, 16, i);\n}\n\n"
            "static Quad mmi_pcgth(Quad s, Quad t)\n{\n    Quad r = s;\n    for (u32 i = 0; i < 8u; ++i)\n"
            "        set_lane(&r, 16, i, half(s, i) > half(t, i) ? 0xffffu : 0u);\n    return r;\n}\n\n"
            "static Quad mmi_pminh(Quad s, Quad t)\n{\n    Quad r = s;\n    for (u32 i = 0; i < 8u; ++i)\n"
            "        set_lane(&r, 16, i, (u32)(half(s, i) < half(t, i) ? half(s, i) : half(t, i)));\n    return r;\n}\n\n"
            "static Quad mmi_pmaxh(Quad s, Quad t)\n{\n    Quad r = s;\n    for (u32 i = 0; i < 8u; ++i)\n"
            "        set_lane(&r, 16, i, (u32)(half(s, i) > half(t, i) ? half(s, i) : half(t, i)));\n    return r;\n}\n\n"
            "static Quad mmi_psrlh(Quad t, u32 n)\n{\n    Quad r = t;\n    for (u32 i = 0; i < 8u; ++i)\n"
            "        set_lane(&r, 16, i, lane(t, 16, i) >> n);\n    return r;\n}\n\n"
            "static Quad mmi_psrah(Quad t, u32 n)\n{\n    Quad r = t;\n    for (u32 i = 0; i < 8u; ++i)\n"
            "        set_lane(&r, 16, i, (u32)(half(t, i) >> n));\n    return r;\n}\n\n"
            "static Quad mmi_ppacb(Quad s, Quad t)\n{\n    Quad r = s;\n    for (u32 i = 0; i < 8u; ++i) {\n"
            "        set_lane(&r, 8, i, lane(t, 8, 2u * i));\n        set_lane(&r, 8, 8u + i, lane(s, 8, 2u * i));\n"
            "    }\n    return r;\n}\n\n"
            "static Quad mmi_pextlb(Quad s, Quad t)\n{\n    Quad r = s;\n    for (u32 i = 0; i < 8u; ++i) {\n"
            "        set_lane(&r, 8, 2u * i, lane(t, 8, i));\n        set_lane(&r, 8, 2u * i + 1u, lane(s, 8, i));\n"
            "    }\n    return r;\n}\n\n"
            "static Quad mmi_pextub(Quad s, Quad t)\n{\n    Quad r = s;\n    for (u32 i = 0; i < 8u; ++i) {\n"
            "        set_lane(&r, 8, 2u * i, lane(t, 8, 8u + i));\n        set_lane(&r, 8, 2u * i + 1u, lane(s, 8, 8u + i));\n"
            "    }\n    return r;\n}\n\n"
            "static Quad mmi_pextlw(Quad s, Quad t)\n{\n    Quad r = s;\n    set_lane(&r, 32, 0, lane(t, 32, 0));\n"
            "    set_lane(&r, 32, 1, lane(s, 32, 0));\n    set_lane(&r, 32, 2, lane(t, 32, 1));\n"
            "    set_lane(&r, 32, 3, lane(s, 32, 1));\n    return r;\n}\n\n"
            "static Quad mmi_pextuw(Quad s, Quad t)\n{\n    Quad r = s;\n    set_lane(&r, 32, 0, lane(t, 32, 2));\n"
            "    set_lane(&r, 32, 1, lane(s, 32, 2));\n    set_lane(&r, 32, 2, lane(t, 32, 3));\n"
            "    set_lane(&r, 32, 3, lane(s, 32, 3));\n    return r;\n}\n\n"
            "static Quad mmi_pcpyld(Quad s, Quad t)\n{\n    Quad r = {{t.d[0], s.d[0]}};\n    return r;\n}\n\n"
            "static Quad mmi_pcpyud(Quad s, Quad t)\n{\n    Quad r = {{s.d[1], t.d[1]}};\n    return r;\n}\n\n"
            "/* rd = bits sa to sa + 127 of rs:rt. */\n"
            "static Quad mmi_qfsrv(Quad s, Quad t)\n{\n    u32 n = mmi_sa & 0x7fu;\n    if (n == 0)\n        return t;\n"
            "    u64 v[4] = {t.d[0], t.d[1], s.d[0], s.d[1]};\n    Quad r;\n    for (u32 i = 0; i < 2u; ++i) {\n"
            "        u32 at = n + 64u * i, word = at / 64u, bit = at % 64u;\n"
            "        r.d[i] = bit == 0 ? v[word] : (v[word] >> bit) | (v[word + 1u] << (64u - bit));\n    }\n"
            "    return r;\n}\n\n"
            "/* The integer instructions write the low doubleword and keep the high one. */\n"
            "static Quad mmi_daddu(Quad d, Quad s, Quad t)\n{\n    d.d[0] = s.d[0] + t.d[0];\n    return d;\n}\n\n"
            "static Quad mmi_addu(Quad d, Quad s, Quad t)\n{\n    d.d[0] = (u64)(s64)(s32)(u32)(s.d[0] + t.d[0]);\n"
            "    return d;\n}\n\n"
            "static Quad mmi_movn(Quad d, Quad s, Quad t)\n{\n    return t.d[0] != 0 ? s : d;\n}\n\n"
            "static Quad mmi_movz(Quad d, Quad s, Quad t)\n{\n    return t.d[0] == 0 ? s : d;\n}\n#endif\n\n")

    # --lane-kinds: a straight run of the other lane operations on the four
    # quadwords of gm, HI and LO set first so that PMFHI and PMFLO read
    # what the run wrote.
    def lane_function(self, name):
        r = self.lane_r
        regs = ["$8", "$9", "$10", "$11"]
        ops = ["pmthi $8", "pmtlo $9"]
        host = ["    lane_hi = q[0];\n", "    lane_lo = q[1];\n"]
        names = sorted(LANE_OPS) + sorted(LANE_SHIFTS) + sorted(LANE_MOVES) + ["pmthi", "pmtlo", "pmfhi", "pmflo"]
        for _ in range(r.randint(6, 16)):
            d, s, t = r.randint(0, 3), r.randint(0, 3), r.randint(0, 3)
            srcs = [regs[s], regs[t]]
            hs = ["q[%d]" % s, "q[%d]" % t]
            if r.random() < 0.15:
                z = r.randint(0, 1)
                srcs[z] = "$0"
                hs[z] = "zero"
            op = r.choice(names)
            if op in LANE_SHIFTS:
                n = r.randint(0, LANE_SHIFTS[op][0] - 1)
                ops.append("%s %s, %s, %d" % (op, regs[d], srcs[1], n))
                host.append("    q[%d] = lane_%s(%s, %d);\n" % (d, op, hs[1], n))
            elif op in ("pmthi", "pmtlo"):
                ops.append("%s %s" % (op, srcs[0]))
                host.append("    lane_%s = %s;\n" % (op[3:], hs[0]))
            elif op in ("pmfhi", "pmflo"):
                ops.append("%s %s" % (op, regs[d]))
                host.append("    q[%d] = lane_%s;\n" % (d, op[3:]))
            elif op == "pcpyh":
                ops.append("pcpyh %s, %s" % (regs[d], srcs[1]))
                host.append("    q[%d] = lane_pcpyh(zero, %s);\n" % (d, hs[1]))
            else:
                ops.append("%s %s, %s, %s" % (op, regs[d], srcs[0], srcs[1]))
                host.append("    q[%d] = lane_%s(%s, %s);\n" % (d, op, hs[0], hs[1]))
        return quad_run_function(name, "void", '"r"(gm)', '"hi", "lo", ', ops, host)

    def lane_helpers(self):
        out = ["#ifndef __mips__\nstatic Quad lane_hi, lane_lo;\n\n"
               "static s32 signed_lane(u32 v, u32 bits)\n{\n    u32 m = 1u << (bits - 1u);\n"
               "    return bits == 32u ? (s32)v : (s32)(v ^ m) - (s32)m;\n}\n\n"
               "static u32 saturate(s32 v, u32 bits)\n{\n    s32 top = (s32)(1u << (bits - 1u)) - 1;\n"
               "    return (u32)(v > top ? top : v < -top - 1 ? -top - 1 : v);\n}\n\n"]
        for op, (bits, value) in sorted(LANE_OPS.items()):
            out.append("static Quad lane_%s(Quad s, Quad t)\n{\n    Quad r = s;\n"
                       "    for (u32 i = 0; i < %du; ++i) {\n"
                       "        u32 x = lane(s, %d, i), y = lane(t, %d, i);\n"
                       "        s32 sx = signed_lane(x, %d), sy = signed_lane(y, %d);\n"
                       "        (void)sx;\n        (void)sy;\n"
                       "        set_lane(&r, %d, i, %s);\n    }\n    return r;\n}\n\n"
                       % (op, 128 // bits, bits, bits, bits, bits, bits, value))
        for op, (bits, value) in sorted(LANE_SHIFTS.items()):
            out.append("static Quad lane_%s(Quad t, u32 n)\n{\n    Quad r = t;\n"
                       "    for (u32 i = 0; i < %du; ++i) {\n        u32 x = lane(t, %d, i);\n"
                       "        s32 sx = signed_lane(x, %d);\n        (void)sx;\n"
                       "        set_lane(&r, %d, i, %s);\n    }\n    return r;\n}\n\n"
                       % (op, 128 // bits, bits, bits, bits, value))
        for op, (bits, source, index) in sorted(LANE_MOVES.items()):
            out.append("static Quad lane_%s(Quad s, Quad t)\n{\n    Quad r = s;\n"
                       "    for (u32 i = 0; i < %du; ++i)\n        set_lane(&r, %d, i, lane(%s, %d, %s));\n"
                       "    return r;\n}\n\n" % (op, 128 // bits, bits, source, bits, index))
        out.append("#endif\n\n")
        return "".join(out)

    # --muldiv-kinds: a straight run on the doublewords gmd[0..3] in $8-$11,
    # HI, LO, HI1 and LO1 set from gmd[4..7] first and stored back there.
    def muldiv_function(self, name):
        r = self.muldiv_r
        regs = ["$8", "$9", "$10", "$11"]
        ops = ["ld $8, 0(%0)", "ld $9, 8(%0)", "ld $10, 16(%0)", "ld $11, 24(%0)"]
        for i, unit in enumerate(MULDIV_MOVES):
            ops += ["ld $12, %d(%%0)" % (32 + 8 * i), "mt%s $12" % unit]
        host = []
        for _ in range(r.randint(6, 16)):
            d, s, t = r.randint(0, 3), r.randint(0, 3), r.randint(0, 3)
            srcs, hs = [regs[s], regs[t]], ["v[%d]" % s, "v[%d]" % t]
            if r.random() < 0.15:
                z = r.randint(0, 1)
                srcs[z], hs[z] = "$0", "0"
            op = r.choice(sorted(MULDIV_PRODUCTS) + sorted(MULDIV_QUOTIENTS) + ["mf", "mt"])
            unit = r.choice(sorted(MULDIV_MOVES))
            if op in MULDIV_PRODUCTS:
                # A destination of r0: the two-operand form, HI and LO alone.
                if r.random() < 0.2:
                    regs_d, hd = "$0", 4
                else:
                    regs_d, hd = regs[d], d
                ops.append("%s %s, %s, %s" % (op, regs_d, srcs[0], srcs[1]))
                host.append("    muldiv_product(v, m, %d, %s, %s, %d, %d, %d);\n" % ((hd, hs[0], hs[1]) +
                                                                               MULDIV_PRODUCTS[op]))
            elif op in MULDIV_QUOTIENTS:
                ops.append("%s $0, %s, %s" % (op, srcs[0], srcs[1]))
                host.append("    muldiv_quotient(m, %s, %s, %d, %d);\n" % ((hs[0], hs[1]) + MULDIV_QUOTIENTS[op]))
            elif op == "mf":
                ops.append("mf%s %s" % (unit, regs[d]))
                host.append("    v[%d] = m[%d];\n" % (d, MULDIV_MOVES[unit]))
            else:
                ops.append("mt%s %s" % (unit, srcs[0]))
                host.append("    m[%d] = %s;\n" % (MULDIV_MOVES[unit], hs[0]))
        ops += ["sd $8, 0(%0)", "sd $9, 8(%0)", "sd $10, 16(%0)", "sd $11, 24(%0)"]
        for i, unit in enumerate(MULDIV_MOVES):
            ops += ["mf%s $12" % unit, "sd $12, %d(%%0)" % (32 + 8 * i)]
        return doubleword_run_function(
            name, "gmd", "gmd[k & 7u] ^= k;", edge_stores(r, "gmd", 7, 4), ops, '"hi", "lo", ',
            "    u64 v[5], m[4];\n    __builtin_memcpy(v, gmd, 4 * sizeof v[0]);\n"
            "    __builtin_memcpy(m, gmd + 4, sizeof m);\n", host,
            "    __builtin_memcpy(gmd, v, 4 * sizeof v[0]);\n    __builtin_memcpy(gmd + 4, m, sizeof m);\n")

    # --branch-kinds: a straight run of forward branches of every condition,
    # plain and likely, linking or not, nested in what they skip, and bounded
    # backward loops, on the doublewords gbr[0..3] in $8-$11; $12 counts
    # loops and checks links, and the host's ra says which branch linked last.
    def branch_function(self, name):
        self.branch_labels = 0
        ops, host = self.branch_items(name, 0)
        ops = [".set push", ".set noreorder", "ld $8, 0(%0)", "ld $9, 8(%0)", "ld $10, 16(%0)",
               "ld $11, 24(%0)"] + ops + ["sd $8, 0(%0)", "sd $9, 8(%0)", "sd $10, 16(%0)", "sd $11, 24(%0)",
                                         ".set pop"]
        r = self.branch_r
        return doubleword_run_function(
            name, "gbr", "gbr[k & 3u] ^= (u64)k << 29 | k;", edge_stores(r, "gbr", 3, 3), ops, '"$31", ',
            "    u64 v[4];\n    u32 ra = 0;\n    (void)ra;\n    __builtin_memcpy(v, gbr, sizeof v);\n", host,
            "    __builtin_memcpy(gbr, v, sizeof v);\n")

    def branch_label(self, name):
        self.branch_labels += 1
        return ".L%s_%d" % (name, self.branch_labels)

    # One instruction that is no branch, as (its asm, the host's statement).
    def branch_body(self):
        r = self.branch_r
        op = r.choice(sorted(BRANCH_BODY))
        d, s, t = r.randint(0, 3), r.randint(0, 3), r.randint(0, 3)
        rs, rt = "$%d" % (8 + s), "$%d" % (8 + t)
        hs, ht = "v[%d]" % s, "v[%d]" % t
        if r.random() < 0.15:
            rs, hs = "$0", "0"
        if r.random() < 0.15:
            rt, ht = "$0", "0"
        imm = 0
        if op == "daddiu":
            imm = r.randint(-32768, 32767)
            text = "daddiu $%d, %s, %d" % (8 + d, rs, imm)
        elif op in ("dsra32", "dsll32"):
            imm = r.randint(0, 31)
            text = "%s $%d, %s, %d" % (op, 8 + d, rt, imm)
        elif op == "lui":
            imm = r.randint(0, 0xffff)
            text = "lui $%d, %d" % (8 + d, imm)
        else:
            text = "%s $%d, %s, %s" % (op, 8 + d, rs, rt)
        return text, "{ u64 s = %s, t = %s; s64 imm = %d; (void)s; (void)t; (void)imm; v[%d] = %s; }" % (
            hs, ht, imm, d, BRANCH_BODY[op])

    # A few branches, loops and other instructions; branches nest two deep.
    def branch_items(self, name, depth):
        r = self.branch_r
        ops, host = [], []
        pad = "    " * (2 * depth + 1)
        for _ in range(r.randint(3, 8) if depth == 0 else r.randint(0, 3)):
            k = r.random()
            if k < 0.35:
                text, statement = self.branch_body()
                ops.append(text)
                host.append(pad + statement + "\n")
            elif k < 0.5 and depth < 2:
                self.branch_loop(name, ops, host, pad)
            elif depth < 2:
                self.branch(name, depth, ops, host, pad)
        return ops, host

    # A loop run (gbr's register & 7) + 1 times, its count in $12.
    def branch_loop(self, name, ops, host, pad):
        r = self.branch_r
        top = self.branch_label(name)
        x = r.randint(0, 3)
        body = [self.branch_body() for _ in range(r.randint(1, 3))]
        ops += ["andi $12, $%d, 7" % (8 + x), top + ":"] + [b[0] for b in body]
        host.append("%s{\n%s    u64 c = v[%d] & 7u;\n%s    for (;;) {\n" % (pad, pad, x, pad))
        host += ["%s        %s\n" % (pad, b[1]) for b in body]
        if r.random() < 0.5:
            ops += ["bnel $12, $0, %s" % top, "addiu $12, $12, -1"]
            host.append("%s        if (c == 0)\n%s            break;\n%s        c -= 1;\n" % (pad, pad, pad))
        else:
            ops += ["bgtz $12, %s" % top, "addiu $12, $12, -1"]
            host.append("%s        const int taken = (s64)c > 0;\n%s        c = (u64)(s64)(s32)(u32)(c - 1);\n"
                        "%s        if (!taken)\n%s            break;\n" % (pad, pad, pad, pad))
        host.append("%s    }\n%s}\n" % (pad, pad))

    # A forward branch over what it skips, its delay slot after it; a linking
    # one is checked after its target by comparing $31 with the address two
    # instructions past it.
    def branch(self, name, depth, ops, host, pad):
        r = self.branch_r
        op = r.choice(sorted(BRANCHES) + ["j"])
        test, operands, links = BRANCHES.get(op, ("1", 0, 0))
        likely = op != "j" and r.random() < 0.5
        regs = []
        xs = []
        for _ in range(operands):
            i = r.randint(0, 4 if operands == 2 else 3)
            regs.append("$0" if i == 4 else "$%d" % (8 + i))
            xs.append("0" if i == 4 else "(s64)v[%d]" % i)
        if operands == 2 and r.random() < 0.2:
            regs[1], xs[1] = regs[0], xs[0]
        target = self.branch_label(name)
        after = self.branch_label(name) if links else None
        link_id = self.branch_labels
        slot, slot_host = ("nop", "") if r.random() < 0.15 else self.branch_body()
        inner_ops, inner_host = self.branch_items(name, depth + 1)
        ops.append("%s%s %s" % (op, "l" if likely else "", ", ".join(regs + [target])))
        ops.append(slot)
        if after:
            ops.append(after + ":")
        ops += inner_ops + [target + ":"]
        link = "%s    ra = %du;\n" % (pad, link_id) if links else ""
        xy = "x = %s, y = %s" % ((xs + ["0", "0"])[0], (xs + ["0", "0"])[1])
        host.append("%s{\n%s    const s64 %s;\n%s    const int taken = %s;\n%s    (void)x;\n%s    (void)y;\n%s"
                    % (pad, pad, xy, pad, test, pad, pad, link))
        if likely:
            host.append("%s    if (taken) {\n%s        %s\n%s    } else {\n" % (pad, pad, slot_host, pad))
        else:
            host.append("%s    %s\n%s    if (!taken) {\n" % (pad, slot_host, pad))
        host += inner_host
        host.append("%s    }\n%s}\n" % (pad, pad))
        if links:
            d = r.randint(0, 3)
            ops += ["la $12, %s" % after, "xor $12, $12, $31", "sltiu $12, $12, 1", "daddu $%d, $%d, $12" % (8 + d, 8 + d)]
            host.append("%sv[%d] += ra == %du;\n" % (pad, d, link_id))

    # The host's model: m holds HI, LO, HI1 and LO1; v[4] takes what r0 would.
    @staticmethod
    def muldiv_helpers():
        return (
            "static u64 gmd[8] __attribute__((aligned(16)));\n\n"
            "#ifndef __mips__\nstatic u64 sx32(u64 x)\n{\n    return (u64)(s64)(s32)(u32)x;\n}\n\n"
            "static void muldiv_product(u64* v, u64* m, u32 d, u64 s, u64 t, u32 sign, u32 pipe, u32 acc)\n{\n"
            "    u64* hi = m + 2u * pipe;\n    u64* lo = hi + 1;\n"
            "    u64 p = sign ? (u64)((s64)(s32)(u32)s * (s64)(s32)(u32)t) : (u64)(u32)s * (u32)t;\n"
            "    if (acc)\n        p += (u64)(u32)*hi << 32 | (u32)*lo;\n"
            "    *lo = sx32(p);\n    *hi = sx32(p >> 32);\n    v[d] = *lo;\n}\n\n"
            "static void muldiv_quotient(u64* m, u64 s, u64 t, u32 sign, u32 pipe)\n{\n"
            "    u64* hi = m + 2u * pipe;\n    u64* lo = hi + 1;\n"
            "    s32 n = (s32)(u32)s, d = (s32)(u32)t;\n"
            "    if ((u32)t == 0) {\n        *lo = sign && n < 0 ? 1u : ~0ull;\n        *hi = sx32(s);\n"
            "    } else if (sign && n == (-0x7fffffff - 1) && d == -1) {\n        *lo = sx32(s);\n        *hi = 0;\n"
            "    } else {\n        *lo = sx32(sign ? (u32)(n / d) : (u32)s / (u32)t);\n"
            "        *hi = sx32(sign ? (u32)(n % d) : (u32)s % (u32)t);\n    }\n}\n#endif\n\n")

    def block(self, indent, count):
        return "".join(self.statement(indent) for _ in range(self.r.randint(1, count)))

    def function(self, name):
        body = self.block(1, 8)
        self.functions.append(name)
        return ("NOINLINE u32 %s(u32 a, u32 b)\n{\n    u32 x0 = a ^ %s, x1 = b + %s, x2 = a * 3u, x3 = %s;\n"
                "    u64 w = ((u64)a << 32) | b;\n%s    return x0 ^ x1 ^ x2 ^ x3 ^ (u32)w ^ (u32)(w >> 32);\n}\n\n"
                % (name, self.const(), self.const(), self.const(), body))

    def program(self, seed):
        tool = "scripts/random_program.py" + (" --muldiv-kinds" if self.muldiv else " --lane-kinds" if self.lanes else " --mmi-kinds" if self.mmi else " --edge-kinds" if self.edge else
                                              " --more-kinds" if self.more else "")
        tool += " --branch-kinds" if self.branches else ""
        tool += " --fpu-kinds" if self.fpu else ""
        out = ["/* Random program %d for the recompiler's differential test (%s). */\n" % (seed, tool)]
        if self.edge:
            level = self.r.choice(OPT_LEVELS)
            if level != "O2":
                out.append("#ifdef __mips__\n#pragma GCC optimize(\"%s\")\n#endif\n" % level)
        out.append("typedef int s32;\ntypedef unsigned int u32;\ntypedef unsigned short u16;\ntypedef unsigned char u8;\n"
               "typedef long long s64;\ntypedef unsigned long long u64;\n\n"
               "#define NOINLINE __attribute__((noinline))\n\n")
        for name, type_, size in self.arrays:
            out.append("static %s %s[%d];\n" % (type_, name, size))
        out.append("\n/* A data-dependent loop of bounded length. */\n"
                   "NOINLINE void until_zero(u32* x, u32 v)\n{\n    for (u32 n = v & 15u; n != 0; n >>= 1)\n"
                   "        *x = (*x << 1) ^ (*x >> 3) ^ n;\n}\n\n"
                   "NOINLINE u32 recurse(u32 n, u32 v)\n{\n    if (n == 0)\n        return v;\n"
                   "    return recurse(n - 1, v * 2654435761u + n) ^ (v >> 7);\n}\n\n")
        self.functions.append("recurse")
        if self.more:
            out.append(self.more_helpers())
        if self.edge:
            out.append(self.edge_helpers())
        if self.mmi:
            out.append(self.mmi_helpers())
            self.mmi_functions = straight_runs(out, self.r, "mmi_mix", self.mmi_function)
        lane_functions = []
        if self.lanes:
            out.append(self.lane_helpers())
            lane_functions = straight_runs(out, self.lane_r, "lane_mix", self.lane_function)
        muldiv_functions = []
        if self.muldiv:
            out.append(self.muldiv_helpers())
            muldiv_functions = straight_runs(out, self.muldiv_r, "muldiv_mix", self.muldiv_function)
        branch_functions = []
        if self.branches:
            out.append("static u64 gbr[4] __attribute__((aligned(16)));\n\n")
            branch_functions = straight_runs(out, self.branch_r, "branch_mix", self.branch_function)
        fpu_functions = []
        if self.fpu:
            out.append(FPU_HELPERS)
            fpu_functions = straight_runs(out, self.fpu_r, "fpu_mix", lambda name: fpu_function(self.fpu_r, name))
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
        for name, type_, size in self.arrays:
            out.append("    for (u32 i = 0; i < %du; ++i) {\n        state = state * 1664525u + 1013904223u;\n"
                       "        %s[i] = (%s)(state ^ (state >> 13));\n    }\n" % (size, name, type_))
        if self.more:
            out.append("    for (u32 i = 0; i < 8u; ++i) {\n        state = state * 1664525u + 1013904223u;\n"
                       "        gf[i] = fbits(state);\n    }\n"
                       "    for (u32 i = 0; i < 4u; ++i) {\n        state = state * 1664525u + 1013904223u;\n"
                       "        gp[i].tag = (u8)state;\n        gp[i].word = state ^ 0x9e3779b9u;\n"
                       "        gp[i].half = (u16)(state >> 16);\n        gp[i].wide = (u64)state * 0x100000001ull;\n"
                       "    }\n"
                       "    for (u32 i = 0; i < 15u; ++i) {\n        state = state * 1664525u + 1013904223u;\n"
                       "        gb[i / 5u].v[i % 5u] = state;\n        gb[i / 5u].h[i % 3u] = (u16)(state >> 8);\n"
                       "        gb[i / 5u].b[i % 3u] = (u8)(state >> 24);\n    }\n")
        if self.edge:
            out.append("    for (u32 i = 0; i < 48u; ++i) {\n        state = state * 1664525u + 1013904223u;\n"
                       "        gbuf[i] = (u8)(state >> 11);\n        gq[i & 1u] = gq[i & 1u] << 24 ^ state;\n"
                       "        gvol[i & 3u] = state >> 5;\n    }\n"
                       "    gun.d = (u64)state << 29 ^ 0x0123456789abcdefull;\n"
                       "    for (u32 i = 0; i < 2u; ++i) {\n        state = state * 1664525u + 1013904223u;\n"
                       "        godd[i].lead = (u8)state;\n        godd[i].s.h = (u16)(state >> 3);\n"
                       "        godd[i].s.w = state ^ 0x5bd1e995u;\n        godd[i].s.c = (u8)(state >> 24);\n"
                       "        for (u32 j = 0; j < 3u; ++j)\n            godd[i].tail[j] = (u8)(state >> (8u * j + 4u));\n"
                       "    }\n")
        if self.mmi:
            out.append("    for (u32 i = 0; i < 16u; ++i) {\n        state = state * 1664525u + 1013904223u;\n"
                       "        gm[i] = state ^ (state >> 7);\n    }\n")
        out.append("    u32 sum = 0;\n    for (u32 round = 0; round < 3u; ++round)\n"
                   "        sum = sum * 31u + f%d(state + round, sum);\n" % (count - 1))
        for i, name in enumerate(lane_functions):
            out.append("    %s();\n    sum = sum * 31u + gm[%du];\n" % (name, i))
        doubleword_calls(out, muldiv_functions, "gmd", "md", "(u64)state << 32 | sum", 3, 29)
        doubleword_calls(out, branch_functions, "gbr", "br", "(u64)sum << 32 | state", 2, 31)
        for name in fpu_functions:
            out.append("    %s();\n    for (u32 i = 0; i < 13u; ++i)\n        sum = sum * 33u + gfo[i];\n" % name)
        for name, type_, size in self.arrays:
            out.append("    for (u32 i = 0; i < %du; ++i)\n        sum = sum * 33u + (u32)%s[i]%s;\n"
                       % (size, name, " + (u32)(g64[i] >> 32)" if name == "g64" else ""))
        if self.more:
            out.append("    for (u32 i = 0; i < 8u; ++i)\n        sum = sum * 33u + float_bits(gf[i]);\n"
                       "    for (u32 i = 0; i < 4u; ++i)\n        sum = sum * 33u + gp[i].tag + gp[i].word + gp[i].half"
                       " + (u32)gp[i].wide + (u32)(gp[i].wide >> 32);\n"
                       "    for (u32 i = 0; i < 15u; ++i)\n        sum = sum * 33u + gb[i / 5u].v[i % 5u]"
                       " + gb[i / 5u].h[i % 3u] + gb[i / 5u].b[i % 3u];\n")
        if self.edge:
            out.append("    for (u32 i = 0; i < 2u; ++i)\n        sum = sum * 33u + (u32)gq[i] + (u32)(gq[i] >> 40)"
                       " + (u32)(gq[i] >> 96);\n"
                       "    for (u32 i = 0; i < 4u; ++i)\n        sum = sum * 33u + gvol[i];\n"
                       "    for (u32 i = 0; i < 48u; ++i)\n        sum = sum * 33u + gbuf[i];\n"
                       "    sum = sum * 33u + (u32)gun.d + (u32)(gun.d >> 32);\n"
                       "    for (u32 i = 0; i < 2u; ++i)\n        sum = sum * 33u + godd[i].lead + godd[i].s.h"
                       " + godd[i].s.w + godd[i].s.c + godd[i].tail[i];\n")
        if self.mmi:
            out.append("    for (u32 i = 0; i < 16u; ++i)\n        sum = sum * 33u + gm[i];\n")
        if branch_functions:
            out.append("    for (u32 i = 0; i < 4u; ++i)\n        sum = sum * 33u + (u32)gbr[i] + (u32)(gbr[i] >> 32);\n")
        out.append("    return sum;\n}\n\nint main(void)\n{\n    return (int)random_main();\n}\n")
        return "".join(out)


def main():
    flags = ("--more-kinds", "--edge-kinds", "--mmi-kinds", "--lane-kinds", "--muldiv-kinds", "--branch-kinds", "--fpu-kinds")
    args = [a for a in sys.argv[1:] if a not in flags]
    if not args or len(args) > 2:
        sys.exit(__doc__)
    seed = int(args[0])
    text = Generator(seed, *(f in sys.argv[1:] for f in flags)).program(seed)
    if len(args) > 1:
        with open(args[1], "w") as f:
            f.write(text)
    else:
        sys.stdout.write(text)


if __name__ == "__main__":
    main()
