/* Random program 406 for the recompiler's differential test (scripts/random_program.py --muldiv-kinds --branch-kinds). */
#ifdef __mips__
#pragma GCC optimize("Os")
#endif
/* Fills a set of global arrays, structs and unions from a fixed seed, runs integer, float, vector
   and branch code over them, and folds the results into one 32-bit sum that main returns.
   random_main drives it: it seeds the globals, calls f4 three times, then runs lane_mix0, the
   muldiv functions and the branch functions in that order, each taking or extending the running
   sum. On MIPS the mmi, lane, muldiv and branch mix functions are inline assembly, and elsewhere C
   models repeat the same instruction sequence on local copies of the registers. The two arms of
   each such function must therefore change together, or the two builds give different sums. */
typedef int s32;
typedef unsigned int u32;
typedef unsigned short u16;
typedef unsigned char u8;
typedef long long s64;
typedef unsigned long long u64;

/* Stops GCC from inlining the marked functions, so that argument passing, return values and stack
   frames stay part of what runs. */
#define NOINLINE __attribute__((noinline))

static u32 g32[16];
static s32 gs[16];
static u16 g16[16];
static u8 g8[32];
static u64 g64[8];
static signed char gc[16];
static short gh[8];

/* A data-dependent loop of bounded length. */
NOINLINE void until_zero(u32* x, u32 v)
{
    /* The mask limits this to at most four passes: v = 13 gives n = 13, 6, 3, 1. When the low four
       bits of v are zero, the body never runs and *x keeps its value. */
    for (u32 n = v & 15u; n != 0; n >>= 1)
        *x = (*x << 1) ^ (*x >> 3) ^ n;
}

/* The XOR with v >> 7 comes after the inner call returns, so each level has to keep its own v
   alive across the call. Depth is n + 1 frames; callers mask n with 15 or 7 to bound it. */
NOINLINE u32 recurse(u32 n, u32 v)
{
    if (n == 0)
        return v;
    return recurse(n - 1, v * 2654435761u + n) ^ (v >> 7);
}

static float gf[8];
/* Packing removes all padding: word sits at offset 1, half at 5, wide at 7, and the size is 15
   bytes. Since 15 is odd, the alignment of each field also shifts from one array element to the
   next, and the accesses must cope with unaligned addresses. */
static struct __attribute__((packed)) Packed {
    u8 tag;
    u32 word;
    u16 half;
    u64 wide;
} gp[4];
/* Laid out as 20 bytes of words, 6 of halfwords and 3 of bytes, then padded to 32 so that the next
   array element is aligned for its words. */
struct Big {
    u32 v[5];
    u16 h[3];
    u8 b[3];
};
static struct Big gb[3];

/* Reinterprets the float's storage instead of converting its value, so the sum sees exact bits:
   -0.0f gives 0x80000000 while 0.0f gives 0. */
static u32 float_bits(float f)
{
    union {
        float f;
        u32 u;
    } v;
    v.f = f;
    return v.u;
}

/* A float in [1, 2) from the low 23 bits. */
NOINLINE static float fbits(u32 x)
{
    union {
        float f;
        u32 u;
    } v;
    /* The fixed exponent field means the result is never zero, infinite, NaN or denormal, whatever
       x is. For example x = 0 gives 1.0 and x = 0x400000 gives 1.5. */
    v.u = 0x3f800000u | (x & 0x7fffffu);
    return v.f;
}

/* GCC 12 cannot always allocate registers for an int-to-float conversion
   with this ABI, so the guest spells out MTC1 and CVT.S.W. */
#ifdef __mips__
static float from_int(s32 x)
{
    float f;
    /* MTC1 copies the raw integer bits into the float register and CVT.S.W then converts them in
       place, so the one output register serves both steps. */
    __asm__("mtc1 %1, %0\n\tcvt.s.w %0, %0" : "=f"(f) : "r"(x));
    return f;
}
#else
static float from_int(s32 x) { return (float)x; }
#endif

/* The divisor is at least 1 because of the absolute value, so y = 0 or a negative y can't cause a
   division by zero. For x = 1.5 and y = -2 the result is -3 - 2/3, about -3.667. */
NOINLINE float fmix(float x, float y)
{
    return x * y - (x + 0.5f) / (__builtin_fabsf(y) + 1.0f);
}

/* The struct is passed and returned by value, so the caller's copy stays as it was. With k = 7 the
   function changes v[2], h[1] and b[1]; h[1] wraps at 16 bits, and b[0] is read before the byte
   store, which may hit b[0] itself. */
NOINLINE struct Big bigmix(struct Big b, u32 k)
{
    b.v[k % 5u] ^= k;
    b.h[1] += (u16)k;
    b.b[k % 3u] = (u8)(b.b[0] + 1u);
    return b;
}

/* Counts words then every third one a 64-bit word. */
NOINLINE u32 vmix(u32 n, ...)
{
    /* The caller must pass at least n arguments and give positions 2, 5, 8 and so on as 64-bit
       values, because va_arg reads them with that type. Arguments beyond n are ignored, so n = 0
       returns 0. Example: vmix(3, 5, 6, 128ull) takes s through 3, 6, 1 and ends at 1 * 31 + 1 =
       32. */
    __builtin_va_list ap;
    __builtin_va_start(ap, n);
    u32 s = n;
    for (u32 i = 0; i < n; ++i) {
        if (i % 3u == 2u)
            s = s * 31u + (u32)(__builtin_va_arg(ap, u64) >> 7);
        else
            s ^= __builtin_va_arg(ap, u32) + i;
    }
    __builtin_va_end(ap);
    return s;
}

/* Calls itself twice like a Fibonacci recursion, so the cost grows quickly: n = 7 makes 41 calls
   in all. Callers mask n with 7 for that reason. The array t must survive the first inner call,
   because t[3] feeds the second. */
NOINLINE u32 recurse2(u32 n, u32 v, u64 z)
{
    u32 t[4];
    for (u32 i = 0; i < 4u; ++i)
        t[i] = v ^ (u32)(z >> (8u * i));
    /* Stopping at both 0 and 1 keeps n - 2 from wrapping below zero. */
    if (n < 2)
        return t[v & 3u] + n;
    return recurse2(n - 1, t[1] + t[2], z * 3u + n) ^ recurse2(n - 2, t[3], z >> 1);
}

/* Values 3, 5, 7, 8, 13 and 14 of the masked k have no case and return v unchanged. Multiplying by
   0xffffffff negates modulo 2^32, so v = 5 gives 0xfffffffb, and adding 0x80000000 flips just the
   top bit. */
NOINLINE u32 pick(u32 k, u32 v)
{
    switch (k & 15u) {
    case 0:
        return v ^ (v >> 7);
    case 1:
        return v ^ (v >> 15);
    case 2:
        return v ^ (v >> 23);
    case 4:
        return v * 0u;
    case 6:
        return ~v;
    case 9:
        return v + 0x80000000u;
    case 10:
        return v * 0xffffffffu;
    case 11:
        return v + 0x80000000u;
    case 12:
        return v * 0xffffffffu;
    case 15:
        return v + 1u;
    }
    return v;
}

/* Narrow arguments arrive extended by their types. */
NOINLINE s32 narrow(signed char c, short h, u8 b, u16 u)
{
    /* Each argument is promoted to int before the arithmetic, and the ranges are too small to
       overflow it. With c = -1, h = 2, b = 3 and u = 1 the result is -3 + 2 - 15 + 32768 = 32752. */
    return c * 3 + h - (s32)b * 5 + (s32)(u ^ 0x8001u);
}

NOINLINE u64 wide_mix(u64 x, u32 k, u64 y)
{
    /* The mask keeps the shift below 64, where it is defined. k is sign-extended before its own
       shift, so k = 0xffffffff contributes 0xffffffffffffff80 and reaches the upper word too. */
    return (x >> (k & 63u)) ^ (y * 0x9e3779b97f4a7c15ull) ^ ((u64)(s64)(s32)k << 7);
}

/* Calls in the tail position, left as jumps. */
NOINLINE u32 tail(u32 a, u32 b)
{
    if (a & 1u)
        return pick(b, a);
    if (a & 2u)
        return recurse(a & 7u, b);
    return (u32)wide_mix(a, b, b);
}

typedef unsigned __int128 u128;
/* Two 128-bit accumulators. On MIPS a multiplication of such values may become a call to __multi3
   below. */
static u128 gq[2];
/* Volatile, so each access in the source has to be a real load or store and can't be merged or
   dropped. */
static volatile u32 gvol[4];
/* Raw bytes read at unaligned offsets. Callers reduce the offset modulo 48 - size + 1: 45 for a
   4-byte load, 41 for 8 bytes, 37 for a struct Small and 34 for a struct Packed. A larger modulus
   would read past the end. */
static u8 gbuf[48];
/* All members share the same 8 bytes, so what h[i] or w[i] reads after a store to d depends on
   byte order. On a little-endian machine d = 0x0123456789abcdef gives w[0] = 0x89abcdef. */
static union {
    u8 b[8];
    u16 h[4];
    u32 w[2];
    u64 d;
} gun;
/* Not packed itself, so it keeps its padding: w is at offset 4, c at 8, and the size is 12 bytes. */
struct Small {
    u16 h;
    u32 w;
    u8 c;
};
/* Packing applies to this outer struct alone. It puts s at offset 1 with its inner padding intact,
   so s.w is unaligned, and the whole element takes 1 + 12 + 3 = 16 bytes. */
static struct __attribute__((packed)) Odd {
    u8 lead;
    struct Small s;
    u8 tail[3];
} godd[2];
/* Values at the edges of unsigned conversion, among them 2^31 and the largest float below 2^32.
   Each one truncates to a number that fits u32, so the cast in f0 stays defined. */
static float fedge_u[8] = {0.0f, 0x1.8p-1f, 0x1p31f, 0x1.fffffep31f, 0x1.fffffep30f, 0x1.65a0bcp31f, 0x1p24f, 0x1.000002p24f};
/* The signed counterpart: -2^31 and the largest float below 2^31 bound the range, with fractions
   and -0.0f between them. Each entry truncates to a number that fits s32. */
static float fedge_s[8] = {(-0x1p31f), 0x1.fffffep30f, (-0x1.8p-1f), (-0x1.8p0f), (-0.0f), 0x1.000001p23f, (-0x1.fffffep22f), (-0x1.fffffep30f)};

/* A float holds 24 significant bits, so larger inputs are rounded. Callers clear the low 8 bits
   first, which leaves at most 24 and makes the conversion exact. */
NOINLINE static float from_u32(u32 x)
{
    return (float)x;
}

/* Its caller clears the low 7 bits. The magnitude is then a multiple of 128 no greater than 2^31,
   which a float holds exactly. */
NOINLINE static float from_s32(s32 x)
{
    return (float)x;
}

/* Copying through memcpy makes any alignment of p valid and avoids aliasing trouble. The caller
   must ensure that four bytes are readable. The other three helpers follow the same scheme. */
static u32 load32(const u8* p)
{
    u32 v;
    __builtin_memcpy(&v, p, 4);
    return v;
}

static u64 load64(const u8* p)
{
    u64 v;
    __builtin_memcpy(&v, p, 8);
    return v;
}

static void store32(u8* p, u32 v)
{
    __builtin_memcpy(p, &v, 4);
}

static void store64(u8* p, u64 v)
{
    __builtin_memcpy(p, &v, 8);
}

/* GCC folds a 128-bit sum repeated in a loop into a multiply. */
#ifdef __mips__
u128 __multi3(u128 a, u128 b)
{
    /* Long multiplication on 32-bit halves: each partial product of two halves fits in 64 bits
       without loss. */
    u64 al = (u64)a, bl = (u64)b;
    u64 a0 = (u32)al, a1 = al >> 32, b0 = (u32)bl, b1 = bl >> 32;
    u64 p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    /* Adds three values below 2^32, so the sum can't overflow 64 bits; its upper part is the carry
       into the high word. */
    u64 mid = (p00 >> 32) + (u32)p01 + (u32)p10;
    /* The cross products with the upper 64-bit halves matter only modulo 2^64 here, and the
       product of the two upper halves falls wholly outside 128 bits. Example: a = b = 2^32 makes
       p11 = 1 and the rest 0, so hi = 1 and the result is 2^64. */
    u64 hi = p11 + (p01 >> 32) + (p10 >> 32) + (mid >> 32) + al * (u64)(b >> 64) + (u64)(a >> 64) * bl;
    return (u128)hi << 64 | (mid << 32 | (u32)p00);
}
#endif

NOINLINE u128 qmix(u128 q, u64 w, u32 k)
{
    /* The terms reach different parts of the 128-bit value, so carries and borrows have to travel
       between its words. The result wraps modulo 2^128. */
    return (q ^ ((u128)w << 32)) + (q >> 64) + (u128)(k | 1u) - ((u128)k << 96);
}

/* Cases 0 to 12 are contiguous, unlike those in pick; 13, 14 and 15 fall out of the switch and
   return v. In case 2, ~v - 2 equals -v - 3. */
NOINLINE u32 dense(u32 k, u32 v)
{
    switch (k % 16u) {
    case 0:
        return v ^ (v >> 23);
    case 1:
        return (v << 14) | 1;
    case 2:
        return ~v - 2;
    case 3:
        return v + 0x1bb2d04eu;
    case 4:
        return v ^ (v >> 24);
    case 5:
        return v * 0x3686u;
    case 6:
        return v * 0u;
    case 7:
        return v * 9u;
    case 8:
        return v * 5u;
    case 9:
        return (v << 10) | 9;
    case 10:
        return v * 0xffffffffu;
    case 11:
        return v * 9u;
    case 12:
        return v * 9u;
    }
    return v;
}

/* Keeps a frame of its own on every level. */
NOINLINE u32 deep(u32 n, u32 v)
{
    /* The array is read again after the inner call returns, so every level needs its own copy on
       the stack. Nothing here limits n: the callers do, with constants up to 306 plus a value
       masked to 255, which allows a depth of 561. */
    u32 t[6];
    for (u32 i = 0; i < 6u; ++i)
        t[i] = v + i * n;
    if (n == 0)
        return t[v % 6u];
    return deep(n - 1, t[(v >> 3) % 6u] ^ (v * 33u)) + t[n % 6u];
}

NOINLINE u32 vol_loop(u32 n, u32 v)
{
    /* Volatile locals have to be reloaded and stored on each pass, so the loop can't be reduced to
       a formula. With n = 2 and v = 5, acc goes 5, 15, 46. If the low four bits of n are zero, v
       comes back unchanged. */
    volatile u32 acc = v;
    volatile u32 i = 0;
    while (i < (n & 15u)) {
        acc = acc * 3u + i;
        i = i + 1u;
    }
    return acc;
}

/* Backs four 128-bit registers of four words each. The quadword loads and stores in the mmi and
   lane functions need the 16-byte alignment. */
static u32 gm[16] __attribute__((aligned(16)));

#ifndef __mips__
/* Models one 128-bit register: d[0] is the low doubleword and d[1] the high one. Copying gm into
   it with memcpy matches the register layout on a little-endian machine. */
typedef struct {
    u64 d[2];
} Quad;
/* Shift amount in bits, 0 to 127. The mix functions set it where the assembly sets SA, and
   mmi_qfsrv reads it, so the assignment must come before that call. */
static u32 mmi_sa;

/* Lanes count up from the least significant end. For bits = 16 and i = 5 there are four lanes per
   doubleword, so this reads d[1] shifted right by 16. The result is zero-extended; signed users go
   through half or signed_lane. */
static u32 lane(Quad q, u32 bits, u32 i)
{
    u32 per = 64u / bits;
    return (u32)(q.d[i / per] >> (bits * (i % per))) & (u32)((1ull << bits) - 1u);
}

/* Bits of v above the lane width are masked off, so callers may pass a wider sum and get
   wraparound: storing 0xffff + 2 in a 16-bit lane leaves 1 and the neighbours untouched. */
static void set_lane(Quad* q, u32 bits, u32 i, u32 v)
{
    u32 per = 64u / bits, at = bits * (i % per);
    u64 mask = ((1ull << bits) - 1u) << at;
    q->d[i / per] = (q->d[i / per] & ~mask) | (((u64)v << at) & mask);
}

static Quad mmi_paddh(Quad s, Quad t)
{
    Quad r = s;
    for (u32 i = 0; i < 8u; ++i)
        set_lane(&r, 16, i, lane(s, 16, i) + lane(t, 16, i));
    return r;
}

/* Sign-extends the halfword, so 0xffff reads as -1 in the comparisons and arithmetic shifts below. */
static s32 half(Quad q, u32 i)
{
    return (s32)(short)lane(q, 16, i);
}

/* The comparison is signed and yields a mask per halfword, all ones for true and zero for false. */
static Quad mmi_pcgth(Quad s, Quad t)
{
    Quad r = s;
    for (u32 i = 0; i < 8u; ++i)
        set_lane(&r, 16, i, half(s, i) > half(t, i) ? 0xffffu : 0u);
    return r;
}

static Quad mmi_pminh(Quad s, Quad t)
{
    Quad r = s;
    for (u32 i = 0; i < 8u; ++i)
        set_lane(&r, 16, i, (u32)(half(s, i) < half(t, i) ? half(s, i) : half(t, i)));
    return r;
}

static Quad mmi_pmaxh(Quad s, Quad t)
{
    Quad r = s;
    for (u32 i = 0; i < 8u; ++i)
        set_lane(&r, 16, i, (u32)(half(s, i) > half(t, i) ? half(s, i) : half(t, i)));
    return r;
}

static Quad mmi_psrlh(Quad t, u32 n)
{
    Quad r = t;
    for (u32 i = 0; i < 8u; ++i)
        set_lane(&r, 16, i, lane(t, 16, i) >> n);
    return r;
}

/* Shifts the sign-extended value, so negative halfwords fill with ones; mmi_psrlh fills with zeros
   instead. For 0x8000 and n = 12 this gives 0xfff8, and the logical shift gives 0x0008. */
static Quad mmi_psrah(Quad t, u32 n)
{
    Quad r = t;
    for (u32 i = 0; i < 8u; ++i)
        set_lane(&r, 16, i, (u32)(half(t, i) >> n));
    return r;
}

/* Keeps the even-numbered bytes: those of t form the low doubleword and those of s the high one. */
static Quad mmi_ppacb(Quad s, Quad t)
{
    Quad r = s;
    for (u32 i = 0; i < 8u; ++i) {
        set_lane(&r, 8, i, lane(t, 8, 2u * i));
        set_lane(&r, 8, 8u + i, lane(s, 8, 2u * i));
    }
    return r;
}

/* Interleaves the low eight bytes, with t in the even positions and s in the odd ones. Passing the
   same register twice doubles each byte. */
static Quad mmi_pextlb(Quad s, Quad t)
{
    Quad r = s;
    for (u32 i = 0; i < 8u; ++i) {
        set_lane(&r, 8, 2u * i, lane(t, 8, i));
        set_lane(&r, 8, 2u * i + 1u, lane(s, 8, i));
    }
    return r;
}

static Quad mmi_pextub(Quad s, Quad t)
{
    Quad r = s;
    for (u32 i = 0; i < 8u; ++i) {
        set_lane(&r, 8, 2u * i, lane(t, 8, 8u + i));
        set_lane(&r, 8, 2u * i + 1u, lane(s, 8, 8u + i));
    }
    return r;
}

/* The resulting words, from the lowest up, are t0, s0, t1, s1. mmi_pextuw does the same with words
   2 and 3. */
static Quad mmi_pextlw(Quad s, Quad t)
{
    Quad r = s;
    set_lane(&r, 32, 0, lane(t, 32, 0));
    set_lane(&r, 32, 1, lane(s, 32, 0));
    set_lane(&r, 32, 2, lane(t, 32, 1));
    set_lane(&r, 32, 3, lane(s, 32, 1));
    return r;
}

static Quad mmi_pextuw(Quad s, Quad t)
{
    Quad r = s;
    set_lane(&r, 32, 0, lane(t, 32, 2));
    set_lane(&r, 32, 1, lane(s, 32, 2));
    set_lane(&r, 32, 2, lane(t, 32, 3));
    set_lane(&r, 32, 3, lane(s, 32, 3));
    return r;
}

static Quad mmi_pcpyld(Quad s, Quad t)
{
    Quad r = {{t.d[0], s.d[0]}};
    return r;
}

/* The operand order is the reverse of mmi_pcpyld: here s supplies the low doubleword and t the
   high one. */
static Quad mmi_pcpyud(Quad s, Quad t)
{
    Quad r = {{s.d[1], t.d[1]}};
    return r;
}

/* rd = bits sa to sa + 127 of rs:rt. */
static Quad mmi_qfsrv(Quad s, Quad t)
{
    /* The zero case returns t directly. For other amounts, v lists the doublewords of s:t from the
       lowest up, and word + 1 reaches at most 3, since n + 64 is at most 191. */
    u32 n = mmi_sa & 0x7fu;
    if (n == 0)
        return t;
    u64 v[4] = {t.d[0], t.d[1], s.d[0], s.d[1]};
    Quad r;
    for (u32 i = 0; i < 2u; ++i) {
        u32 at = n + 64u * i, word = at / 64u, bit = at % 64u;
        /* The test for bit == 0 avoids a shift by 64, which C leaves undefined. With n = 72 the
           low result is v[1] >> 8 joined with v[2] << 56. */
        r.d[i] = bit == 0 ? v[word] : (v[word] >> bit) | (v[word + 1u] << (64u - bit));
    }
    return r;
}

/* The integer instructions write the low doubleword and keep the high one. */
static Quad mmi_daddu(Quad d, Quad s, Quad t)
{
    d.d[0] = s.d[0] + t.d[0];
    return d;
}

/* Adds in 32 bits and sign-extends the result to 64, so 0x7fffffff + 1 gives 0xffffffff80000000.
   The high doubleword of d passes through, which is why the old destination is a parameter. */
static Quad mmi_addu(Quad d, Quad s, Quad t)
{
    d.d[0] = (u64)(s64)(s32)(u32)(s.d[0] + t.d[0]);
    return d;
}

/* The condition looks at the low doubleword of t alone, but the move copies all 128 bits. mmi_movz
   is the same with the test inverted. */
static Quad mmi_movn(Quad d, Quad s, Quad t)
{
    return t.d[0] != 0 ? s : d;
}

static Quad mmi_movz(Quad d, Quad s, Quad t)
{
    return t.d[0] == 0 ? s : d;
}
#endif

NOINLINE void mmi_mix0(u32 k)
{
#ifdef __mips__
    /* Registers $8 to $11 hold the four quadwords of gm in order. There are no outputs, so the
       "memory" clobber is what tells GCC that gm has changed. Any edit here needs the same step in
       the C arm. */
    __asm__ volatile("lq $8, 0(%0)\n\tlq $9, 16(%0)\n\tlq $10, 32(%0)\n\tlq $11, 48(%0)\n\tmtsa %1\n\tpaddh $8, $10, $9\n\taddu $9, $11, $11\n\tpsrah $8, $11, 12\n\tpextuw $8, $11, $10\n\tpextlw $10, $11, $8\n\tmovz $9, $8, $9\n\tmovn $11, $9, $11\n\tmovz $10, $11, $11\n\tsq $8, 0(%0)\n\tsq $9, 16(%0)\n\tsq $10, 32(%0)\n\tsq $11, 48(%0)"
                     :
                     : "r"(gm), "r"(k)
                     : "$8", "$9", "$10", "$11", "memory");
#else
    const Quad zero = {{0, 0}};
    (void)zero;
    /* q[0] to q[3] stand for $8 to $11, and each statement below matches one instruction in the
       assembly, in the same order. Later steps read registers that earlier ones overwrote, so they
       can't be reordered freely. */
    Quad q[4];
    __builtin_memcpy(q, gm, sizeof q);
    mmi_sa = k & 0x7fu;
    q[0] = mmi_paddh(q[2], q[1]);
    q[1] = mmi_addu(q[1], q[3], q[3]);
    q[0] = mmi_psrah(q[3], 12);
    q[0] = mmi_pextuw(q[3], q[2]);
    /* Reads the q[0] that the line above has just built, so its words come from the upper halves
       of q[2] and q[3]. */
    q[2] = mmi_pextlw(q[3], q[0]);
    /* q[1] is both the condition and the old destination: it is replaced by q[0] if its low
       doubleword is zero and otherwise stays. */
    q[1] = mmi_movz(q[1], q[0], q[1]);
    q[3] = mmi_movn(q[3], q[1], q[3]);
    q[2] = mmi_movz(q[2], q[3], q[3]);
    __builtin_memcpy(gm, q, sizeof q);
#endif
}

NOINLINE void mmi_mix1(u32 k)
{
#ifdef __mips__
    __asm__ volatile("lq $8, 0(%0)\n\tlq $9, 16(%0)\n\tlq $10, 32(%0)\n\tlq $11, 48(%0)\n\tmtsab %1, 0\n\tpextlb $11, $11, $11\n\tpaddh $8, $11, $10\n\tpcgth $10, $10, $10\n\tmovn $9, $8, $11\n\tpcgth $11, $0, $11\n\tpsrah $9, $11, 11\n\tpcpyld $10, $8, $8\n\tqfsrv $8, $10, $9\n\tmtsab %1, 0\n\tsq $8, 0(%0)\n\tsq $9, 16(%0)\n\tsq $10, 32(%0)\n\tsq $11, 48(%0)"
                     :
                     : "r"(gm), "r"(k)
                     : "$8", "$9", "$10", "$11", "memory");
#else
    const Quad zero = {{0, 0}};
    (void)zero;
    Quad q[4];
    __builtin_memcpy(q, gm, sizeof q);
    /* MTSAB counts in bytes, hence the factor of 8 to reach the bits that mmi_sa holds: k = 3
       gives a shift of 24. It has to be set before mmi_qfsrv runs. */
    mmi_sa = (k & 15u) * 8u;
    q[3] = mmi_pextlb(q[3], q[3]);
    q[0] = mmi_paddh(q[3], q[2]);
    /* No halfword is greater than itself, so this clears q[2]. */
    q[2] = mmi_pcgth(q[2], q[2]);
    q[1] = mmi_movn(q[1], q[0], q[3]);
    /* With zero on the left, the mask marks the negative halfwords of q[3]. */
    q[3] = mmi_pcgth(zero, q[3]);
    /* Each halfword is 0 or -1 at this point, and an arithmetic shift leaves both values as they
       are, so q[1] becomes a copy of the mask. */
    q[1] = mmi_psrah(q[3], 11);
    q[2] = mmi_pcpyld(q[0], q[0]);
    /* The low doubleword of q[0] fills both halves of q[2], so the shift brings its bits in above
       those of the mask in q[1]. */
    q[0] = mmi_qfsrv(q[2], q[1]);
    mmi_sa = (k & 15u) * 8u;
    __builtin_memcpy(gm, q, sizeof q);
#endif
}

NOINLINE void mmi_mix2(u32 k)
{
#ifdef __mips__
    __asm__ volatile("lq $8, 0(%0)\n\tlq $9, 16(%0)\n\tlq $10, 32(%0)\n\tlq $11, 48(%0)\n\tmtsab %1, 0\n\tpsrlh $8, $8, 5\n\tpsrlh $8, $8, 13\n\tpmaxh $9, $11, $11\n\tor $9, $9, $0\n\tpmaxh $11, $9, $0\n\tmovn $11, $10, $0\n\tdaddu $10, $9, $10\n\tsq $8, 0(%0)\n\tsq $9, 16(%0)\n\tsq $10, 32(%0)\n\tsq $11, 48(%0)"
                     :
                     : "r"(gm), "r"(k)
                     : "$8", "$9", "$10", "$11", "memory");
#else
    const Quad zero = {{0, 0}};
    (void)zero;
    Quad q[4];
    __builtin_memcpy(q, gm, sizeof q);
    mmi_sa = (k & 15u) * 8u;
    q[0] = mmi_psrlh(q[0], 5);
    /* Together the two shifts move each halfword by 18 bits, more than its width, so q[0] ends as
       zero: 0xffff becomes 0x07ff and then 0. */
    q[0] = mmi_psrlh(q[0], 13);
    q[1] = mmi_pmaxh(q[3], q[3]);
    /* Stands in for an OR with register zero. Adding zero gives the same low doubleword and
       likewise keeps the high one. */
    q[1] = mmi_daddu(q[1], q[1], zero);
    /* Taking the maximum with zero clamps the negative halfwords to 0. */
    q[3] = mmi_pmaxh(q[1], zero);
    /* The condition is register zero, so the move doesn't happen and q[3] keeps the clamped value. */
    q[3] = mmi_movn(q[3], q[2], zero);
    /* This is one 64-bit addition, so carries cross the halfword lanes of the low doubleword; the
       high doubleword of q[2] is unchanged. */
    q[2] = mmi_daddu(q[2], q[1], q[2]);
    __builtin_memcpy(gm, q, sizeof q);
#endif
}

#ifndef __mips__
static Quad lane_hi, lane_lo;

/* Flipping the sign bit and subtracting its weight sign-extends a narrow value: 0xff in 8 bits
   becomes 0x7f, then 127 - 128 = -1. The 32-bit case needs the plain cast, because subtracting the
   weight there could overflow s32. */
static s32 signed_lane(u32 v, u32 bits)
{
    u32 m = 1u << (bits - 1u);
    return bits == 32u ? (s32)v : (s32)(v ^ m) - (s32)m;
}

/* Clamps to the signed range of the lane; for 8 bits, 200 becomes 127 and -300 becomes -128.
   Negative results return with their upper bits set, and set_lane trims those. The width must stay
   below 32, since the computation of top would overflow there. */
static u32 saturate(s32 v, u32 bits)
{
    s32 top = (s32)(1u << (bits - 1u)) - 1;
    return (u32)(v > top ? top : v < -top - 1 ? -top - 1 : v);
}

/* The sum wraps within each byte because set_lane drops the carry: 0xff + 0x02 stores 0x01. The
   next function saturates instead. */
static Quad lane_paddb(Quad s, Quad t)
{
    Quad r = s;
    for (u32 i = 0; i < 16u; ++i) {
        u32 x = lane(s, 8, i), y = lane(t, 8, i);
        s32 sx = signed_lane(x, 8), sy = signed_lane(y, 8);
        (void)sx;
        (void)sy;
        set_lane(&r, 8, i, x + y);
    }
    return r;
}

/* Adds the signed values in 32 bits, where two bytes can't overflow, and clamps afterwards: 100 +
   100 stores 127. */
static Quad lane_paddsb(Quad s, Quad t)
{
    Quad r = s;
    for (u32 i = 0; i < 16u; ++i) {
        u32 x = lane(s, 8, i), y = lane(t, 8, i);
        s32 sx = signed_lane(x, 8), sy = signed_lane(y, 8);
        (void)sx;
        (void)sy;
        set_lane(&r, 8, i, saturate(sx + sy, 8));
    }
    return r;
}

static Quad lane_paddsh(Quad s, Quad t)
{
    Quad r = s;
    for (u32 i = 0; i < 8u; ++i) {
        u32 x = lane(s, 16, i), y = lane(t, 16, i);
        s32 sx = signed_lane(x, 16), sy = signed_lane(y, 16);
        (void)sx;
        (void)sy;
        set_lane(&r, 16, i, saturate(sx + sy, 16));
    }
    return r;
}

/* Unsigned saturation works on the raw lane values: 200 + 100 is 300, which stores 255. */
static Quad lane_paddub(Quad s, Quad t)
{
    Quad r = s;
    for (u32 i = 0; i < 16u; ++i) {
        u32 x = lane(s, 8, i), y = lane(t, 8, i);
        s32 sx = signed_lane(x, 8), sy = signed_lane(y, 8);
        (void)sx;
        (void)sy;
        set_lane(&r, 8, i, x + y > 0xffu ? 0xffu : x + y);
    }
    return r;
}

static Quad lane_padduh(Quad s, Quad t)
{
    Quad r = s;
    for (u32 i = 0; i < 8u; ++i) {
        u32 x = lane(s, 16, i), y = lane(t, 16, i);
        s32 sx = signed_lane(x, 16), sy = signed_lane(y, 16);
        (void)sx;
        (void)sy;
        set_lane(&r, 16, i, x + y > 0xffffu ? 0xffffu : x + y);
    }
    return r;
}

/* A 32-bit lane fills the whole u32, so the wraparound happens in the addition itself and not in
   set_lane. */
static Quad lane_paddw(Quad s, Quad t)
{
    Quad r = s;
    for (u32 i = 0; i < 4u; ++i) {
        u32 x = lane(s, 32, i), y = lane(t, 32, i);
        s32 sx = signed_lane(x, 32), sy = signed_lane(y, 32);
        (void)sx;
        (void)sy;
        set_lane(&r, 32, i, x + y);
    }
    return r;
}

/* Bitwise operations don't depend on the lane width, so the loop uses the widest lane that lane()
   can return. The same goes for the nor, or and xor versions. */
static Quad lane_pand(Quad s, Quad t)
{
    Quad r = s;
    for (u32 i = 0; i < 4u; ++i) {
        u32 x = lane(s, 32, i), y = lane(t, 32, i);
        s32 sx = signed_lane(x, 32), sy = signed_lane(y, 32);
        (void)sx;
        (void)sy;
        set_lane(&r, 32, i, x & y);
    }
    return r;
}

/* Writes ~0u for equal lanes and relies on set_lane to trim it to the lane width, giving a mask of
   all ones or all zeros. */
static Quad lane_pceqb(Quad s, Quad t)
{
    Quad r = s;
    for (u32 i = 0; i < 16u; ++i) {
        u32 x = lane(s, 8, i), y = lane(t, 8, i);
        s32 sx = signed_lane(x, 8), sy = signed_lane(y, 8);
        (void)sx;
        (void)sy;
        set_lane(&r, 8, i, x == y ? ~0u : 0u);
    }
    return r;
}

static Quad lane_pceqh(Quad s, Quad t)
{
    Quad r = s;
    for (u32 i = 0; i < 8u; ++i) {
        u32 x = lane(s, 16, i), y = lane(t, 16, i);
        s32 sx = signed_lane(x, 16), sy = signed_lane(y, 16);
        (void)sx;
        (void)sy;
        set_lane(&r, 16, i, x == y ? ~0u : 0u);
    }
    return r;
}

static Quad lane_pceqw(Quad s, Quad t)
{
    Quad r = s;
    for (u32 i = 0; i < 4u; ++i) {
        u32 x = lane(s, 32, i), y = lane(t, 32, i);
        s32 sx = signed_lane(x, 32), sy = signed_lane(y, 32);
        (void)sx;
        (void)sy;
        set_lane(&r, 32, i, x == y ? ~0u : 0u);
    }
    return r;
}

/* Compares the sign-extended values, so 0x80 counts as -128 and is not greater than 0x01. */
static Quad lane_pcgtb(Quad s, Quad t)
{
    Quad r = s;
    for (u32 i = 0; i < 16u; ++i) {
        u32 x = lane(s, 8, i), y = lane(t, 8, i);
        s32 sx = signed_lane(x, 8), sy = signed_lane(y, 8);
        (void)sx;
        (void)sy;
        set_lane(&r, 8, i, sx > sy ? ~0u : 0u);
    }
    return r;
}

static Quad lane_pcgtw(Quad s, Quad t)
{
    Quad r = s;
    for (u32 i = 0; i < 4u; ++i) {
        u32 x = lane(s, 32, i), y = lane(t, 32, i);
        s32 sx = signed_lane(x, 32), sy = signed_lane(y, 32);
        (void)sx;
        (void)sy;
        set_lane(&r, 32, i, sx > sy ? ~0u : 0u);
    }
    return r;
}

static Quad lane_pmaxw(Quad s, Quad t)
{
    Quad r = s;
    for (u32 i = 0; i < 4u; ++i) {
        u32 x = lane(s, 32, i), y = lane(t, 32, i);
        s32 sx = signed_lane(x, 32), sy = signed_lane(y, 32);
        (void)sx;
        (void)sy;
        set_lane(&r, 32, i, (u32)(sx > sy ? sx : sy));
    }
    return r;
}

static Quad lane_pminw(Quad s, Quad t)
{
    Quad r = s;
    for (u32 i = 0; i < 4u; ++i) {
        u32 x = lane(s, 32, i), y = lane(t, 32, i);
        s32 sx = signed_lane(x, 32), sy = signed_lane(y, 32);
        (void)sx;
        (void)sy;
        set_lane(&r, 32, i, (u32)(sx < sy ? sx : sy));
    }
    return r;
}

static Quad lane_pnor(Quad s, Quad t)
{
    Quad r = s;
    for (u32 i = 0; i < 4u; ++i) {
        u32 x = lane(s, 32, i), y = lane(t, 32, i);
        s32 sx = signed_lane(x, 32), sy = signed_lane(y, 32);
        (void)sx;
        (void)sy;
        set_lane(&r, 32, i, ~(x | y));
    }
    return r;
}

static Quad lane_por(Quad s, Quad t)
{
    Quad r = s;
    for (u32 i = 0; i < 4u; ++i) {
        u32 x = lane(s, 32, i), y = lane(t, 32, i);
        s32 sx = signed_lane(x, 32), sy = signed_lane(y, 32);
        (void)sx;
        (void)sy;
        set_lane(&r, 32, i, x | y);
    }
    return r;
}

/* Differences wrap modulo the lane size, as the unsigned subtraction is trimmed on storing: 1 - 2
   stores 0xff. */
static Quad lane_psubb(Quad s, Quad t)
{
    Quad r = s;
    for (u32 i = 0; i < 16u; ++i) {
        u32 x = lane(s, 8, i), y = lane(t, 8, i);
        s32 sx = signed_lane(x, 8), sy = signed_lane(y, 8);
        (void)sx;
        (void)sy;
        set_lane(&r, 8, i, x - y);
    }
    return r;
}

static Quad lane_psubh(Quad s, Quad t)
{
    Quad r = s;
    for (u32 i = 0; i < 8u; ++i) {
        u32 x = lane(s, 16, i), y = lane(t, 16, i);
        s32 sx = signed_lane(x, 16), sy = signed_lane(y, 16);
        (void)sx;
        (void)sy;
        set_lane(&r, 16, i, x - y);
    }
    return r;
}

/* Saturates at both ends of the signed range: -100 - 100 is -200 and stores -128. */
static Quad lane_psubsb(Quad s, Quad t)
{
    Quad r = s;
    for (u32 i = 0; i < 16u; ++i) {
        u32 x = lane(s, 8, i), y = lane(t, 8, i);
        s32 sx = signed_lane(x, 8), sy = signed_lane(y, 8);
        (void)sx;
        (void)sy;
        set_lane(&r, 8, i, saturate(sx - sy, 8));
    }
    return r;
}

static Quad lane_psubsh(Quad s, Quad t)
{
    Quad r = s;
    for (u32 i = 0; i < 8u; ++i) {
        u32 x = lane(s, 16, i), y = lane(t, 16, i);
        s32 sx = signed_lane(x, 16), sy = signed_lane(y, 16);
        (void)sx;
        (void)sy;
        set_lane(&r, 16, i, saturate(sx - sy, 16));
    }
    return r;
}

/* The comparison comes first because an unsigned difference would wrap. A lane where y is at least
   x stores 0, so 3 - 5 gives 0. */
static Quad lane_psubub(Quad s, Quad t)
{
    Quad r = s;
    for (u32 i = 0; i < 16u; ++i) {
        u32 x = lane(s, 8, i), y = lane(t, 8, i);
        s32 sx = signed_lane(x, 8), sy = signed_lane(y, 8);
        (void)sx;
        (void)sy;
        set_lane(&r, 8, i, x > y ? x - y : 0u);
    }
    return r;
}

static Quad lane_psubuh(Quad s, Quad t)
{
    Quad r = s;
    for (u32 i = 0; i < 8u; ++i) {
        u32 x = lane(s, 16, i), y = lane(t, 16, i);
        s32 sx = signed_lane(x, 16), sy = signed_lane(y, 16);
        (void)sx;
        (void)sy;
        set_lane(&r, 16, i, x > y ? x - y : 0u);
    }
    return r;
}

static Quad lane_psubw(Quad s, Quad t)
{
    Quad r = s;
    for (u32 i = 0; i < 4u; ++i) {
        u32 x = lane(s, 32, i), y = lane(t, 32, i);
        s32 sx = signed_lane(x, 32), sy = signed_lane(y, 32);
        (void)sx;
        (void)sy;
        set_lane(&r, 32, i, x - y);
    }
    return r;
}

static Quad lane_pxor(Quad s, Quad t)
{
    Quad r = s;
    for (u32 i = 0; i < 4u; ++i) {
        u32 x = lane(s, 32, i), y = lane(t, 32, i);
        s32 sx = signed_lane(x, 32), sy = signed_lane(y, 32);
        (void)sx;
        (void)sy;
        set_lane(&r, 32, i, x ^ y);
    }
    return r;
}

/* Bits shifted out of a halfword are dropped by set_lane and don't reach the next lane. */
static Quad lane_psllh(Quad t, u32 n)
{
    Quad r = t;
    for (u32 i = 0; i < 8u; ++i) {
        u32 x = lane(t, 16, i);
        s32 sx = signed_lane(x, 16);
        (void)sx;
        set_lane(&r, 16, i, x << n);
    }
    return r;
}

static Quad lane_psllw(Quad t, u32 n)
{
    Quad r = t;
    for (u32 i = 0; i < 4u; ++i) {
        u32 x = lane(t, 32, i);
        s32 sx = signed_lane(x, 32);
        (void)sx;
        set_lane(&r, 32, i, x << n);
    }
    return r;
}

/* Uses the signed value so that the sign fills in from the left: 0x80000000 shifted by 4 gives
   0xf8000000, where the logical version gives 0x08000000. */
static Quad lane_psraw(Quad t, u32 n)
{
    Quad r = t;
    for (u32 i = 0; i < 4u; ++i) {
        u32 x = lane(t, 32, i);
        s32 sx = signed_lane(x, 32);
        (void)sx;
        set_lane(&r, 32, i, (u32)(sx >> n));
    }
    return r;
}

static Quad lane_psrlw(Quad t, u32 n)
{
    Quad r = t;
    for (u32 i = 0; i < 4u; ++i) {
        u32 x = lane(t, 32, i);
        s32 sx = signed_lane(x, 32);
        (void)sx;
        set_lane(&r, 32, i, x >> n);
    }
    return r;
}

/* Spreads halfword 0 of t over the low doubleword and halfword 4 over the high one. All eight
   lanes are overwritten, so s has no effect on the result. */
static Quad lane_pcpyh(Quad s, Quad t)
{
    Quad r = s;
    for (u32 i = 0; i < 8u; ++i)
        set_lane(&r, 16, i, lane(t, 16, i < 4u ? 0u : 4u));
    return r;
}

/* Even lanes come from t and odd ones from s, giving t0, s0, t1, s1 and so on. lane_pextuh starts
   from halfword 4 of each source. */
static Quad lane_pextlh(Quad s, Quad t)
{
    Quad r = s;
    for (u32 i = 0; i < 8u; ++i)
        set_lane(&r, 16, i, lane(i % 2u ? s : t, 16, i / 2u));
    return r;
}

static Quad lane_pextuh(Quad s, Quad t)
{
    Quad r = s;
    for (u32 i = 0; i < 8u; ++i)
        set_lane(&r, 16, i, lane(i % 2u ? s : t, 16, 4u + i / 2u));
    return r;
}

/* Takes halfwords 0, 2, 4 and 6 of each source, those of t in the low doubleword and those of s in
   the high one. lane_ppacw does the same with words 0 and 2. */
static Quad lane_ppach(Quad s, Quad t)
{
    Quad r = s;
    for (u32 i = 0; i < 8u; ++i)
        set_lane(&r, 16, i, lane(i < 4u ? t : s, 16, 2u * (i % 4u)));
    return r;
}

static Quad lane_ppacw(Quad s, Quad t)
{
    Quad r = s;
    for (u32 i = 0; i < 4u; ++i)
        set_lane(&r, 32, i, lane(i < 2u ? t : s, 32, 2u * (i % 2u)));
    return r;
}

#endif

NOINLINE void lane_mix0(void)
{
#ifdef __mips__
    __asm__ volatile("lq $8, 0(%0)\n\tlq $9, 16(%0)\n\tlq $10, 32(%0)\n\tlq $11, 48(%0)\n\tpmthi $8\n\tpmtlo $9\n\tpmtlo $11\n\tpsubsb $10, $8, $11\n\tpnor $8, $0, $10\n\tpaddsb $9, $8, $10\n\tpaddsb $11, $8, $0\n\tpadduh $8, $9, $11\n\tsq $8, 0(%0)\n\tsq $9, 16(%0)\n\tsq $10, 32(%0)\n\tsq $11, 48(%0)"
                     :
                     : "r"(gm)
                     : "$8", "$9", "$10", "$11", "hi", "lo", "memory");
#else
    const Quad zero = {{0, 0}};
    (void)zero;
    Quad q[4];
    __builtin_memcpy(q, gm, sizeof q);
    lane_hi = q[0];
    lane_lo = q[1];
    lane_lo = q[3];
    q[2] = lane_psubsb(q[0], q[3]);
    /* NOR with zero is a bitwise complement, so q[0] becomes ~q[2]. */
    q[0] = lane_pnor(zero, q[2]);
    /* A byte plus its complement is -1, which never saturates, so every byte of q[1] becomes 0xff. */
    q[1] = lane_paddsb(q[0], q[2]);
    q[3] = lane_paddsb(q[0], zero);
    /* With 0xffff in each halfword of q[1], the unsigned sum saturates or stays at 0xffff. The
       first four words of gm therefore end as 0xffffffff whatever went in. */
    q[0] = lane_padduh(q[1], q[3]);
    __builtin_memcpy(gm, q, sizeof q);
#endif
}

/* Entries 0 to 3 load the general registers $8 to $11. Entries 4 to 7 load HI, LO, HI1 and LO1,
   and both groups are stored back in the same order. */
static u64 gmd[8] __attribute__((aligned(16)));

#ifndef __mips__
/* Results of 32-bit operations sit sign-extended in 64-bit registers, so 0x80000000 becomes
   0xffffffff80000000. */
static u64 sx32(u64 x)
{
    return (u64)(s64)(s32)(u32)x;
}

/* m holds a HI, LO pair per pipe, so pipe 1 uses m[2] and m[3]. The low word of the product also
   goes to v[d], and d = 4 is a spare slot for instructions whose destination is register zero.
   Since s and t arrive by value, d may name a source. Unsigned 0xffffffff * 2 leaves HI = 1 and LO
   = 0xfffffffffffffffe. */
static void muldiv_product(u64* v, u64* m, u32 d, u64 s, u64 t, u32 sign, u32 pipe, u32 acc)
{
    u64* hi = m + 2u * pipe;
    u64* lo = hi + 1;
    u64 p = sign ? (u64)((s64)(s32)(u32)s * (s64)(s32)(u32)t) : (u64)(u32)s * (u32)t;
    /* For the accumulating forms the old HI and LO are joined into one 64-bit number, low 32 bits
       of each, and added modulo 2^64. This must happen before the two stores that replace them. */
    if (acc)
        p += (u64)(u32)*hi << 32 | (u32)*lo;
    *lo = sx32(p);
    *hi = sx32(p >> 32);
    v[d] = *lo;
}

/* Puts the quotient in LO and the remainder in HI of the chosen pipe, both sign-extended from 32
   bits. Signed division truncates toward zero, so -7 / 2 leaves LO = -3 and HI = -1. */
static void muldiv_quotient(u64* m, u64 s, u64 t, u32 sign, u32 pipe)
{
    u64* hi = m + 2u * pipe;
    u64* lo = hi + 1;
    s32 n = (s32)(u32)s, d = (s32)(u32)t;
    /* The two cases that C leaves undefined are taken out before the division. A zero divisor
       gives LO = -1, or 1 for a negative signed dividend, with the dividend in HI. The most
       negative value divided by -1 gives itself with remainder 0. */
    if ((u32)t == 0) {
        *lo = sign && n < 0 ? 1u : ~0ull;
        *hi = sx32(s);
    } else if (sign && n == (-0x7fffffff - 1) && d == -1) {
        *lo = sx32(s);
        *hi = 0;
    } else {
        *lo = sx32(sign ? (u32)(n / d) : (u32)s / (u32)t);
        *hi = sx32(sign ? (u32)(n % d) : (u32)s % (u32)t);
    }
}
#endif

NOINLINE void muldiv_mix0(u32 k)
{
    gmd[k & 7u] ^= k;
    gmd[3] = 0ull;
    /* Fixes the divisor at 0x80000000 after the XOR above, so k can't disturb it. As an unsigned
       divisor it makes the first quotient 0 or 1, the top bit of the dividend's low word. */
    gmd[3] = 0xffffffff80000000ull;
#ifdef __mips__
    __asm__ volatile("ld $8, 0(%0)\n\tld $9, 8(%0)\n\tld $10, 16(%0)\n\tld $11, 24(%0)\n\tld $12, 32(%0)\n\tmthi $12\n\tld $12, 40(%0)\n\tmtlo $12\n\tld $12, 48(%0)\n\tmthi1 $12\n\tld $12, 56(%0)\n\tmtlo1 $12\n\tdivu1 $0, $9, $11\n\tmflo $9\n\tmult $0, $9, $10\n\tmaddu1 $11, $10, $9\n\tmult1 $11, $10, $11\n\tmultu $10, $0, $11\n\tmtlo1 $11\n\tmult $8, $8, $8\n\tmult1 $9, $8, $0\n\tsd $8, 0(%0)\n\tsd $9, 8(%0)\n\tsd $10, 16(%0)\n\tsd $11, 24(%0)\n\tmfhi $12\n\tsd $12, 32(%0)\n\tmflo $12\n\tsd $12, 40(%0)\n\tmfhi1 $12\n\tsd $12, 48(%0)\n\tmflo1 $12\n\tsd $12, 56(%0)"
                     :
                     : "r"(gmd)
                     : "$8", "$9", "$10", "$11", "$12", "hi", "lo", "memory");
#else
    u64 v[5], m[4];
    __builtin_memcpy(v, gmd, 4 * sizeof v[0]);
    __builtin_memcpy(m, gmd + 4, sizeof m);
    muldiv_quotient(m, v[1], v[3], 0, 1);
    /* Reads LO of pipe 0, while the division just above wrote pipe 1. The value is therefore still
       the one loaded from gmd[5]. */
    v[1] = m[1];
    muldiv_product(v, m, 4, v[1], v[2], 1, 0, 0);
    /* Accumulates onto the quotient and remainder left in pipe 1. The next line multiplies by the
       v[3] written here, so their order matters. */
    muldiv_product(v, m, 3, v[2], v[1], 0, 1, 1);
    muldiv_product(v, m, 3, v[2], v[3], 1, 1, 0);
    /* A zero factor clears HI, LO and v[2] together. */
    muldiv_product(v, m, 2, 0, v[3], 0, 0, 0);
    m[3] = v[3];
    muldiv_product(v, m, 0, v[0], v[0], 1, 0, 0);
    /* Also a product with zero: it clears both registers of pipe 1, including the LO1 set two
       lines earlier, and v[1]. */
    muldiv_product(v, m, 1, v[0], 0, 1, 1, 0);
    __builtin_memcpy(gmd, v, 4 * sizeof v[0]);
    __builtin_memcpy(gmd + 4, m, sizeof m);
#endif
}

NOINLINE void muldiv_mix1(u32 k)
{
    gmd[k & 7u] ^= k;
    /* Not sign-extended, yet the 32-bit operations see just the low word: 4294967294 when unsigned
       and -2 when signed. */
    gmd[1] = 0xfffffffeull;
#ifdef __mips__
    __asm__ volatile("ld $8, 0(%0)\n\tld $9, 8(%0)\n\tld $10, 16(%0)\n\tld $11, 24(%0)\n\tld $12, 32(%0)\n\tmthi $12\n\tld $12, 40(%0)\n\tmtlo $12\n\tld $12, 48(%0)\n\tmthi1 $12\n\tld $12, 56(%0)\n\tmtlo1 $12\n\tdivu1 $0, $8, $9\n\tmaddu $11, $10, $8\n\tdivu1 $0, $11, $8\n\tdiv1 $0, $0, $11\n\tdiv $0, $9, $10\n\tdiv1 $0, $0, $11\n\tdiv $0, $10, $9\n\tmult1 $8, $9, $9\n\tmfhi1 $9\n\tdivu $0, $10, $0\n\tdiv1 $0, $10, $11\n\tmadd $11, $11, $9\n\tdiv $0, $11, $9\n\tmaddu1 $0, $11, $11\n\tsd $8, 0(%0)\n\tsd $9, 8(%0)\n\tsd $10, 16(%0)\n\tsd $11, 24(%0)\n\tmfhi $12\n\tsd $12, 32(%0)\n\tmflo $12\n\tsd $12, 40(%0)\n\tmfhi1 $12\n\tsd $12, 48(%0)\n\tmflo1 $12\n\tsd $12, 56(%0)"
                     :
                     : "r"(gmd)
                     : "$8", "$9", "$10", "$11", "$12", "hi", "lo", "memory");
#else
    u64 v[5], m[4];
    __builtin_memcpy(v, gmd, 4 * sizeof v[0]);
    __builtin_memcpy(m, gmd + 4, sizeof m);
    muldiv_quotient(m, v[0], v[1], 0, 1);
    muldiv_product(v, m, 3, v[2], v[0], 0, 0, 1);
    muldiv_quotient(m, v[3], v[0], 0, 1);
    muldiv_quotient(m, 0, v[3], 1, 1);
    muldiv_quotient(m, v[1], v[2], 1, 0);
    muldiv_quotient(m, 0, v[3], 1, 1);
    muldiv_quotient(m, v[2], v[1], 1, 0);
    /* Signed, this is -2 * -2, so v[0] and LO1 become 4 and HI1 becomes 0. */
    muldiv_product(v, m, 0, v[1], v[1], 1, 1, 0);
    /* Copies the 0 from HI1, which turns v[1] into a zero divisor for the signed division further
       down. */
    v[1] = m[2];
    /* Division by register zero: LO becomes all ones and HI the sign-extended low word of v[2]. */
    muldiv_quotient(m, v[2], 0, 0, 0);
    muldiv_quotient(m, v[2], v[3], 1, 1);
    /* The product is zero because v[1] is 0, so this returns the old LO and v[3] becomes -1. */
    muldiv_product(v, m, 3, v[3], v[1], 1, 0, 1);
    /* A signed -1 divided by 0 takes the special path, leaving LO = 1 and HI = -1. */
    muldiv_quotient(m, v[3], v[1], 1, 0);
    muldiv_product(v, m, 4, v[3], v[3], 0, 1, 1);
    __builtin_memcpy(gmd, v, 4 * sizeof v[0]);
    __builtin_memcpy(gmd + 4, m, sizeof m);
#endif
}

/* Holds registers $8 to $11 for the branch functions, loaded at the start and stored back at the
   end. */
static u64 gbr[4] __attribute__((aligned(16)));

NOINLINE void branch_mix0(u32 k)
{
    /* The shift binds tighter than the OR, so k = 1 XORs in 0x20000001. This puts bits of k in
       both halves of the chosen entry. */
    gbr[k & 3u] ^= (u64)k << 29 | k;
    /* Positive as a 64-bit number but zero in its low word, so a branch that looked at 32 bits
       only would go the other way. */
    gbr[0] = 0x100000000ull;
#ifdef __mips__
    /* With noreorder set, the instruction after each branch is its delay slot and stays where it
       is written. After a linking branch the code compares $31 with the expected label and adds 1
       on a match, so the result doesn't depend on the load address. */
    __asm__ volatile(".set push\n\t.set noreorder\n\tld $8, 0(%0)\n\tld $9, 8(%0)\n\tld $10, 16(%0)\n\tld $11, 24(%0)\n\tandi $12, $10, 7\n\t.Lbranch_mix0_1:\n\tdaddiu $10, $10, -4332\n\tbgtz $12, .Lbranch_mix0_1\n\taddiu $12, $12, -1\n\tlui $9, 782\n\tbltzal $11, .Lbranch_mix0_2\n\tand $10, $11, $8\n\t.Lbranch_mix0_3:\n\tbltzl $8, .Lbranch_mix0_4\n\tslt $8, $11, $9\n\t.Lbranch_mix0_4:\n\tdsra32 $11, $8, 24\n\tbltzall $9, .Lbranch_mix0_5\n\tand $11, $8, $10\n\t.Lbranch_mix0_6:\n\t.Lbranch_mix0_5:\n\tla $12, .Lbranch_mix0_6\n\txor $12, $12, $31\n\tsltiu $12, $12, 1\n\tdaddu $10, $10, $12\n\t.Lbranch_mix0_2:\n\tla $12, .Lbranch_mix0_3\n\txor $12, $12, $31\n\tsltiu $12, $12, 1\n\tdaddu $10, $10, $12\n\txor $10, $8, $10\n\tbgtzl $8, .Lbranch_mix0_7\n\tslt $10, $8, $10\n\tbnel $8, $9, .Lbranch_mix0_8\n\tnop\n\t.Lbranch_mix0_8:\n\t.Lbranch_mix0_7:\n\tandi $12, $11, 7\n\t.Lbranch_mix0_9:\n\taddu $10, $0, $10\n\tslt $8, $0, $10\n\tand $9, $0, $9\n\tbgtz $12, .Lbranch_mix0_9\n\taddiu $12, $12, -1\n\tdsll32 $11, $8, 17\n\tsd $8, 0(%0)\n\tsd $9, 8(%0)\n\tsd $10, 16(%0)\n\tsd $11, 24(%0)\n\t.set pop"
                     :
                     : "r"(gbr)
                     : "$8", "$9", "$10", "$11", "$12", "$31", "memory");
#else
    u64 v[4];
    /* Stands for the link register. It holds the number of the return label instead of an address. */
    u32 ra = 0;
    (void)ra;
    __builtin_memcpy(v, gbr, sizeof v);
    {
        /* The body runs (v[2] & 7) + 1 times, because the test comes at the end. A start value of
           3 makes four passes and lowers v[2] by 4 * 4332 = 17328. */
        u64 c = v[2] & 7u;
        for (;;) {
            { u64 s = v[2], t = v[2]; s64 imm = -4332; (void)s; (void)t; (void)imm; v[2] = s + (u64)(s64)imm; }
            /* The condition is captured before the next line changes c, since a delay slot runs
               after the branch has read its registers. The same order is kept in the other branch
               models. */
            const int taken = (s64)c > 0;
            c = (u64)(s64)(s32)(u32)(c - 1);
            if (!taken)
                break;
        }
    }
    { u64 s = v[0], t = v[2]; s64 imm = 782; (void)s; (void)t; (void)imm; v[1] = (u64)(s64)(s32)(u32)((u64)(imm & 0xffff) << 16); }
    {
        const s64 x = (s64)v[3], y = 0;
        const int taken = x < 0;
        (void)x;
        (void)y;
        /* The link is set whether or not the branch is taken, and the delay slot below it also
           runs both ways. */
        ra = 3u;
        { u64 s = v[3], t = v[0]; s64 imm = 0; (void)s; (void)t; (void)imm; v[2] = s & t; }
        if (!taken) {
            {
                const s64 x = (s64)v[0], y = 0;
                const int taken = x < 0;
                (void)x;
                (void)y;
                /* A branch-likely form: its delay slot takes effect only when the branch is taken,
                   so the operation sits inside the if. */
                if (taken) {
                    { u64 s = v[3], t = v[1]; s64 imm = 0; (void)s; (void)t; (void)imm; v[0] = (s64)s < (s64)t; }
                } else {
                }
            }
            { u64 s = v[3], t = v[0]; s64 imm = 24; (void)s; (void)t; (void)imm; v[3] = (u64)((s64)t >> (32 + (imm & 31))); }
            {
                /* v[1] was loaded with 782 << 16, a positive number, so this branch isn't taken
                   and its slot is skipped, yet ra still becomes 6. */
                const s64 x = (s64)v[1], y = 0;
                const int taken = x < 0;
                (void)x;
                (void)y;
                ra = 6u;
                if (taken) {
                    { u64 s = v[0], t = v[2]; s64 imm = 0; (void)s; (void)t; (void)imm; v[3] = s & t; }
                } else {
                }
            }
            v[2] += ra == 6u;
        }
    }
    /* Adds 1 if the outer branch was taken. On the other path ra was replaced by 6 and the line
       inside the block has already added 1, so v[2] gains exactly 1 either way. */
    v[2] += ra == 3u;
    { u64 s = v[0], t = v[2]; s64 imm = 0; (void)s; (void)t; (void)imm; v[2] = s ^ t; }
    {
        const s64 x = (s64)v[0], y = 0;
        const int taken = x > 0;
        (void)x;
        (void)y;
        if (taken) {
            { u64 s = v[0], t = v[2]; s64 imm = 0; (void)s; (void)t; (void)imm; v[2] = (s64)s < (s64)t; }
        } else {
            {
                const s64 x = (s64)v[0], y = (s64)v[1];
                const int taken = x != y;
                (void)x;
                (void)y;
                if (taken) {
                    
                } else {
                }
            }
        }
    }
    {
        /* The first pass sets v[2] to its sign-extended low word, v[0] to whether that is
           positive, and v[1] to 0. Further passes repeat the same values, so the count affects
           only how often the branch runs. */
        u64 c = v[3] & 7u;
        for (;;) {
            { u64 s = 0, t = v[2]; s64 imm = 0; (void)s; (void)t; (void)imm; v[2] = (u64)(s64)(s32)(u32)(s + t); }
            { u64 s = 0, t = v[2]; s64 imm = 0; (void)s; (void)t; (void)imm; v[0] = (s64)s < (s64)t; }
            { u64 s = 0, t = v[1]; s64 imm = 0; (void)s; (void)t; (void)imm; v[1] = s & t; }
            const int taken = (s64)c > 0;
            c = (u64)(s64)(s32)(u32)(c - 1);
            if (!taken)
                break;
        }
    }
    { u64 s = v[3], t = v[0]; s64 imm = 17; (void)s; (void)t; (void)imm; v[3] = t << (32 + (imm & 31)); }
    __builtin_memcpy(gbr, v, sizeof v);
#endif
}

NOINLINE void branch_mix1(u32 k)
{
    gbr[k & 3u] ^= (u64)k << 29 | k;
    gbr[1] = 0x7fffffffull;
    /* Positive in 64 bits although its low word alone would be negative, so the sign tests below
       depend on full-width comparison. */
    gbr[0] = 0xfffffffeull;
#ifdef __mips__
    __asm__ volatile(".set push\n\t.set noreorder\n\tld $8, 0(%0)\n\tld $9, 8(%0)\n\tld $10, 16(%0)\n\tld $11, 24(%0)\n\tbltz $9, .Lbranch_mix1_1\n\txor $11, $10, $11\n\tdaddu $9, $8, $0\n\tbgez $8, .Lbranch_mix1_2\n\tnop\n\t.Lbranch_mix1_2:\n\t.Lbranch_mix1_1:\n\taddu $9, $11, $0\n\tbgezal $8, .Lbranch_mix1_3\n\tnor $9, $11, $11\n\t.Lbranch_mix1_4:\n\tblezl $11, .Lbranch_mix1_5\n\tnop\n\t.Lbranch_mix1_5:\n\tandi $12, $11, 7\n\t.Lbranch_mix1_6:\n\tdsra32 $11, $8, 6\n\tsltu $11, $11, $11\n\tbnel $12, $0, .Lbranch_mix1_6\n\taddiu $12, $12, -1\n\t.Lbranch_mix1_3:\n\tla $12, .Lbranch_mix1_4\n\txor $12, $12, $31\n\tsltiu $12, $12, 1\n\tdaddu $9, $9, $12\n\tbeq $11, $11, .Lbranch_mix1_7\n\tslt $8, $0, $0\n\tbltzall $8, .Lbranch_mix1_8\n\tdsll32 $10, $0, 7\n\t.Lbranch_mix1_9:\n\t.Lbranch_mix1_8:\n\tla $12, .Lbranch_mix1_9\n\txor $12, $12, $31\n\tsltiu $12, $12, 1\n\tdaddu $8, $8, $12\n\tandi $12, $9, 7\n\t.Lbranch_mix1_10:\n\tand $8, $8, $9\n\tbnel $12, $0, .Lbranch_mix1_10\n\taddiu $12, $12, -1\n\tslt $11, $9, $11\n\t.Lbranch_mix1_7:\n\tsd $8, 0(%0)\n\tsd $9, 8(%0)\n\tsd $10, 16(%0)\n\tsd $11, 24(%0)\n\t.set pop"
                     :
                     : "r"(gbr)
                     : "$8", "$9", "$10", "$11", "$12", "$31", "memory");
#else
    u64 v[4];
    u32 ra = 0;
    (void)ra;
    __builtin_memcpy(v, gbr, sizeof v);
    {
        const s64 x = (s64)v[1], y = 0;
        const int taken = x < 0;
        (void)x;
        (void)y;
        { u64 s = v[2], t = v[3]; s64 imm = 0; (void)s; (void)t; (void)imm; v[3] = s ^ t; }
        if (!taken) {
            { u64 s = v[0], t = 0; s64 imm = 0; (void)s; (void)t; (void)imm; v[1] = s + t; }
            {
                const s64 x = (s64)v[0], y = 0;
                const int taken = x >= 0;
                (void)x;
                (void)y;
                
                if (!taken) {
                }
            }
        }
    }
    { u64 s = v[3], t = 0; s64 imm = 0; (void)s; (void)t; (void)imm; v[1] = (u64)(s64)(s32)(u32)(s + t); }
    {
        /* v[0] is the positive constant set at the top, so the branch is taken and the block under
           it is skipped; the slot still writes v[1]. */
        const s64 x = (s64)v[0], y = 0;
        const int taken = x >= 0;
        (void)x;
        (void)y;
        ra = 4u;
        { u64 s = v[3], t = v[3]; s64 imm = 0; (void)s; (void)t; (void)imm; v[1] = ~(s | t); }
        if (!taken) {
            {
                const s64 x = (s64)v[3], y = 0;
                const int taken = x <= 0;
                (void)x;
                (void)y;
                if (taken) {
                    
                } else {
                }
            }
            {
                u64 c = v[3] & 7u;
                /* Here the decrement belongs to a branch-likely slot and is skipped on the way
                   out. The pass count is (v[3] & 7) + 1 as in branch_mix0, but c ends at 0 instead
                   of -1. */
                for (;;) {
                    { u64 s = v[0], t = v[0]; s64 imm = 6; (void)s; (void)t; (void)imm; v[3] = (u64)((s64)t >> (32 + (imm & 31))); }
                    { u64 s = v[3], t = v[3]; s64 imm = 0; (void)s; (void)t; (void)imm; v[3] = s < t; }
                    if (c == 0)
                        break;
                    c -= 1;
                }
            }
        }
    }
    /* v[1] holds ~v[3] at this point, and adding 1 for the matching link turns it into -v[3]. */
    v[1] += ra == 4u;
    {
        /* Compares a register with itself, so the branch is taken. Its slot still clears v[0]
           before control moves to the end. */
        const s64 x = (s64)v[3], y = (s64)v[3];
        const int taken = x == y;
        (void)x;
        (void)y;
        { u64 s = 0, t = 0; s64 imm = 0; (void)s; (void)t; (void)imm; v[0] = (s64)s < (s64)t; }
        if (!taken) {
            {
                const s64 x = (s64)v[0], y = 0;
                const int taken = x < 0;
                (void)x;
                (void)y;
                ra = 9u;
                if (taken) {
                    { u64 s = v[2], t = 0; s64 imm = 7; (void)s; (void)t; (void)imm; v[2] = t << (32 + (imm & 31)); }
                } else {
                }
            }
            v[0] += ra == 9u;
            {
                u64 c = v[1] & 7u;
                for (;;) {
                    { u64 s = v[0], t = v[1]; s64 imm = 0; (void)s; (void)t; (void)imm; v[0] = s & t; }
                    if (c == 0)
                        break;
                    c -= 1;
                }
            }
            { u64 s = v[1], t = v[3]; s64 imm = 0; (void)s; (void)t; (void)imm; v[3] = (s64)s < (s64)t; }
        }
    }
    __builtin_memcpy(gbr, v, sizeof v);
#endif
}

NOINLINE void branch_mix2(u32 k)
{
    gbr[k & 3u] ^= (u64)k << 29 | k;
    gbr[1] = 0x7fffffffull;
    /* All ones is -1 when signed and the largest value when unsigned. */
    gbr[3] = 0xffffffffffffffffull;
#ifdef __mips__
    __asm__ volatile(".set push\n\t.set noreorder\n\tld $8, 0(%0)\n\tld $9, 8(%0)\n\tld $10, 16(%0)\n\tld $11, 24(%0)\n\tblezl $9, .Lbranch_mix2_1\n\tnor $9, $0, $8\n\tbgezal $10, .Lbranch_mix2_2\n\tnor $9, $8, $8\n\t.Lbranch_mix2_3:\n\tor $8, $9, $10\n\t.Lbranch_mix2_2:\n\tla $12, .Lbranch_mix2_3\n\txor $12, $12, $31\n\tsltiu $12, $12, 1\n\tdaddu $9, $9, $12\n\tbeql $10, $10, .Lbranch_mix2_4\n\tsltu $11, $9, $10\n\t.Lbranch_mix2_4:\n\tblez $9, .Lbranch_mix2_5\n\tnor $10, $11, $8\n\t.Lbranch_mix2_5:\n\t.Lbranch_mix2_1:\n\tbne $11, $11, .Lbranch_mix2_6\n\taddu $11, $8, $0\n\tandi $12, $10, 7\n\t.Lbranch_mix2_7:\n\taddu $10, $9, $8\n\tbnel $12, $0, .Lbranch_mix2_7\n\taddiu $12, $12, -1\n\tbgezall $9, .Lbranch_mix2_8\n\tlui $10, 62906\n\t.Lbranch_mix2_9:\n\t.Lbranch_mix2_8:\n\tla $12, .Lbranch_mix2_9\n\txor $12, $12, $31\n\tsltiu $12, $12, 1\n\tdaddu $10, $10, $12\n\tj .Lbranch_mix2_10\n\tsubu $11, $10, $0\n\t.Lbranch_mix2_10:\n\t.Lbranch_mix2_6:\n\tor $8, $8, $8\n\tdaddiu $10, $0, 22575\n\tbltzall $8, .Lbranch_mix2_11\n\tslt $9, $9, $0\n\t.Lbranch_mix2_12:\n\t.Lbranch_mix2_11:\n\tla $12, .Lbranch_mix2_12\n\txor $12, $12, $31\n\tsltiu $12, $12, 1\n\tdaddu $10, $10, $12\n\tsltu $11, $9, $8\n\tj .Lbranch_mix2_13\n\tand $10, $0, $8\n\tbne $10, $10, .Lbranch_mix2_14\n\tdsubu $9, $10, $11\n\t.Lbranch_mix2_14:\n\t.Lbranch_mix2_13:\n\tsd $8, 0(%0)\n\tsd $9, 8(%0)\n\tsd $10, 16(%0)\n\tsd $11, 24(%0)\n\t.set pop"
                     :
                     : "r"(gbr)
                     : "$8", "$9", "$10", "$11", "$12", "$31", "memory");
#else
    u64 v[4];
    u32 ra = 0;
    (void)ra;
    __builtin_memcpy(v, gbr, sizeof v);
    {
        const s64 x = (s64)v[1], y = 0;
        const int taken = x <= 0;
        (void)x;
        (void)y;
        if (taken) {
            { u64 s = 0, t = v[0]; s64 imm = 0; (void)s; (void)t; (void)imm; v[1] = ~(s | t); }
        } else {
            {
                /* Both outcomes link and run the slot that sets v[1] to ~v[0]. Only a negative
                   v[2] also lets the following OR change v[0]. */
                const s64 x = (s64)v[2], y = 0;
                const int taken = x >= 0;
                (void)x;
                (void)y;
                ra = 3u;
                { u64 s = v[0], t = v[0]; s64 imm = 0; (void)s; (void)t; (void)imm; v[1] = ~(s | t); }
                if (!taken) {
                    { u64 s = v[1], t = v[2]; s64 imm = 0; (void)s; (void)t; (void)imm; v[0] = s | t; }
                }
            }
            v[1] += ra == 3u;
            {
                const s64 x = (s64)v[2], y = (s64)v[2];
                const int taken = x == y;
                (void)x;
                (void)y;
                if (taken) {
                    { u64 s = v[1], t = v[2]; s64 imm = 0; (void)s; (void)t; (void)imm; v[3] = s < t; }
                } else {
                }
            }
            {
                const s64 x = (s64)v[1], y = 0;
                const int taken = x <= 0;
                (void)x;
                (void)y;
                { u64 s = v[3], t = v[0]; s64 imm = 0; (void)s; (void)t; (void)imm; v[2] = ~(s | t); }
                if (!taken) {
                }
            }
        }
    }
    {
        /* A register never differs from itself, so this branch falls through and the block below
           runs. */
        const s64 x = (s64)v[3], y = (s64)v[3];
        const int taken = x != y;
        (void)x;
        (void)y;
        { u64 s = v[0], t = 0; s64 imm = 0; (void)s; (void)t; (void)imm; v[3] = (u64)(s64)(s32)(u32)(s + t); }
        if (!taken) {
            {
                u64 c = v[2] & 7u;
                for (;;) {
                    { u64 s = v[1], t = v[0]; s64 imm = 0; (void)s; (void)t; (void)imm; v[2] = (u64)(s64)(s32)(u32)(s + t); }
                    if (c == 0)
                        break;
                    c -= 1;
                }
            }
            {
                const s64 x = (s64)v[1], y = 0;
                const int taken = x >= 0;
                (void)x;
                (void)y;
                /* As with the other linking branches, ra is set before the outcome is known. If
                   v[1] is not negative, the slot loads 62906 << 16, which sign-extends to
                   0xfffffffff5ba0000. */
                ra = 9u;
                if (taken) {
                    { u64 s = v[2], t = v[3]; s64 imm = 62906; (void)s; (void)t; (void)imm; v[2] = (u64)(s64)(s32)(u32)((u64)(imm & 0xffff) << 16); }
                } else {
                }
            }
            v[2] += ra == 9u;
            {
                const s64 x = 0, y = 0;
                /* Models an unconditional jump: the delay slot runs and the block for the untaken
                   path is skipped. */
                const int taken = 1;
                (void)x;
                (void)y;
                { u64 s = v[2], t = 0; s64 imm = 0; (void)s; (void)t; (void)imm; v[3] = (u64)(s64)(s32)(u32)(s - t); }
                if (!taken) {
                }
            }
        }
    }
    { u64 s = v[0], t = v[0]; s64 imm = 0; (void)s; (void)t; (void)imm; v[0] = s | t; }
    { u64 s = 0, t = 0; s64 imm = 22575; (void)s; (void)t; (void)imm; v[2] = s + (u64)(s64)imm; }
    {
        const s64 x = (s64)v[0], y = 0;
        const int taken = x < 0;
        (void)x;
        (void)y;
        ra = 12u;
        if (taken) {
            { u64 s = v[1], t = 0; s64 imm = 0; (void)s; (void)t; (void)imm; v[1] = (s64)s < (s64)t; }
        } else {
        }
    }
    v[2] += ra == 12u;
    { u64 s = v[1], t = v[0]; s64 imm = 0; (void)s; (void)t; (void)imm; v[3] = s < t; }
    {
        /* The jump's slot ANDs with register zero, so v[2] ends as 0 and the 22575 built above
           doesn't reach gbr. */
        const s64 x = 0, y = 0;
        const int taken = 1;
        (void)x;
        (void)y;
        { u64 s = 0, t = v[0]; s64 imm = 0; (void)s; (void)t; (void)imm; v[2] = s & t; }
        if (!taken) {
            {
                const s64 x = (s64)v[2], y = (s64)v[2];
                const int taken = x != y;
                (void)x;
                (void)y;
                { u64 s = v[2], t = v[3]; s64 imm = 0; (void)s; (void)t; (void)imm; v[1] = s - t; }
                if (!taken) {
                }
            }
        }
    }
    __builtin_memcpy(gbr, v, sizeof v);
#endif
}

/* Works on four words x0 to x3 and a 64-bit w that carry state from statement to statement, while
   indexes into the globals are masked or reduced to the array size. Besides the return value it
   changes globals such as godd, gm, g32 and gc, so the order of calls matters. */
NOINLINE u32 f0(u32 a, u32 b)
{
    u32 x0 = a ^ 0x80000000u, x1 = b + 0x65d8u, x2 = a * 3u, x3 = 0xaf298f99u;
    u64 w = ((u64)a << 32) | b;
    for (u32 i1 = 0; i1 < 5u; ++i1) {
        w += ((u64)(x3) << 6) | (x3);
        /* A division by the largest s64 gives 0 except at the very ends of the range, where it
           gives 1 or -1. The masks 7 and 15 bound the two recursions. */
        x3 ^= recurse2((((u32)g8[(((u32)(s32)(fmix(gf[(x1) & 7u], (-2.0f)) * 65536.0f) ^ (u32)((s64)(w | 1u) / 0x7fffffffffffffffll))) & 31u] << (((b - x1)) & 31u))) & 7u, recurse((0x83a86819u) & 15u, 0x868fu), w);
        x1 += i1;
    }
    x1 = (u32)(gp[((u32)(s32)(signed char)((u32)(s32)(signed char)(x0))) & 3u].tag);
    /* The OR with 1 makes the dividend odd, so it can't be the most negative value, and the OR
       with 0x80000000 makes the divisor negative and nonzero. That rules out both undefined cases
       of signed division. */
    switch (((u32)((s32)(((u32)(s32)(fbits((u32)gs[((u32)gc[(0xffffffffu) & 15u]) & 15u]) * 1.0f)) | 1u) / (s32)(((u32)fedge_u[(x0) & 7u]) | 0x80000000u))) & 31u) {
    case 1:
        if ((u32)gb[((0x55ae324bu | 0x80000000u)) % 3u].b[((u32)((s32)x2 <= b)) % 3u]) {
            until_zero(&x0, (u32)(load64(gbuf + ((3u ? 0x80053570u : b)) % 41u) >> 22));
        } else {
            w ^= wide_mix(w, recurse((0xffffffffu) & 15u, x2), (u64)((u32)(w >> (((u32)(s32)(((3.0f - fbits(recurse((0x510au) & 15u, x1))) - (0.5f - 0.25f)) * 65536.0f)) & 63u))) << 32);
        }
        break;
    /* Runs on through cases 21 and 23 before it reaches a break. */
    case 5:
        x0 = (u32)((s32)(x1) >> ((x2) & 31u));
        x3 = (u32)(w * (u64)(6u));
        __attribute__((fallthrough));
    case 21:
        /* The destination starts at an odd offset within godd, so the copy goes through memcpy.
           Its source offset stays below 37, which leaves room for the 12 bytes. */
        __builtin_memcpy(&godd[(((u32)(gp[(b) & 3u].wide >> 44) | (0xffffffffu ^ b))) & 1u].s, gbuf + (load32(gbuf + ((0xadd8u ^ 0xffffffffu)) % 45u)) % 37u, sizeof godd[0].s);
        __attribute__((fallthrough));
    case 23:
        if (((u32)gh[((x1 + 6u)) & 7u] | recurse((0x15dcu) & 15u, 6u))) {
            x0 ^= recurse2(((u32)(s32)(signed char)(x3)) & 7u, (u32)(gun.d >> 5), w);
            x2 = (tail((((x2) << 31)), (x3 % ((0xffffffffu) | 1u))) ? 0x36c4f49fu : (u32)(gun.h[((a % ((x3) | 1u))) & 3u]));
        } else {
            x1 = vol_loop(((u32)((s32)(0x80000000u) >> ((0xfb7427e9u) & 31u)) / (((x2 ^ 0x80000000u)) | 1u)), (b | (u32)g16[(x1) & 15u]));
        }
        for (u32 i2 = 0; i2 < 7u; ++i2) {
            g64[(((x2 & 0x9f2685afu) | (0u - 0xaa04b197u))) & 7u] = (u64)(w ^ (u64)(((x0 + 0xffffffffu) - (u32)(__builtin_fabsf(((gf[((u32)gb[(x1) % 3u].h[(x2) % 3u]) & 7u] + gf[((0x660fu ^ b)) & 7u]) + fbits((u32)((s64)w >= (s64)(s32)(x2))))) * 1.0f))));
            x2 += i2;
        }
        break;
    case 30:
        if (0x94168947u) {
            until_zero(&x0, x0);
            gf[((u32)(gp[(((b) / 3u)) & 3u].tag)) & 7u] = __builtin_fabsf(gf[((a * b)) & 7u]);
        } else {
            x1 = (x1 / ((x3) | 1u));
            x3 = (u32)gb[(recurse((x2) & 15u, (x2 + x1))) % 3u].b[(0xffffffffu) % 3u];
        }
        x0 = ((u32)(s32)from_s32((s32)((x0) & 0xffffff80u)) * (u32)((s32)((x0 ? x3 : 0x80000000u)) >> ((b) & 31u)));
        __attribute__((fallthrough));
    case 31:
        for (u32 i2 = 0; i2 < 6u; ++i2) {
            gq[(((u32)(w >> 29) & x2)) & 1u] += (u128)w << 34;
            x2 += i2;
        }
        x2 = ((u32)gh[((u32)(s32)(((gf[((u32)(b <= (s32)x0)) & 7u] + gf[(0x4ba51df0u) & 7u]) + 1.125f) * 65536.0f)) & 7u] * (u32)(w >> (((u32)(w == ((u64)(a) << 32 | (x0)))) & 63u)));
        __attribute__((fallthrough));
    default:
        x1 += 0x3c3cu;
    }
    for (u32 i1 = 0; i1 < 6u; ++i1) {
        /* The index is 1 when x1 is negative as a signed number and 0 otherwise, because the sign
           extension fills the upper word. The source offset works out as 0x80000000 % 37 = 22. */
        __builtin_memcpy(&godd[((u32)((u64)(s64)(s32)(x1) >> 32)) & 1u].s, gbuf + ((((0xffffffffu * 0x167425b7u)) << 31)) % 37u, sizeof godd[0].s);
        if (vol_loop(0x60d1a668u, b)) {
            /* The depth lies between 213 and 468 frames, depending on the low byte of b. */
            x3 ^= deep(213u + ((b) & 255u), x1);
            mmi_mix0((u32)((s32)(((u32)((s32)(b) >> ((b) & 31u))) | 1u) % 3));
        } else {
            until_zero(&x0, ((u32)g8[(0xffffffffu) & 31u] ? (x0 * 0xdcd9u) : b));
            until_zero(&x0, (((x0 ? a : b)) / 0x80000000u));
        }
        x3 += i1;
    }
    g32[((u32)(w >> 44)) & 15u] = (u32)((9u ? dense(x0, x1) : (u32)((s32)((b) | 1u) % -7)));
    gc[(gvol[(b) & 3u]) & 15u] = (signed char)(0xe7e34cd9u);
    /* Folds all the locals and both halves of w into the result, so a wrong value in any one of
       them can show up in the sum. The other f functions end the same way. */
    return x0 ^ x1 ^ x2 ^ x3 ^ (u32)w ^ (u32)(w >> 32);
}

NOINLINE u32 f1(u32 a, u32 b)
{
    u32 x0 = a ^ 0x80000000u, x1 = b + 0xffffffffu, x2 = a * 3u, x3 = 0xffffffffu;
    u64 w = ((u64)a << 32) | b;
    /* The divisor has its low two bits set and so is never zero. Shifting the 64-bit field by 59
       leaves a value from 0 to 31. */
    g8[((u32)gc[(recurse((pick((b), 0x2b9d6260u)) & 15u, b)) & 15u]) & 31u] = (u8)((u32)(gp[((u32)(w % (((u64)(0xffffffffu) << 11) | 3u))) & 3u].wide >> 59));
    return x0 ^ x1 ^ x2 ^ x3 ^ (u32)w ^ (u32)(w >> 32);
}

typedef u32 (*Fn)(u32, u32);
static Fn const table[4] = {f0, f1, f0, f1};

NOINLINE u32 f2(u32 a, u32 b)
{
    u32 x0 = a ^ 0x63bdd04fu, x1 = b + 0x80000000u, x2 = a * 3u, x3 = 0x770484e3u;
    u64 w = ((u64)a << 32) | b;
    /* The cast to short sign-extends 0xba82 to 0xffffba82. The lasting effect of the call is on
       gm, since the locals are not passed to it. */
    mmi_mix0((u32)(s32)(short)(0xd028ba82u));
    return x0 ^ x1 ^ x2 ^ x3 ^ (u32)w ^ (u32)(w >> 32);
}

NOINLINE u32 f3(u32 a, u32 b)
{
    u32 x0 = a ^ 0xbffd930eu, x1 = b + 4u, x2 = a * 3u, x3 = 0x80000000u;
    u64 w = ((u64)a << 32) | b;
    gh[(((u32)(w >> 32) | (u32)((s32)x1 >= (s32)b))) & 7u] = (short)((u32)((s64)(w | 1u) / 0x7fffffffffffffffll));
    if (x1) {
        x1 = ((b * (0xb31e0637u * 0x4ba42759u)) - ((1u << ((x0) & 31u)) >> (((b + a)) & 31u)));
    } else {
        x1 = 0x80000000u;
    }
    /* The positive divisor is at least 2 before it is negated, so neither zero nor -1 can occur.
       The unsigned remainder runs from 0 to 10, and each of those values has its own case. */
    switch (((u32)((s64)(w ^ (u64)((u32)((s32)(a) >> ((8u) & 31u)))) / -(s64)((w >> 17) | 2u))) % 11u) {
    case 0:
        x1 = (u32)((s64)w > (s64)(w >> 61));
        break;
    case 1:
        w ^= w >> 39;
        break;
    case 2:
        w += ((u64)(((u32)(s32)(fbits((u32)gb[(0xbe4e0503u) % 3u].v[(0x80000000u) % 5u]) * 65536.0f) & (7u - 4u))) << 0) | (((a) / 7u));
        break;
    case 3:
        godd[((u32)gh[((u32)(s32)(from_int((s32)((u32)(s32)(fbits((u32)g8[((a ? (u32)(s32)(short)(x2) : (u32)((w >> 32) ^ (w / 0x8000000000000000ull)))) & 31u]) * 0.5f)) >> 11) * 0.75f + gf[((u32)((w >> 32) ^ (w % 0xffffffffull))) & 7u])) & 7u]) & 1u].s = godd[((u32)((s64)w > (s64)(w >> 61))) & 1u].s;
        __attribute__((fallthrough));
    case 4:
        x1 = (u32)((s32)(((a & b) ? b : (x3 ^ 0x52c72829u))) >> ((0x166cu) & 31u));
        break;
    case 5:
        gp[((x3 & (9u - 0x8435u))) & 3u].word = (u32)((u32)((s32)(recurse((0x4dc254fdu) & 15u, x0)) >> ((load32(gbuf + (x2) % 45u)) & 31u)));
        break;
    case 6:
        /* An offset below 34 leaves room for the 15 bytes of a struct Packed. The OR with 1 keeps
           both divisors positive and odd. */
        __builtin_memcpy(&gp[((u32)((s32)((u32)(g64[((x2 ? x2 : (a >> ((0x80000000u) & 31u)))) & 7u] >> 25)) % (s32)((((u32)(((u64)(b) * (u64)(b)) >> 32)) & 0x7fffu) | 1u))) & 3u], gbuf + ((u32)gc[((u32)(((u64)(0x80000000u) * (u64)((u32)(s32)(from_int((s32)((u32)((s32)(0xffffffffu) / (s32)(((x1) & 0x7fffu) | 1u))) >> 19) * 0.75f + (fbits(x3) - (gf[((0x80000000u ^ x1)) & 7u] - 0.5f))))) >> 32)) & 15u]) % 34u, sizeof gp[0]);
        __attribute__((fallthrough));
    case 7:
        /* The target index is 0. The source is gf[1] when b & 7 is 2, the position of 2^31 in
           fedge_u, and gf[0] otherwise. */
        gf[(0x80000000u) & 7u] = -gf[((u32)(fedge_u[(b) & 7u] == 0x1p31f)) & 7u];
        break;
    case 8:
        /* Remainders 12 and 13 have no case and take the default, which cases 10 and 11 also fall
           into. */
        switch ((x2) % 14u) {
        case 0:
            x2 = recurse((dense(x2, (u32)((s64)w >> 63))) & 15u, 5u);
            __attribute__((fallthrough));
        case 1:
            mmi_mix1((b % (((x3 + b)) | 1u)));
            break;
        case 2:
            until_zero(&x0, x3);
            __attribute__((fallthrough));
        case 3:
            /* The third and sixth values after the count are cast to u64, matching the positions
               that vmix reads as 64-bit. Changing the order or a cast would make it read the wrong
               bytes. */
            x3 += vmix(7u, (u32)((u32)(w >> 41)), (u32)((u32)(gp[(0xffffffffu) & 3u].half)), (u64)((u32)(__builtin_fabsf(fmix((-2.0f), fbits(recurse((a) & 15u, x1)))) * 65536.0f)), (u32)((u32)(w << 32 >> 31)), (u32)((u32)(0x80000000u <= 0xffffffffu)), (u64)((u32)gb[(a) % 3u].h[(x2) % 3u]), (u32)((0xffffffffu - x3)));
            break;
        case 4:
            mmi_mix0((u32)((u32)((s32)0xc708c617u > x0) > (u32)(g64[(((0xb4efu * x2) << (((6u % ((x3) | 1u))) & 31u))) & 7u] >> 10)));
            break;
        case 5:
            mmi_mix0((0xffffffffu + pick((0x1238u), b)));
            break;
        case 6:
            until_zero(&x0, (u32)(s32)(((gf[((a + x1)) & 7u] / gf[((8u | x1)) & 7u]) - (fbits(0x80000000u) / gf[((x0 & b)) & 7u])) * 65536.0f));
            break;
        case 7:
            gp[(0u) & 3u].tag = (u8)(vol_loop(0xd6ec869au, (u32)((s64)(w | 1u) % (-0x7fffffffffffffffll - 1))));
            break;
        case 8:
            x3 ^= recurse2((b) & 7u, x1, w);
            break;
        case 9:
            x3 = (u32)(s32)(1.125f * 65536.0f);
            break;
        case 10:
            x0 = (dense(gvol[(x2) & 3u], 0x9a4du) << ((0xffffffffu) & 31u));
            __attribute__((fallthrough));
        case 11:
            x1 += vmix(0u, 0u, 0u, 0u, 0u, 0u, 0u, 0u);
            __attribute__((fallthrough));
        default:
            x2 -= 0x1234u;
        }
        break;
    case 9:
        x2 = (u32)((s64)(w | 1u) % -0x100000000ll);
        break;
    case 10:
        x2 ^= deep(306u + (((u32)((s32)((x3 ? b : b)) % (s32)(((0x7aa1u) & 0x7fffu) | 1u))) & 255u), b);
        break;
    default:
        x2 -= 0x1234u;
    }
    mmi_mix2(load32(gbuf + (x2) % 45u));
    switch ((x2) % 14u) {
    case 0:
        w ^= w >> 51;
        break;
    case 1:
        if ((u32)gb[((b | x3)) % 3u].v[((u32)(w >> 4)) % 5u]) {
            gp[((u32)(gp[((x0 & b)) & 3u].word)) & 3u].half = (u16)(((x2 * 0x80000000u) & (x1 ^ x2)));
        } else {
            gp[((u32)(w / ((u64)((u32)(gq[(x0) & 1u] >> 59)) | 1u))) & 3u].half = (u16)((u32)(s32)(short)((a ? 0xffffffffu : x0)));
        }
        __attribute__((fallthrough));
    case 2:
        for (u32 i2 = 0; i2 < 3u; ++i2) {
            gp[((x3 ^ (u32)from_u32((0x541683e0u) & 0xffffff00u))) & 3u] = gp[((u32)gb[(x3) % 3u].v[((u32)(s32)(short)(x1)) % 5u]) & 3u];
            x2 += i2;
        }
        break;
    case 3:
        gh[(float_bits(from_u32((vol_loop(0x80000000u, 0xf311u)) & 0xffffff00u))) & 7u] = (short)((u32)(s32)(short)((x2 | x0)));
        break;
    case 4:
        g64[(((0x6f9eu | 0xf2c4559au) * x3)) & 7u] = (u64)(w ^ (u64)(x3));
        __attribute__((fallthrough));
    case 5:
        x2 = ((u32)((u64)(0xffffffffu) * ((u32)gh[((u32)(gun.w[((u32)((s32)((x1) | 1u) / -3)) & 1u])) & 7u]) + w) * (u32)g16[((u32)(w / ((u64)(x2) | 1u))) & 15u]);
        __attribute__((fallthrough));
    case 6:
        x3 += vol_loop((u32)((u64)(x2) * (3u) + w), (u32)(w % (((u64)(x2) << 1) | 3u)));
        break;
    case 7:
        x3 = 0xffffffffu;
        break;
    case 8:
        x2 = f0((u32)gb[(x1) % 3u].h[(b) % 3u], (u32)g32[(((u32)((s32)(0xce46u) >> ((0x7695u) & 31u)) * (u32)g32[((u32)((x2 * x2) <= (0xd14883b1u | a))) & 15u])) & 15u]);
        __attribute__((fallthrough));
    case 9:
        w += ((u64)(x1) << 12) | ((x1 + a));
        __attribute__((fallthrough));
    case 10:
        if ((u32)((s64)(s32)((u32)(s32)(short)(0xe3715b61u)) >> (31u + (((u32)gb[(b) % 3u].v[(a) % 5u]) & 1u)))) {
            w ^= wide_mix(w, gvol[((0x80000000u << ((0x3a3f2e49u) & 31u))) & 3u], (u64)((u32)(__builtin_fabsf(((fbits(x0) - fbits((u32)(w * (u64)(x2)))) + (gf[(vmix(1u, (u32)((u32)(w >> 35)), 0u, 0u, 0u, 0u, 0u, 0u)) & 7u] - fbits((x1 + 0x80000000u))))) * 65536.0f)) << 21);
        } else {
            mmi_mix0((u32)(__builtin_fabsf(0.5f) * 1.0f));
        }
        __attribute__((fallthrough));
    case 11:
        x0 = ((u32)((s64)w >= (s64)(s32)((x2 & x0))) - ((x3) << 21 >> 0));
        __attribute__((fallthrough));
    case 12:
        if ((u32)(s32)(fbits((u32)(b >= (s32)0xcc69d75du)) * 256.0f)) {
            until_zero(&x3, (x1 - (0x80000000u - x0)));
            w += ((u64)(x2) << 19) | ((0x7813u * 0x80000000u));
        } else {
            x0 ^= deep(116u + ((x2) & 255u), (u32)(s32)(signed char)((u32)((w * (w | 1u)) >> 57)));
        }
        break;
    default:
        x2 -= 0x1234u;
    }
    w -= (u64)(s64)(s32)((u32)((s32)((x1 | x2)) % (s32)((((u32)((s64)w >= (s64)(s32)(0u))) & 0x7fffu) | 1u)));
    /* Rotates w left by 46 bits; the two shift counts must add up to 64. */
    w = (w << 46) | (w >> 18);
    return x0 ^ x1 ^ x2 ^ x3 ^ (u32)w ^ (u32)(w >> 32);
}

/* Each call gets the running sum as b, so an earlier round affects the later ones. It may change
   gm through f2, but otherwise works on its own locals. */
NOINLINE u32 f4(u32 a, u32 b)
{
    u32 x0 = a ^ 0xea48u, x1 = b + 9u, x2 = a * 3u, x3 = 0xffffffffu;
    u64 w = ((u64)a << 32) | b;
    /* An arithmetic shift by 31 leaves all ones for a negative x2 and zero otherwise, so this
       tests the top bit of a * 3. */
    if ((u32)((s32)((8u | x2)) >> 31)) {
        w = (w << 60) | (w >> 4);
    } else {
        /* The comparison contributes 0 or 1, so it can change only the lowest bit of the loaded
           word. */
        x0 = (load32(gbuf + ((a ^ b)) % 45u) | (u32)((s32)(u32)(w >> 17) == vol_loop(x2, b)));
        if ((x0 << ((x0) & 31u))) {
            /* The values at positions 2 and 5 are u64, as vmix requires. In the first argument, w
               << 32 >> 31 is twice the low word of w, cut to 32 bits. */
            x2 += vmix(8u, (u32)((u32)(w << 32 >> 31)), (u32)((u32)((u64)(a) * (0x7977u) + w)), (u64)((u32)(a >= (s32)x0)), (u32)(x0), (u32)((b + x1)), (u64)((x1 & x0)), (u32)((x3 >> ((x0) & 31u))), (u32)(x0));
            w ^= w >> 39;
        } else {
            x3 = f2((u32)(((s64)(s32)(b) * (s32)(x1)) >> 37), load32(gbuf + (0x1f0022ddu) % 45u));
            x0 = recurse(((u32)(((s64)(s32)((a * x0)) * (s32)(vol_loop(8u, a))) >> 48)) & 15u, (x3 >> (((u32)(w % 0xffffffffull)) & 31u)));
        }
    }
    /* Passes x3 by address, so it changes in place. The count comes from a doubled word and is
       therefore even; at 0 the call leaves x3 alone. */
    until_zero(&x3, (u32)(w << 32 >> 31));
    x0 ^= recurse2((x0) & 7u, (0x80000000u | x3), w);
    return x0 ^ x1 ^ x2 ^ x3 ^ (u32)w ^ (u32)(w >> 32);
}

u32 random_main(void)
{
    /* All the seeding loops below advance this one state, so adding, removing or moving a draw
       changes every value that follows and the final sum. */
    u32 state = 0x9eafd110u;
    for (u32 i = 0; i < 16u; ++i) {
        state = state * 1664525u + 1013904223u;
        /* XORing in higher bits helps because the low bits of a generator with a power-of-two
           modulus repeat after a short period. */
        g32[i] = (u32)(state ^ (state >> 13));
    }
    for (u32 i = 0; i < 16u; ++i) {
        state = state * 1664525u + 1013904223u;
        gs[i] = (s32)(state ^ (state >> 13));
    }
    for (u32 i = 0; i < 16u; ++i) {
        state = state * 1664525u + 1013904223u;
        g16[i] = (u16)(state ^ (state >> 13));
    }
    for (u32 i = 0; i < 32u; ++i) {
        state = state * 1664525u + 1013904223u;
        g8[i] = (u8)(state ^ (state >> 13));
    }
    for (u32 i = 0; i < 8u; ++i) {
        state = state * 1664525u + 1013904223u;
        g64[i] = (u64)(state ^ (state >> 13));
    }
    for (u32 i = 0; i < 16u; ++i) {
        state = state * 1664525u + 1013904223u;
        gc[i] = (signed char)(state ^ (state >> 13));
    }
    for (u32 i = 0; i < 8u; ++i) {
        state = state * 1664525u + 1013904223u;
        gh[i] = (short)(state ^ (state >> 13));
    }
    for (u32 i = 0; i < 8u; ++i) {
        state = state * 1664525u + 1013904223u;
        /* Keeps the starting floats in [1, 2), so no entry begins as zero or NaN. */
        gf[i] = fbits(state);
    }
    for (u32 i = 0; i < 4u; ++i) {
        state = state * 1664525u + 1013904223u;
        gp[i].tag = (u8)state;
        gp[i].word = state ^ 0x9e3779b9u;
        gp[i].half = (u16)(state >> 16);
        /* Multiplying by 2^32 + 1 repeats the 32-bit state in both halves: 5 becomes
           0x0000000500000005. */
        gp[i].wide = (u64)state * 0x100000001ull;
    }
    for (u32 i = 0; i < 15u; ++i) {
        state = state * 1664525u + 1013904223u;
        gb[i / 5u].v[i % 5u] = state;
        /* Each struct gets five draws but has three halfwords and three bytes, so entries 0 and 1
           are written twice and keep the later value. */
        gb[i / 5u].h[i % 3u] = (u16)(state >> 8);
        gb[i / 5u].b[i % 3u] = (u8)(state >> 24);
    }
    for (u32 i = 0; i < 48u; ++i) {
        state = state * 1664525u + 1013904223u;
        gbuf[i] = (u8)(state >> 11);
        /* The shift happens before the XOR, and even and odd draws go to separate accumulators.
           Each new 32-bit value overlaps the previous one by 8 bits, and older bits move out at
           the top. */
        gq[i & 1u] = gq[i & 1u] << 24 ^ state;
        gvol[i & 3u] = state >> 5;
    }
    gun.d = (u64)state << 29 ^ 0x0123456789abcdefull;
    for (u32 i = 0; i < 2u; ++i) {
        state = state * 1664525u + 1013904223u;
        godd[i].lead = (u8)state;
        godd[i].s.h = (u16)(state >> 3);
        godd[i].s.w = state ^ 0x5bd1e995u;
        godd[i].s.c = (u8)(state >> 24);
        for (u32 j = 0; j < 3u; ++j)
            godd[i].tail[j] = (u8)(state >> (8u * j + 4u));
    }
    for (u32 i = 0; i < 16u; ++i) {
        state = state * 1664525u + 1013904223u;
        gm[i] = state ^ (state >> 7);
    }
    u32 sum = 0;
    for (u32 round = 0; round < 3u; ++round)
        sum = sum * 31u + f4(state + round, sum);
    lane_mix0();
    /* lane_mix0 must have run first, as this reads the word it stored. */
    sum = sum * 31u + gm[0u];
    /* Starting from the sum makes the multiply and divide inputs depend on all the earlier work,
       so a difference there carries on. */
    u64 md = (u64)state << 32 | sum;
    for (u32 i = 0; i < 8u; ++i) {
        md = md * 6364136223846793005ull + 1442695040888963407ull;
        gmd[i] = md ^ (md >> 29);
    }
    muldiv_mix0(sum);
    /* Bits of the old sum choose which entries count: for sum = 43 it adds the low half of gmd[3]
       and the high half of gmd[5]. This must come before muldiv_mix1, which overwrites gmd. */
    sum = sum * 31u + (u32)gmd[sum & 7u] + (u32)(gmd[sum >> 3 & 7u] >> 32);
    muldiv_mix1(sum);
    sum = sum * 31u + (u32)gmd[sum & 7u] + (u32)(gmd[sum >> 3 & 7u] >> 32);
    u64 br = (u64)sum << 32 | state;
    for (u32 i = 0; i < 4u; ++i) {
        br = br * 6364136223846793005ull + 1442695040888963407ull;
        gbr[i] = br ^ (br >> 31);
    }
    branch_mix0(sum);
    /* Same scheme with four entries: bits 0 and 1 select the low half and bits 2 and 3 the high
       half. */
    sum = sum * 31u + (u32)gbr[sum & 3u] + (u32)(gbr[sum >> 2 & 3u] >> 32);
    branch_mix1(sum);
    sum = sum * 31u + (u32)gbr[sum & 3u] + (u32)(gbr[sum >> 2 & 3u] >> 32);
    branch_mix2(sum);
    sum = sum * 31u + (u32)gbr[sum & 3u] + (u32)(gbr[sum >> 2 & 3u] >> 32);
    /* Multiplying by 33 before each addition makes position matter, so two swapped entries
       generally change the sum. The loops below must keep their order for the same reason. */
    for (u32 i = 0; i < 16u; ++i)
        sum = sum * 33u + (u32)g32[i];
    for (u32 i = 0; i < 16u; ++i)
        sum = sum * 33u + (u32)gs[i];
    for (u32 i = 0; i < 16u; ++i)
        sum = sum * 33u + (u32)g16[i];
    for (u32 i = 0; i < 32u; ++i)
        sum = sum * 33u + (u32)g8[i];
    for (u32 i = 0; i < 8u; ++i)
        sum = sum * 33u + (u32)g64[i] + (u32)(g64[i] >> 32);
    for (u32 i = 0; i < 16u; ++i)
        sum = sum * 33u + (u32)gc[i];
    for (u32 i = 0; i < 8u; ++i)
        sum = sum * 33u + (u32)gh[i];
    /* Adds the bit patterns instead of converted values, so even a difference in the last bit or
       the sign of zero counts. */
    for (u32 i = 0; i < 8u; ++i)
        sum = sum * 33u + float_bits(gf[i]);
    /* Reads named fields, so the unaligned members are loaded one by one and the sum doesn't rely
       on raw bytes. */
    for (u32 i = 0; i < 4u; ++i)
        sum = sum * 33u + gp[i].tag + gp[i].word + gp[i].half + (u32)gp[i].wide + (u32)(gp[i].wide >> 32);
    for (u32 i = 0; i < 15u; ++i)
        sum = sum * 33u + gb[i / 5u].v[i % 5u] + gb[i / 5u].h[i % 3u] + gb[i / 5u].b[i % 3u];
    /* Takes the 32 bits starting at positions 0, 40 and 96 of each 128-bit value. */
    for (u32 i = 0; i < 2u; ++i)
        sum = sum * 33u + (u32)gq[i] + (u32)(gq[i] >> 40) + (u32)(gq[i] >> 96);
    for (u32 i = 0; i < 4u; ++i)
        sum = sum * 33u + gvol[i];
    for (u32 i = 0; i < 48u; ++i)
        sum = sum * 33u + gbuf[i];
    sum = sum * 33u + (u32)gun.d + (u32)(gun.d >> 32);
    /* Adds the fields of s one by one and so leaves out its padding bytes. */
    for (u32 i = 0; i < 2u; ++i)
        sum = sum * 33u + godd[i].lead + godd[i].s.h + godd[i].s.w + godd[i].s.c + godd[i].tail[i];
    for (u32 i = 0; i < 16u; ++i)
        sum = sum * 33u + gm[i];
    for (u32 i = 0; i < 4u; ++i)
        sum = sum * 33u + (u32)gbr[i] + (u32)(gbr[i] >> 32);
    return sum;
}

int main(void)
{
    /* Keeps the same 32 bits as a signed int, so a sum above 0x7fffffff is returned as a negative
       number. */
    return (int)random_main();
}
