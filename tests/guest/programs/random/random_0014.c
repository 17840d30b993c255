/* Random program 14 for the recompiler's differential test (scripts/random_program.py --mmi-kinds). */
#ifdef __mips__
#pragma GCC optimize("O0")
#endif
/* Fills global arrays from one fixed generator, calls f3 three times with the running checksum as
   its second argument, then folds those results and the arrays into the value main returns. f3
   reads gq, g8 and gvol but stores to no global, so its rounds act on the checksum through their
   return values alone. f1 and f2 do write globals, f2 can call f1, and both can reach gm through
   mmi_mix0, so their statement order matters. Seeding order matters too, since all the arrays draw
   on the same state. On MIPS mmi_mix0 is inline assembly; elsewhere the Quad helpers reproduce it
   lane by lane, and the two must agree. */
typedef int s32;
typedef unsigned int u32;
typedef unsigned short u16;
typedef unsigned char u8;
typedef long long s64;
typedef unsigned long long u64;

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
    /* n loses one bit per pass, so there are at most four passes: v = 8 gives n = 8, 4, 2, 1,
       while v = 16 gives none and leaves *x as it was. */
    for (u32 n = v & 15u; n != 0; n >>= 1)
        *x = (*x << 1) ^ (*x >> 3) ^ n;
}

NOINLINE u32 recurse(u32 n, u32 v)
{
    if (n == 0)
        return v;
    /* Unsigned arithmetic lets the product wrap. For n = 1 the result is (v * 2654435761 + 1) ^ (v
       >> 7), while n = 0 hands v back untouched. */
    return recurse(n - 1, v * 2654435761u + n) ^ (v >> 7);
}

static float gf[8];
/* Without padding the members sit at offsets 0, 1, 5 and 7, so the wider ones are misaligned. They
   should be reached through the struct, as here, and not through plain pointers to u32 or u64. */
static struct __attribute__((packed)) Packed {
    u8 tag;
    u32 word;
    u16 half;
    u64 wide;
} gp[4];
/* The members take 20 + 6 + 3 = 29 bytes, rounded up to 32 for the alignment of v. It is passed
   and returned by value in bigmix. */
struct Big {
    u32 v[5];
    u16 h[3];
    u8 b[3];
};
static struct Big gb[3];

static u32 float_bits(float f)
{
    union {
        float f;
        u32 u;
    } v;
    /* Going through the union copies the bits without converting the number: 1.0f comes back as
       0x3f800000, not as 1. */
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
    /* Only the fraction comes from x, so any input gives an ordinary finite number. Code that
       divides by an fbits result, or by a freshly seeded gf element, does not meet zero. */
    v.u = 0x3f800000u | (x & 0x7fffffu);
    return v.f;
}

/* GCC 12 cannot always allocate registers for an int-to-float conversion
   with this ABI, so the guest spells out MTC1 and CVT.S.W. */
#ifdef __mips__
static float from_int(s32 x)
{
    float f;
    /* mtc1 only moves the integer's bits into the float register; cvt.s.w then converts them in
       place, so the two must stay in this order. */
    __asm__("mtc1 %1, %0\n\tcvt.s.w %0, %0" : "=f"(f) : "r"(x));
    return f;
}
#else
static float from_int(s32 x) { return (float)x; }
#endif

NOINLINE float fmix(float x, float y)
{
    return x * y - (x + 0.5f) / (__builtin_fabsf(y) + 1.0f);
}

NOINLINE struct Big bigmix(struct Big b, u32 k)
{
    b.v[k % 5u] ^= k;
    /* The u16 field wraps modulo 65536, and only the low half of k counts here. The next line
       reads b[0] before it writes, so k % 3 = 0 simply increments b[0]. */
    b.h[1] += (u16)k;
    b.b[k % 3u] = (u8)(b.b[0] + 1u);
    return b;
}

/* Counts words then every third one a 64-bit word. */
NOINLINE u32 vmix(u32 n, ...)
{
    __builtin_va_list ap;
    __builtin_va_start(ap, n);
    u32 s = n;
    for (u32 i = 0; i < n; ++i) {
        /* Types must match by position: index 2, 5 and so on are read as u64, the others as u32.
           Arguments beyond n are never read, so a caller may pass extra ones, as f1 does with n =
           5 and seven values. */
        if (i % 3u == 2u)
            s = s * 31u + (u32)(__builtin_va_arg(ap, u64) >> 7);
        else
            s ^= __builtin_va_arg(ap, u32) + i;
    }
    __builtin_va_end(ap);
    return s;
}

NOINLINE u32 recurse2(u32 n, u32 v, u64 z)
{
    u32 t[4];
    for (u32 i = 0; i < 4u; ++i)
        t[i] = v ^ (u32)(z >> (8u * i));
    /* Both base cases end here, which keeps n - 2 from wrapping. The number of calls grows like
       the Fibonacci numbers: n = 7 already takes 41, so the caller in f2 masks n to three bits. */
    if (n < 2)
        return t[v & 3u] + n;
    return recurse2(n - 1, t[1] + t[2], z * 3u + n) ^ recurse2(n - 2, t[3], z >> 1);
}

NOINLINE u32 pick(u32 k, u32 v)
{
    /* Values 0, 2, 8 and 10 have no case and return v. Cases 4 and 6 flip only bit 31, since the
       carry out of the top is lost, and case 5 moves bit 0 of v to bit 31 and clears the rest. */
    switch (k & 15u) {
    case 1:
        return v ^ (v >> 12);
    case 3:
        return v + 0xa9fbu;
    case 4:
        return v + 0x80000000u;
    case 5:
        return v * 0x80000000u;
    case 6:
        return v + 0x80000000u;
    case 7:
        return (v << 5) | 7;
    case 9:
        return (v << 29) | 9;
    case 11:
        return v + 6u;
    case 12:
        return v + 0x7d32u;
    case 13:
        return v + 0x91c4u;
    case 14:
        return v + 0xcc36u;
    case 15:
        return v ^ (v >> 17);
    }
    return v;
}

/* Narrow arguments arrive extended by their types. */
NOINLINE s32 narrow(signed char c, short h, u8 b, u16 u)
{
    /* The operands are promoted to int, where this sum cannot overflow. For c = -1, h = -2, b = 3
       and u = 1 it is -3 - 2 - 15 + 32768 = 32748. */
    return c * 3 + h - (s32)b * 5 + (s32)(u ^ 0x8001u);
}

NOINLINE u64 wide_mix(u64 x, u32 k, u64 y)
{
    return (x >> (k & 63u)) ^ (y * 0x9e3779b97f4a7c15ull) ^ ((u64)(s64)(s32)k << 7);
}

/* Calls in the tail position, left as jumps. */
NOINLINE u32 tail(u32 a, u32 b)
{
    /* The tests run in this order, so an odd a goes to pick even if bit 1 is set. There b is the
       selector and a the value, the reverse of this function's own parameters. */
    if (a & 1u)
        return pick(b, a);
    if (a & 2u)
        return recurse(a & 7u, b);
    return (u32)wide_mix(a, b, b);
}

typedef unsigned __int128 u128;
static u128 gq[2];
static volatile u32 gvol[4];
static u8 gbuf[48];
/* All members share the same eight bytes, so a store to one w, h or b element changes part of what
   a later read of d returns. */
static union {
    u8 b[8];
    u16 h[4];
    u32 w[2];
    u64 d;
} gun;
/* Alignment puts w at offset 4 and c at 8, and pads the size to 12 bytes. The copy from gbuf in f1
   takes its offset modulo 37, so it ends at byte 36 + 12 = 48 at the latest. */
struct Small {
    u16 h;
    u32 w;
    u8 c;
};
static struct __attribute__((packed)) Odd {
    u8 lead;
    struct Small s;
    u8 tail[3];
} godd[2];
static float fedge_u[8] = {0.0f, 0x1.8p-1f, 0x1p31f, 0x1.fffffep31f, 0x1.fffffep30f, 0x1.65a0bcp31f, 0x1p24f, 0x1.000002p24f};
/* The first entry is the lowest s32 value and the second the largest float below 2^31, so both
   still convert to s32. Fractions are cut toward zero: -0.75 gives 0 and -1.5 gives -1. */
static float fedge_s[8] = {(-0x1p31f), 0x1.fffffep30f, (-0x1.8p-1f), (-0x1.8p0f), (-0.0f), 0x1.000001p23f, (-0x1.fffffep22f), (-0x1.fffffep30f)};

NOINLINE static float from_u32(u32 x)
{
    return (float)x;
}

/* Callers clear the low seven bits of the argument, which leaves at most 24 significant bits, so
   the conversion is exact for negative values as well. */
NOINLINE static float from_s32(s32 x)
{
    return (float)x;
}

static u32 load32(const u8* p)
{
    u32 v;
    __builtin_memcpy(&v, p, 4);
    return v;
}

static u64 load64(const u8* p)
{
    /* memcpy makes the read valid at any byte offset. The caller must leave eight bytes: with the
       offset modulo 41, the last byte read from gbuf is 40 + 7 = 47. */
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
    u64 al = (u64)a, bl = (u64)b;
    u64 a0 = (u32)al, a1 = al >> 32, b0 = (u32)bl, b1 = bl >> 32;
    /* Each partial product of two 32-bit halves fits in 64 bits. Their low halves and the carry
       meet in mid, while the upper halves go to hi together with the cross products of the high
       doublewords, of which only the low 64 bits matter. */
    u64 p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    u64 mid = (p00 >> 32) + (u32)p01 + (u32)p10;
    u64 hi = p11 + (p01 >> 32) + (p10 >> 32) + (mid >> 32) + al * (u64)(b >> 64) + (u64)(a >> 64) * bl;
    return (u128)hi << 64 | (mid << 32 | (u32)p00);
}
#endif

NOINLINE u128 qmix(u128 q, u64 w, u32 k)
{
    /* The low 32 bits depend on neither w nor the k << 96 term: they are the low word of q, plus
       the low word of its upper half, plus k | 1. f3 keeps just this part. */
    return (q ^ ((u128)w << 32)) + (q >> 64) + (u128)(k | 1u) - ((u128)k << 96);
}

NOINLINE u32 dense(u32 k, u32 v)
{
    /* The cases cover all 22 remainders. Since 22 is not a power of two, this needs a real
       remainder and not a mask: k = 23 selects case 1. */
    switch (k % 22u) {
    case 0:
        return ~v - 0;
    case 1:
        return v * 0xebf06446u;
    case 2:
        return ~v - 2;
    case 3:
        return v ^ (v >> 16);
    case 4:
        return v + 0xb136d1adu;
    case 5:
        return v + 0xb432u;
    case 6:
        return ~v - 6;
    case 7:
        return v + 0xffffffffu;
    case 8:
        return v + 0xffffffffu;
    case 9:
        return v ^ (v >> 3);
    case 10:
        return v * 0x80000000u;
    case 11:
        return v + 0xf8af9766u;
    case 12:
        return v + 5u;
    case 13:
        return v + 0xffffffffu;
    case 14:
        return (v << 16) | 14;
    case 15:
        return v ^ (v >> 28);
    case 16:
        return v + 3u;
    case 17:
        return v ^ (v >> 21);
    case 18:
        return v + 0xa0044ac6u;
    case 19:
        return v + 0x5d238f20u;
    case 20:
        return v ^ (v >> 5);
    case 21:
        return v ^ (v >> 16);
    }
    return v;
}

/* Keeps a frame of its own on every level. */
NOINLINE u32 deep(u32 n, u32 v)
{
    u32 t[6];
    for (u32 i = 0; i < 6u; ++i)
        t[i] = v + i * n;
    if (n == 0)
        return t[v % 6u];
    /* The addition follows the inner call, so n + 1 frames of t are live at the deepest point.
       Callers add a masked value to a base, for example 226 plus at most 255, to keep the depth
       bounded. */
    return deep(n - 1, t[(v >> 3) % 6u] ^ (v * 33u)) + t[n % 6u];
}

NOINLINE u32 vol_loop(u32 n, u32 v)
{
    volatile u32 acc = v;
    volatile u32 i = 0;
    /* The bound is masked to 15, so n = 16 runs no pass and returns v. Both counters are volatile,
       so i is loaded anew for each test and each use. */
    while (i < (n & 15u)) {
        acc = acc * 3u + i;
        i = i + 1u;
    }
    return acc;
}

static u32 gm[16] __attribute__((aligned(16)));

#ifndef __mips__
typedef struct {
    u64 d[2];
} Quad;
/* Stands in for the SA register, the shift amount of mmi_qfsrv, counted in bits. It persists
   between calls, so it must be set before a funnel shift. */
static u32 mmi_sa;

static u32 lane(Quad q, u32 bits, u32 i)
{
    u32 per = 64u / bits;
    /* With 32-bit lanes the mask is computed from 1ull << 32, which is why it needs 64-bit
       arithmetic; a 32-bit shift by 32 would be undefined. */
    return (u32)(q.d[i / per] >> (bits * (i % per))) & (u32)((1ull << bits) - 1u);
}

static void set_lane(Quad* q, u32 bits, u32 i, u32 v)
{
    u32 per = 64u / bits, at = bits * (i % per);
    u64 mask = ((1ull << bits) - 1u) << at;
    /* v may carry bits above the lane, such as the sign bits of a negative halfword or the carry
       of a sum; they are masked off here, not by the callers. */
    q->d[i / per] = (q->d[i / per] & ~mask) | (((u64)v << at) & mask);
}

static Quad mmi_paddh(Quad s, Quad t)
{
    Quad r = s;
    for (u32 i = 0; i < 8u; ++i)
        set_lane(&r, 16, i, lane(s, 16, i) + lane(t, 16, i));
    return r;
}

/* The cast to short gives the lane its sign: 0x8000 becomes -32768. The signed compare, minimum,
   maximum and arithmetic shift helpers depend on it. */
static s32 half(Quad q, u32 i)
{
    return (s32)(short)lane(q, 16, i);
}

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

/* Shifts copies of the sign bit in from the left, so 0x8000 shifted by 3 gives 0xf000, where
   mmi_psrlh would give 0x1000. */
static Quad mmi_psrah(Quad t, u32 n)
{
    Quad r = t;
    for (u32 i = 0; i < 8u; ++i)
        set_lane(&r, 16, i, (u32)(half(t, i) >> n));
    return r;
}

static Quad mmi_ppacb(Quad s, Quad t)
{
    Quad r = s;
    for (u32 i = 0; i < 8u; ++i) {
        set_lane(&r, 8, i, lane(t, 8, 2u * i));
        set_lane(&r, 8, 8u + i, lane(s, 8, 2u * i));
    }
    return r;
}

static Quad mmi_pextlb(Quad s, Quad t)
{
    Quad r = s;
    for (u32 i = 0; i < 8u; ++i) {
        set_lane(&r, 8, 2u * i, lane(t, 8, i));
        set_lane(&r, 8, 2u * i + 1u, lane(s, 8, i));
    }
    return r;
}

/* Bytes of t land in the even positions and bytes of s in the odd ones, so each result halfword is
   (s << 8) | t, taken from the upper eight bytes of each operand. */
static Quad mmi_pextub(Quad s, Quad t)
{
    Quad r = s;
    for (u32 i = 0; i < 8u; ++i) {
        set_lane(&r, 8, 2u * i, lane(t, 8, 8u + i));
        set_lane(&r, 8, 2u * i + 1u, lane(s, 8, 8u + i));
    }
    return r;
}

static Quad mmi_pextlw(Quad s, Quad t)
{
    Quad r = s;
    set_lane(&r, 32, 0, lane(t, 32, 0));
    set_lane(&r, 32, 1, lane(s, 32, 0));
    set_lane(&r, 32, 2, lane(t, 32, 1));
    set_lane(&r, 32, 3, lane(s, 32, 1));
    return r;
}

/* With both operands equal this doubles the upper words: words 2 and 3 become the sequence 2, 2,
   3, 3. */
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

static Quad mmi_pcpyud(Quad s, Quad t)
{
    Quad r = {{s.d[1], t.d[1]}};
    return r;
}

/* rd = bits sa to sa + 127 of rs:rt. */
static Quad mmi_qfsrv(Quad s, Quad t)
{
    u32 n = mmi_sa & 0x7fu;
    if (n == 0)
        return t;
    u64 v[4] = {t.d[0], t.d[1], s.d[0], s.d[1]};
    Quad r;
    for (u32 i = 0; i < 2u; ++i) {
        /* n is 1 to 127 here, so at is at most 191. That makes word at most 2, and v[word + 1]
           stays inside the four doublewords. */
        u32 at = n + 64u * i, word = at / 64u, bit = at % 64u;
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

static Quad mmi_addu(Quad d, Quad s, Quad t)
{
    /* The sum is cut to 32 bits and sign-extended into the low doubleword: 0x7fffffff + 1 gives
       0xffffffff80000000. The upper doubleword comes from the old destination d, so callers have
       to pass it. */
    d.d[0] = (u64)(s64)(s32)(u32)(s.d[0] + t.d[0]);
    return d;
}

static Quad mmi_movn(Quad d, Quad s, Quad t)
{
    /* The test looks at the low doubleword only, but the move takes all 128 bits. */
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
    /* The rows of gm are held in $8 to $11, matching q[0] to q[3] below, and $0 plays the part of
       zero. The stores go through a plain pointer input, so the memory clobber is needed for the
       compiler to reload gm afterwards. */
    __asm__ volatile("lq $8, 0(%0)\n\tlq $9, 16(%0)\n\tlq $10, 32(%0)\n\tlq $11, 48(%0)\n\tmtsab %1, 0\n\tmtsa %1\n\tmovn $9, $10, $9\n\tpcpyld $10, $0, $11\n\tpextub $10, $9, $10\n\tdaddu $8, $9, $11\n\tmtsab %1, 0\n\tsq $8, 0(%0)\n\tsq $9, 16(%0)\n\tsq $10, 32(%0)\n\tsq $11, 48(%0)"
                     :
                     : "r"(gm), "r"(k)
                     : "$8", "$9", "$10", "$11", "memory");
#else
    const Quad zero = {{0, 0}};
    (void)zero;
    Quad q[4];
    __builtin_memcpy(q, gm, sizeof q);
    /* k goes nowhere but into the shift amount. No step in this sequence reads that amount, so the
       new contents of gm do not depend on k. */
    mmi_sa = (k & 15u) * 8u;
    mmi_sa = k & 0x7fu;
    /* Replaces row 1 by row 2 if its low doubleword is nonzero. It has to come before row 2 is
       overwritten on the next line. */
    q[1] = mmi_movn(q[1], q[2], q[1]);
    q[2] = mmi_pcpyld(zero, q[3]);
    /* The upper half of q[2] was just cleared, so each result halfword is a byte from the upper
       half of q[1] in the high position: 0x12 becomes 0x1200. */
    q[2] = mmi_pextub(q[1], q[2]);
    q[0] = mmi_daddu(q[0], q[1], q[3]);
    mmi_sa = (k & 15u) * 8u;
    __builtin_memcpy(gm, q, sizeof q);
#endif
}

NOINLINE u32 f0(u32 a, u32 b)
{
    u32 x0 = a ^ 1u, x1 = b + 0x94f1e1b4u, x2 = a * 3u, x3 = 0xffffffffu;
    u64 w = ((u64)a << 32) | b;
    x3 = a;
    return x0 ^ x1 ^ x2 ^ x3 ^ (u32)w ^ (u32)(w >> 32);
}

NOINLINE u32 f1(u32 a, u32 b)
{
    u32 x0 = a ^ 0xffffffffu, x1 = b + 0x80000000u, x2 = a * 3u, x3 = 7u;
    u64 w = ((u64)a << 32) | b;
    x2 = 0x80000000u;
    gp[(a) & 3u] = gp[((u32)((s32)x1 <= (s32)(u32)(w % (((u64)(0xffffffffu) << 7) | 3u)))) & 3u];
    /* x3 is 7 here, so the entry is -2147483520, or 0x80000080 as an integer, whose low three bits
       are 0. The line therefore makes gf[0] non-negative. */
    gf[(0u) & 7u] = __builtin_fabsf(gf[((u32)(s32)fedge_s[(x3) & 7u]) & 7u]);
    /* x2 was just set to 0x80000000, so the sum wraps to 0 and control goes to case 0, which
       leaves x3 at 7. */
    switch ((((0x80000000u + x2) << ((0xffffffffu) & 31u))) & 31u) {
    case 0:
        /* The low 16 bits of the constant are 0, so this clears one word of gun, chosen by bit 3
           of a. */
        gun.w[((u32)(w >> 35)) & 1u] = (u32)(s32)(short)(0x80000000u);
        mmi_mix0(9u);
        break;
    case 1:
        g64[((((u32)(__builtin_fabsf(((gf[((u32)(w >> 40)) & 7u] + gf[((u32)(s32)fedge_s[(x0) & 7u]) & 7u]) - (gf[((u32)((s32)(x1) >> ((a) & 31u))) & 7u] / gf[((u32)(w >> 15)) & 7u]))) * 3.0f)) << 31)) & 7u] = (u64)(w ^ (u64)(((u32)(qmix(gq[(x0) & 1u], w, 0x80000000u) >> 81) | (u32)((s32)((0xffffffffu) | 1u) % 0x7fffffff))));
        break;
    case 4:
        x1 = x3;
        /* The divisor lies between -255 and -2. Keeping it away from 0 and -1 avoids both division
           by zero and the overflow of the most negative s64 divided by -1. */
        w = (s64)w / -(s64)(((((u32)(s32)((fmix(fbits((0x77ae9127u + 0xf7c74a51u)), 1.125f) - (gf[(x0) & 7u] + gf[((0xffffffffu - 0xffffffffu)) & 7u])) * 0.5f) >> (((u32)((u64)(b) * (0xffffffffu) + w)) & 31u))) & 0xffu) | 2u);
        break;
    case 7:
        x0 = b;
        gun.b[((u32)(w < (u64)(s64)(s32)((u32)(gq[0] == gq[1])))) & 7u] = (u8)((u32)(w >> 20));
        break;
    case 10:
        switch ((vol_loop((b >> ((x0) & 31u)), 0xd80df943u)) & 7u) {
        case 0:
            /* Shifting an even number left by 31 gives 0, so the offset comes from 0xffffffff % 37
               = 6 and bytes 6 to 17 of gbuf are copied. */
            __builtin_memcpy(&godd[(vol_loop(recurse((2u) & 15u, 0x1da6e905u), b)) & 1u].s, gbuf + ((((0x303b9e36u) << 31) ? (u32)((s64)(w | 1u) / -2ll) : 0xffffffffu)) % 37u, sizeof godd[0].s);
            break;
        case 1:
            x3 ^= deep(183u + (((pick((x0), x3) - (u32)gs[(((u32)((s32)0x3460u < (s32)x1) & b)) & 15u])) & 255u), (u32)(((u64)((x3 - x0)) * (u64)(float_bits(from_u32((a) & 0xffffff00u)))) >> 32));
            until_zero(&x0, (u32)gb[((0xffffffffu >> ((a) & 31u))) % 3u].b[((u32)((s64)w >= (s64)(s32)(x1))) % 3u]);
            break;
        case 2:
            x0 = (u32)(s32)(signed char)((x0 << (((u32)(w < (u64)(s64)(s32)(0x80000000u))) & 31u)));
            break;
        case 3:
            gp[(0u) & 3u] = gp[((u32)gb[(recurse((a) & 15u, x0)) % 3u].v[(b) % 5u]) & 3u];
            break;
        case 4:
            w += ((u64)(a) << 25) | ((x2 - x2));
            break;
        default:
            x0 ^= 0x5a5au;
        }
        break;
    case 13:
        gp[((u32)((s32)(u32)((s32)(x2) >> ((x0) & 31u)) <= (s32)(u32)gh[(x3) & 7u])) & 3u].wide = w ^ (u64)(x0);
        /* Xors the top 25 bits of the value into its lowest 25. Control then continues into the
           next case on purpose, so x3 is set there as well. */
        gq[(x3) & 1u] ^= gq[(x3) & 1u] >> 103;
        __attribute__((fallthrough));
    case 17:
        /* The second argument is 7 << 12 >> 4 = 1792, whose low byte is already clear, so the trip
           through float returns exactly 1792. */
        x3 = vol_loop((u32)(w >> 32), (u32)from_u32((((7u) << 12 >> 4)) & 0xffffff00u));
        break;
    case 18:
        mmi_mix0((7u | gvol[(6u) & 3u]));
        break;
    case 19:
        x3 = (dense((0xffffffffu >> ((x2) & 31u)), (u32)narrow((signed char)(x1), (short)(x3), (u8)(dense(x3, b)), (u16)(x3))) * ((0x80000000u + x0) ^ deep(232u + ((x0) & 127u), 9u)));
        break;
    case 24:
        gf[((u32)((s64)(w ^ (u64)(((x1) << ((b) & 31u) >> 31))) / -(s64)((w >> 25) | 2u))) & 7u] = __builtin_fabsf(gf[((x3 % ((b) | 1u))) & 7u]);
        g16[((u32)gc[((u32)(s32)(short)((u32)((s32)(x2) >> ((0x80000000u) & 31u)))) & 15u]) & 15u] = (u16)(6u);
        break;
    case 30:
        switch (((u32)(w / 3ull)) & 7u) {
        case 0:
            gp[((u32)((s64)(w ^ (u64)((u32)((s32)x2 <= a))) / -(s64)((w >> 6) | 2u))) & 3u] = gp[((u32)((s64)w > (s64)(w >> 40))) & 3u];
            break;
        case 1:
            until_zero(&x2, (u32)(w % (((u64)((u32)(w >> 49)) << 27) | 3u)));
            x2 = (u32)((s32)(u32)((s32)((u32)(0x944f8188u != 0x80000000u)) >> ((0xffffffffu) & 31u)) != (s32)x1);
            break;
        case 2:
            /* The difference lies between -1 and 1 and the sum between 2 and 4, so the scaled
               result stays far inside the s32 range. The factor 65536 keeps 16 fraction bits in
               the integer. */
            x2 = (u32)(s32)(((fbits((u32)((s32)(0xf3a1851eu) >> 31)) - fbits((x0 * x3))) + (fbits((u32)(gun.d >> 31)) + fbits(float_bits(from_s32((s32)((x3) & 0xffffff80u)))))) * 65536.0f);
            break;
        case 3:
            /* Dividing an odd s64 by the most negative one gives 0, so the shift count is 0 and
               the plain result of the comparison is stored. */
            gun.h[((u32)gc[((u32)g32[(0x80000000u) & 15u]) & 15u]) & 3u] = (u16)(((u32)(x2 == x1) >> (((u32)((s64)(w | 1u) / (-0x7fffffffffffffffll - 1))) & 31u)));
            break;
        default:
            x0 ^= 0x5a5au;
        }
        break;
    default:
        x1 += 0x3c3cu;
    }
    /* The index is the outcome of a comparison, so only g64[0] or g64[1] is written. The call to
       deep inside it runs 163 levels below its first frame. */
    g64[((u32)((u32)g8[(((0xa5dbu ^ 0xab4ca153u) | deep(160u + ((3u) & 127u), x2))) & 31u] != (s32)(u32)(gp[(0x94571380u) & 3u].half))) & 7u] = (u64)(w ^ (u64)((u32)((s64)(w | 1u) % 3ll)));
    mmi_mix0(gvol[((u32)((w * (w | 1u)) >> 9)) & 3u]);
    /* If x3 is still 7 from the start, this takes the default branch. */
    switch ((x3) & 7u) {
    case 0:
        for (u32 i2 = 0; i2 < 6u; ++i2) {
            x1 = (u32)narrow((signed char)(((x0) << (((0x31f08528u & 0x80000000u)) & 31u) >> 31)), (short)((x1 | (x0 ^ 0x80000000u))), (u8)(x3), (u16)((0xffffffffu << ((x0) & 31u))));
            gp[((u32)g32[(x3) & 15u]) & 3u] = gp[((recurse((x1) & 15u, 0x58ca7f69u) >> (((u32)(w / ((u64)(4u) << 32 | 1u))) & 31u))) & 3u];
            g32[((u32)g16[((u32)(s32)(short)((0x80000000u - a))) & 15u]) & 15u] = (u32)((x3 ? (u32)(w >> 32) : float_bits(from_s32((s32)((x0) & 0xffffff80u)))));
            x0 += i2;
        }
        break;
    case 1:
        switch ((((x2 + x1) << ((x1) & 31u))) & 7u) {
        case 0:
            gp[(x0) & 3u].half = (u16)(0x8734f482u);
            gvol[((u32)(s32)(gf[((u32)((s32)(b) >> ((x2) & 31u))) & 7u] * 65536.0f)) & 3u] = (u32)(gp[(x3) & 3u].half);
            __sync_synchronize();
            break;
        case 1:
            x1 ^= deep(226u + (((u32)(s32)(((gf[((0xffe0u ^ b)) & 7u] - gf[(recurse((x3) & 15u, 0x7e81u)) & 7u]) - ((-2.0f) * 0.5f)) * 65536.0f)) & 255u), (u32)(((u64)(float_bits((fbits((x0 << ((b) & 31u))) > fbits(0xffffffffu) ? (fbits((0xffffffffu | 0xfa6u)) * 1.5f) : (fbits(((b) / 0xfffffffeu)) / gf[(x2) & 7u])))) * (u64)((x1 ? 0xae4f334cu : x0))) >> 32));
            until_zero(&x0, (u32)((s64)(w | 1u) / -2ll));
            break;
        case 2:
            x1 = (u32)(s32)(((0.5f + fbits((0x6fceeca3u & 0xc5552362u))) - fmix(fbits((x0 * a)), gf[(vol_loop(x3, 0x90006fdau)) & 7u])) * 1.0f);
            break;
        default:
            x0 ^= 0x5a5au;
        }
        if (((0xa9b6u + x1) + (u32)((s32)(x2) >> ((x2) & 31u)))) {
            /* The divisor is between 1 and 0x7fff, so any dividend, including the most negative
               s32, divides without overflow. */
            gf[((u32)g8[(0xece4u) & 31u]) & 7u] = -gf[((u32)((s32)(x0) / (s32)(((x2) & 0x7fffu) | 1u))) & 7u];
            x0 = ((u32)(s32)(signed char)((u32)(gq[(a) & 1u] >> 69)) >> ((((u32)g8[(((u32)(w / ((u64)(0xd00du) << 32 | 1u)) + (u32)narrow((signed char)(0xffffffffu), (short)(x1), (u8)(x2), (u16)(0xffffffffu)))) & 31u] - vmix(5u, (u32)((u32)((s32)x3 > (s32)x0)), (u32)((u32)(gp[(0xffffffffu) & 3u].tag)), (u64)(0x80000000u), (u32)(0xa17501fbu), (u32)(((9u) << 27 >> 3)), 0u, 0u))) & 31u));
        } else {
            x3 = a;
        }
        break;
    case 2:
        for (u32 i2 = 0; i2 < 1u; ++i2) {
            w += ((u64)(((x2 << ((0xffffffffu) & 31u)) + (u32)(load64(gbuf + (7u) % 41u) >> 22))) << 24) | ((u32)(w >> 22));
            until_zero(&x0, x0);
            x0 += i2;
        }
        gc[((u32)((s64)w >= (s64)(s32)((u32)(w / ((u64)(x0) | 1u))))) & 15u] = (signed char)((u32)fedge_u[((u32)(w >> 21)) & 7u]);
        break;
    default:
        x0 ^= 0x5a5au;
    }
    w ^= w >> 2;
    return x0 ^ x1 ^ x2 ^ x3 ^ (u32)w ^ (u32)(w >> 32);
}

typedef u32 (*Fn)(u32, u32);
static Fn const table[4] = {f0, f1, f0, f1};

NOINLINE u32 f2(u32 a, u32 b)
{
    u32 x0 = a ^ 0x80000000u, x1 = b + 6u, x2 = a * 3u, x3 = 0x3f09u;
    u64 w = ((u64)a << 32) | b;
    /* The call on the right and those in the index do not write gun, so their evaluation order
       cannot change which word is stored or its value. */
    gun.w[((u32)narrow((signed char)(x3), (short)(dense(x3, x1)), (u8)(float_bits(((fbits((x0 << ((x3) & 31u))) + fbits((u32)((s64)w % -(s64)(((x2) & 0xffffu) | 2u)))) * fbits((u32)(w >> ((0x4a9bu) & 63u)))))), (u16)((u32)((s64)(w << 29) >> 34)))) & 1u] = dense(x1, x0);
    if (0xae83add3u) {
        switch ((recurse(((a ^ x1)) & 15u, 0x9778u)) & 7u) {
        case 0:
            /* A rotation: 27 + 37 = 64, so no bits are lost. */
            w = (w << 27) | (w >> 37);
            break;
        case 1:
            g16[((u32)((s64)w >> 63)) & 15u] = (u16)((recurse((x2) & 15u, x3) << (((u32)(b >= x0)) & 31u)));
            break;
        case 2:
            x0 = f1((u32)(__builtin_fabsf((gf[(dense(0x41c51954u, x1)) & 7u] * (gf[(b) & 7u] == gf[((u32)((s32)((b) | 1u) / (-0x7fffffff - 1))) & 7u] ? gf[((u32)((s32)(0xffffffffu) / (s32)(((a) & 0x7fffu) | 1u))) & 7u] : gf[(x3) & 7u]))) * 1.0f), 0xa583u);
            gun.h[(((u32)(((u64)(b) * 0x100000001ull) >> ((0x27fu) & 63u)) >> ((x2) & 31u))) & 3u] = (u16)((u32)(gp[((a & x3)) & 3u].half));
            break;
        case 3:
            until_zero(&x3, (u32)gb[((x2 + x1)) % 3u].h[(x1) % 3u]);
            /* The dividend is odd, so it cannot be the most negative s32, and the divisor has bit
               31 set, so it is not 0. Together these rule out both faulting cases of a signed
               remainder. */
            x0 ^= deep(122u + (((u32)((s32)(((0x80000000u ? x2 : 0xffffffffu)) | 1u) % (s32)(((x1 & x2)) | 0x80000000u))) & 255u), ((u32)g32[((u32)g16[(((a + 6u) + recurse((x2) & 15u, x0))) & 15u]) & 15u] - b));
            break;
        case 4:
            mmi_mix0((u32)((u32)((s64)w >> ((x0) & 63u)) > (s32)(u32)(b <= a)));
            w ^= wide_mix(w, recurse(((u32)gs[(((u32)(gun.w[(b) & 1u]) | x0)) & 15u]) & 15u, (u32)(0x338fb5a4u < (s32)x1)), (u64)(recurse(((x3 ? b : x3)) & 15u, (a ? x1 : x2))) << 18);
            break;
        case 5:
            gp[((u32)(gp[(0xffffffffu) & 3u].wide >> 11)) & 3u].half = (u16)(x2);
            break;
        default:
            x0 ^= 0x5a5au;
        }
    } else {
        x1 = pick(((u32)gs[((u32)(w >> 37)) & 15u]), (u32)gc[((u32)((s64)w % -(s64)((((u32)(qmix(gq[(a) & 1u], w, b) >> 34)) & 0xffffu) | 2u))) & 15u]);
        x2 = (u32)(s32)(fbits((u32)(w / 0xffffffffull)) * 0.5f);
    }
    /* The source is element 2 and the target 0 or 1, so the struct is never copied onto itself. */
    gb[((u32)(w >> 11)) & 1u] = gb[2];
    x0 = 1u;
    /* The value handed to vol_loop has only bit 31 possibly set, and at most one pass multiplies
       it by 3, so its low two bits stay 0 and the target is gp[0]. */
    gp[(vol_loop((u32)((s32)(x0) >> ((b) & 31u)), (x3 << ((0xffffffffu) & 31u)))) & 3u] = gp[((u32)(w >> 6)) & 3u];
    x1 = (x3 ? a : ((x0 & x3) ? (u32)gs[((u32)((s32)(u32)(w / ((u64)(x1) | 1u)) >= x1)) & 15u] : (x2 & x1)));
    x1 ^= recurse2((((u32)((s32)(a) >> ((x0) & 31u)) * (x0 & x1))) & 7u, (b % ((0x80000000u) | 1u)), w);
    return x0 ^ x1 ^ x2 ^ x3 ^ (u32)w ^ (u32)(w >> 32);
}

NOINLINE u32 f3(u32 a, u32 b)
{
    u32 x0 = a ^ 0x80000000u, x1 = b + 0x353c7746u, x2 = a * 3u, x3 = 0x3f08u;
    u64 w = ((u64)a << 32) | b;
    /* The shifted x0 leaves its low ten bits clear and the gq part is just nine bits wide, so the
       two combine without overlap. */
    w += ((u64)(x0) << 10) | ((u32)(gq[(x1) & 1u] >> 119));
    for (u32 i1 = 0; i1 < 4u; ++i1) {
        /* w only chooses which gq element is used, as the low word of qmix does not contain it.
           The x0 from the previous pass feeds recurse and so picks the gvol entry, which links the
           passes together. */
        x0 = (u32)(qmix(gq[((u32)((s64)w >= (s64)(s32)(a))) & 1u], w, (x1 * (u32)g8[(gvol[(recurse((b) & 15u, x0)) & 3u]) & 31u])) >> 0);
        /* The remainder of an odd number by -2 takes the sign of the dividend. It is 1 for a
           positive w and 0xffffffff for a negative one, and then fills the whole low word of the
           added value. */
        w += ((u64)(a) << 19) | ((u32)((s64)(w | 1u) % -2ll));
        /* w | 1 is odd, so it is not the most negative s64 and the division cannot overflow. The
           result is the low word of its negation: w = 6 gives -7, or 0xfffffff9. */
        x3 = (u32)((s64)(w | 1u) / -1ll);
        x2 += i1;
    }
    return x0 ^ x1 ^ x2 ^ x3 ^ (u32)w ^ (u32)(w >> 32);
}

u32 random_main(void)
{
    u32 state = 0xd404baefu;
    for (u32 i = 0; i < 16u; ++i) {
        /* One state runs through all the loops below, so adding, removing or reordering a draw
           changes each array filled after it and the arguments of f3. */
        state = state * 1664525u + 1013904223u;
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
        /* The value is 32 bits wide before the cast, so the upper half of each g64 element starts
           at 0. */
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
        gf[i] = fbits(state);
    }
    for (u32 i = 0; i < 4u; ++i) {
        state = state * 1664525u + 1013904223u;
        gp[i].tag = (u8)state;
        gp[i].word = state ^ 0x9e3779b9u;
        gp[i].half = (u16)(state >> 16);
        gp[i].wide = (u64)state * 0x100000001ull;
    }
    for (u32 i = 0; i < 15u; ++i) {
        state = state * 1664525u + 1013904223u;
        /* Three index patterns share one draw: i = 13 fills gb[2].v[3], h[1] and b[1]. In gb[0],
           h[0] and h[1] are written twice, and the draws for i = 3 and 4 remain. */
        gb[i / 5u].v[i % 5u] = state;
        gb[i / 5u].h[i % 3u] = (u16)(state >> 8);
        gb[i / 5u].b[i % 3u] = (u8)(state >> 24);
    }
    for (u32 i = 0; i < 48u; ++i) {
        state = state * 1664525u + 1013904223u;
        gbuf[i] = (u8)(state >> 11);
        gq[i & 1u] = gq[i & 1u] << 24 ^ state;
        /* gvol is overwritten twelve times over; the values left are those of the last four
           passes. */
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
    /* The first call gets sum = 0. Later ones get the accumulated value as b, so the rounds cannot
       be swapped or run independently. */
    for (u32 round = 0; round < 3u; ++round)
        sum = sum * 31u + f3(state + round, sum);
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
    /* Negative elements are sign-extended before they turn unsigned, so -1 adds 0xffffffff. */
    for (u32 i = 0; i < 16u; ++i)
        sum = sum * 33u + (u32)gc[i];
    for (u32 i = 0; i < 8u; ++i)
        sum = sum * 33u + (u32)gh[i];
    /* Adds the bit pattern and not the numeric value, so a difference in the last fraction bit or
       in the sign of zero changes the checksum. */
    for (u32 i = 0; i < 8u; ++i)
        sum = sum * 33u + float_bits(gf[i]);
    for (u32 i = 0; i < 4u; ++i)
        sum = sum * 33u + gp[i].tag + gp[i].word + gp[i].half + (u32)gp[i].wide + (u32)(gp[i].wide >> 32);
    for (u32 i = 0; i < 15u; ++i)
        sum = sum * 33u + gb[i / 5u].v[i % 5u] + gb[i / 5u].h[i % 3u] + gb[i / 5u].b[i % 3u];
    /* Each term takes 32 bits starting at 0, 40 and 96. */
    for (u32 i = 0; i < 2u; ++i)
        sum = sum * 33u + (u32)gq[i] + (u32)(gq[i] >> 40) + (u32)(gq[i] >> 96);
    for (u32 i = 0; i < 4u; ++i)
        sum = sum * 33u + gvol[i];
    for (u32 i = 0; i < 48u; ++i)
        sum = sum * 33u + gbuf[i];
    sum = sum * 33u + (u32)gun.d + (u32)(gun.d >> 32);
    /* i also indexes tail, so the first struct contributes tail[0] and the second tail[1]. */
    for (u32 i = 0; i < 2u; ++i)
        sum = sum * 33u + godd[i].lead + godd[i].s.h + godd[i].s.w + godd[i].s.c + godd[i].tail[i];
    for (u32 i = 0; i < 16u; ++i)
        sum = sum * 33u + gm[i];
    return sum;
}

int main(void)
{
    return (int)random_main();
}
