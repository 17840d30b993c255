/* Random program 12 for the recompiler's differential test (scripts/random_program.py --mmi-kinds). */
#ifdef __mips__
#pragma GCC optimize("Os")
#endif
/* Seeds a set of global arrays from one fixed 32-bit generator, runs three rounds of f2 on them,
   then folds the results of f2 and the final array contents into a 32-bit checksum that main
   returns. Each round receives the checksum so far, so the rounds depend on their order. f2 takes
   values from dense and qmix, then either rearranges gm through mmi_mix0 or writes gbuf and gun.
   Indexes, shift counts and divisors are masked or adjusted at the point of use. MIPS builds run
   the vector steps as inline assembly and other builds model them on Quad, so an edit to one side
   needs the same edit to the other. */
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
    /* Masking v to 0..15 limits the loop to four passes, and a zero low nibble leaves *x alone.
       With *x = 1 and v = 5, n runs 5, 2, 1 and *x goes 1, 7, 12, 24. */
    for (u32 n = v & 15u; n != 0; n >>= 1)
        *x = (*x << 1) ^ (*x >> 3) ^ n;
}

NOINLINE u32 recurse(u32 n, u32 v)
{
    if (n == 0)
        return v;
    /* The xor runs after the inner call returns, so each level has to keep its own v and the call
       cannot become a jump. Depth is n + 1 frames, which is why callers mask n first. */
    return recurse(n - 1, v * 2654435761u + n) ^ (v >> 7);
}

static float gf[8];
/* Packing puts word at offset 1, half at 5 and wide at 7, for a size of 15 bytes. Copies between
   gp and the 48-byte gbuf rely on that size: an offset taken modulo 34 is at most 33, and 33 + 15
   = 48. */
static struct __attribute__((packed)) Packed {
    u8 tag;
    u32 word;
    u16 half;
    u64 wide;
} gp[4];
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
    /* The fixed exponent bits keep zero, infinities and NaNs out of the results. An x of 0 gives
       1.0 and 0x400000 gives 1.5; the top nine bits are dropped, so 0x80000000 gives 1.0 too. */
    v.u = 0x3f800000u | (x & 0x7fffffu);
    return v.f;
}

/* GCC 12 cannot always allocate registers for an int-to-float conversion
   with this ABI, so the guest spells out MTC1 and CVT.S.W. */
#ifdef __mips__
static float from_int(s32 x)
{
    float f;
    __asm__("mtc1 %1, %0\n\tcvt.s.w %0, %0" : "=f"(f) : "r"(x));
    return f;
}
#else
static float from_int(s32 x) { return (float)x; }
#endif

NOINLINE float fmix(float x, float y)
{
    /* The divisor is at least 1 for any y that is a number, so y = 0 needs no special case. For x
       = y = 1 the result is 1 - 1.5 / 2 = 0.25. */
    return x * y - (x + 0.5f) / (__builtin_fabsf(y) + 1.0f);
}

NOINLINE struct Big bigmix(struct Big b, u32 k)
{
    /* b is the callee's own copy, so the caller sees changes only through the returned struct.
       With k = 7 this alters v[2], adds 7 to h[1] and sets b[1] to b[0] + 1. */
    b.v[k % 5u] ^= k;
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
        /* The position alone decides how wide a read is, so callers must cast the arguments at
           index 2, 5, 8 and so on to u64 and the rest to u32. For vmix(3, 1, 2, 128), s goes 3, 2,
           1 and then 31 + 1 = 32. */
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
    /* Stopping at n < 2 keeps n - 2 below from wrapping around to a huge count. */
    if (n < 2)
        return t[v & 3u] + n;
    return recurse2(n - 1, t[1] + t[2], z * 3u + n) ^ recurse2(n - 2, t[3], z >> 1);
}

NOINLINE u32 pick(u32 k, u32 v)
{
    /* Selectors without a case (1, 3, 8, 9 and 12 to 15) leave the switch and return v unchanged. */
    switch (k & 15u) {
    case 0:
        return v ^ (v >> 22);
    case 2:
        return v + 5u;
    case 4:
        return v + 0xffffffffu;
    case 5:
        return ~v;
    case 6:
        return ~v;
    case 7:
        return v * 0xc98cu;
    case 10:
        return v + 6u;
    case 11:
        return (v << 2) | 11;
    }
    return v;
}

/* Narrow arguments arrive extended by their types. */
NOINLINE s32 narrow(signed char c, short h, u8 b, u16 u)
{
    return c * 3 + h - (s32)b * 5 + (s32)(u ^ 0x8001u);
}

NOINLINE u64 wide_mix(u64 x, u32 k, u64 y)
{
    /* The mask keeps the shift below 64. k is sign-extended before its own shift, so a k with bit
       31 set also fills the upper half of the last term. */
    return (x >> (k & 63u)) ^ (y * 0x9e3779b97f4a7c15ull) ^ ((u64)(s64)(s32)k << 7);
}

/* Calls in the tail position, left as jumps. */
NOINLINE u32 tail(u32 a, u32 b)
{
    /* Bit 0 is tested first, so a = 3 goes to pick, with the arguments swapped. The recurse branch
       then sees only 2 or 6 as its depth, and multiples of 4 reach wide_mix. */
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
static union {
    u8 b[8];
    u16 h[4];
    u32 w[2];
    u64 d;
} gun;
struct Small {
    u16 h;
    u32 w;
    u8 c;
};
/* Small keeps its own padding and 12-byte size inside this packed struct, but starts at offset 1,
   so s.w lies at offset 5 and the whole struct takes 16 bytes. */
static struct __attribute__((packed)) Odd {
    u8 lead;
    struct Small s;
    u8 tail[3];
} godd[2];
static float fedge_u[8] = {0.0f, 0x1.8p-1f, 0x1p31f, 0x1.fffffep31f, 0x1.fffffep30f, 0x1.65a0bcp31f, 0x1p24f, 0x1.000002p24f};
static float fedge_s[8] = {(-0x1p31f), 0x1.fffffep30f, (-0x1.8p-1f), (-0x1.8p0f), (-0.0f), 0x1.000001p23f, (-0x1.fffffep22f), (-0x1.fffffep30f)};

/* A float holds 24 significant bits. Callers clear the low eight bits of x first, which makes the
   conversion exact and the result independent of the rounding mode. */
NOINLINE static float from_u32(u32 x)
{
    return (float)x;
}

NOINLINE static float from_s32(s32 x)
{
    return (float)x;
}

static u32 load32(const u8* p)
{
    /* Copying by memcpy allows p to have any alignment, which the byte offsets into gbuf need. */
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
    u64 al = (u64)a, bl = (u64)b;
    u64 a0 = (u32)al, a1 = al >> 32, b0 = (u32)bl, b1 = bl >> 32;
    u64 p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    /* Three values below 2^32 are added here, so mid cannot overflow 64 bits, and its upper half
       is the carry into hi. The product of the two upper halves would start at bit 128 and is left
       out. For a = b = 2^32 only p11 is 1, which gives 2^64. */
    u64 mid = (p00 >> 32) + (u32)p01 + (u32)p10;
    u64 hi = p11 + (p01 >> 32) + (p10 >> 32) + (mid >> 32) + al * (u64)(b >> 64) + (u64)(a >> 64) * bl;
    return (u128)hi << 64 | (mid << 32 | (u32)p00);
}
#endif

NOINLINE u128 qmix(u128 q, u64 w, u32 k)
{
    /* All terms wrap modulo 2^128. The k term shifted by 96 touches only the top 32 bits, while k
       | 1 adds an odd number at the bottom; all-zero arguments give 1. */
    return (q ^ ((u128)w << 32)) + (q >> 64) + (u128)(k | 1u) - ((u128)k << 96);
}

NOINLINE u32 dense(u32 k, u32 v)
{
    /* Remainders 13, 14 and 15 have no case and return v as it came. Multiplying by 0xffffffff in
       case 6 negates v modulo 2^32. */
    switch (k % 16u) {
    case 0:
        return (v << 2) | 0;
    case 1:
        return v * 0x7592u;
    case 2:
        return v ^ (v >> 8);
    case 3:
        return v ^ (v >> 30);
    case 4:
        return v + 0xffffffffu;
    case 5:
        return (v << 30) | 5;
    case 6:
        return v * 0xffffffffu;
    case 7:
        return ~v - 7;
    case 8:
        return v ^ (v >> 23);
    case 9:
        return (v << 2) | 9;
    case 10:
        return (v << 23) | 10;
    case 11:
        return ~v - 11;
    case 12:
        return v * 0xb5d52797u;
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
    /* t is read again after the inner call, so its six words must survive on the stack at each
       level. For deep(1, 8), t[1] is 9, the inner call returns 9 ^ 264 = 257, and the result is
       266. */
    return deep(n - 1, t[(v >> 3) % 6u] ^ (v * 33u)) + t[n % 6u];
}

NOINLINE u32 vol_loop(u32 n, u32 v)
{
    /* volatile forces a real load and store for each access, so the loop cannot be folded away.
       With n = 3 and v = 1, acc goes 1, 3, 10, 32. */
    volatile u32 acc = v;
    volatile u32 i = 0;
    while (i < (n & 15u)) {
        acc = acc * 3u + i;
        i = i + 1u;
    }
    return acc;
}

/* The lq and sq instructions transfer whole 16-byte aligned quadwords, hence the alignment. The
   four rows of four words are what the mix functions load and store. */
static u32 gm[16] __attribute__((aligned(16)));

#ifndef __mips__
typedef struct {
    u64 d[2];
} Quad;
static u32 mmi_sa;

/* Lane 0 is the lowest part of d[0]. For 16-bit lanes there are four per doubleword, so lane 5 is
   bits 16 to 31 of d[1]. */
static u32 lane(Quad q, u32 bits, u32 i)
{
    u32 per = 64u / bits;
    return (u32)(q.d[i / per] >> (bits * (i % per))) & (u32)((1ull << bits) - 1u);
}

static void set_lane(Quad* q, u32 bits, u32 i, u32 v)
{
    u32 per = 64u / bits, at = bits * (i % per);
    /* Masking both the old contents and v keeps neighbouring lanes intact. It also gives
       wrap-around: a sum of 0xffff + 1 is stored as 0. */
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

static s32 half(Quad q, u32 i)
{
    return (s32)(short)lane(q, 16, i);
}

/* The comparison is signed and answers with a full mask: 0 against 0xffff gives 0xffff, because
   0xffff stands for -1. */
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

static Quad mmi_psrah(Quad t, u32 n)
{
    Quad r = t;
    for (u32 i = 0; i < 8u; ++i)
        set_lane(&r, 16, i, (u32)(half(t, i) >> n));
    return r;
}

/* Keeps the low byte of each halfword, with those of t in the low half of the result and those of
   s in the high half. */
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
    u32 n = mmi_sa & 0x7fu;
    if (n == 0)
        return t;
    u64 v[4] = {t.d[0], t.d[1], s.d[0], s.d[1]};
    Quad r;
    for (u32 i = 0; i < 2u; ++i) {
        u32 at = n + 64u * i, word = at / 64u, bit = at % 64u;
        /* A shift by 64 is undefined in C, so whole-word offsets take the other branch. With n = 8
           the low result is t.d[0] >> 8 joined with the low byte of t.d[1]; with n = 64 the result
           is t.d[1] and s.d[0]. */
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
    d.d[0] = (u64)(s64)(s32)(u32)(s.d[0] + t.d[0]);
    return d;
}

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
    /* Registers $8 to $11 correspond to q[0] to q[3] in the other branch, one instruction per
       call. gm is passed only as an address, so the memory clobber is what tells the compiler that
       its contents change. */
    __asm__ volatile("lq $8, 0(%0)\n\tlq $9, 16(%0)\n\tlq $10, 32(%0)\n\tlq $11, 48(%0)\n\tmtsab %1, 0\n\tpcpyud $11, $9, $8\n\tpcpyld $8, $10, $9\n\tpaddh $10, $9, $11\n\tpcgth $9, $11, $11\n\tpmaxh $10, $11, $9\n\tpextub $9, $8, $10\n\tppacb $11, $10, $9\n\tsq $8, 0(%0)\n\tsq $9, 16(%0)\n\tsq $10, 32(%0)\n\tsq $11, 48(%0)"
                     :
                     : "r"(gm), "r"(k)
                     : "$8", "$9", "$10", "$11", "memory");
#else
    const Quad zero = {{0, 0}};
    (void)zero;
    Quad q[4];
    __builtin_memcpy(q, gm, sizeof q);
    mmi_sa = (k & 15u) * 8u;
    q[3] = mmi_pcpyud(q[1], q[0]);
    q[0] = mmi_pcpyld(q[2], q[1]);
    q[2] = mmi_paddh(q[1], q[3]);
    /* No halfword exceeds itself, so this row becomes zero and the next step turns into a clamp of
       negative halfwords to 0. */
    q[1] = mmi_pcgth(q[3], q[3]);
    q[2] = mmi_pmaxh(q[3], q[1]);
    q[1] = mmi_pextub(q[0], q[2]);
    /* The even bytes of q[1] came from the upper half of q[2], so the low doubleword here repeats
       q[2].d[1]. */
    q[3] = mmi_ppacb(q[2], q[1]);
    __builtin_memcpy(gm, q, sizeof q);
#endif
}

NOINLINE void mmi_mix1(u32 k)
{
#ifdef __mips__
    __asm__ volatile("lq $8, 0(%0)\n\tlq $9, 16(%0)\n\tlq $10, 32(%0)\n\tlq $11, 48(%0)\n\tmtsa %1\n\tpcgth $11, $11, $9\n\tdaddu $9, $11, $11\n\tpaddh $8, $8, $10\n\tpextlb $10, $11, $10\n\tppacb $9, $11, $9\n\tqfsrv $10, $11, $8\n\tsq $8, 0(%0)\n\tsq $9, 16(%0)\n\tsq $10, 32(%0)\n\tsq $11, 48(%0)"
                     :
                     : "r"(gm), "r"(k)
                     : "$8", "$9", "$10", "$11", "memory");
#else
    const Quad zero = {{0, 0}};
    (void)zero;
    Quad q[4];
    __builtin_memcpy(q, gm, sizeof q);
    mmi_sa = k & 0x7fu;
    q[3] = mmi_pcgth(q[3], q[1]);
    q[1] = mmi_daddu(q[1], q[3], q[3]);
    q[0] = mmi_paddh(q[0], q[2]);
    q[2] = mmi_pextlb(q[3], q[2]);
    q[1] = mmi_ppacb(q[3], q[1]);
    /* Reads the row q[0] changed three steps earlier. The pair q[3]:q[0] is treated as 256 bits,
       and the 128 bits from mmi_sa upward are kept. */
    q[2] = mmi_qfsrv(q[3], q[0]);
    __builtin_memcpy(gm, q, sizeof q);
#endif
}

NOINLINE void mmi_mix2(u32 k)
{
#ifdef __mips__
    __asm__ volatile("lq $8, 0(%0)\n\tlq $9, 16(%0)\n\tlq $10, 32(%0)\n\tlq $11, 48(%0)\n\tmtsa %1\n\tpcgth $10, $11, $0\n\tpextuw $11, $11, $11\n\tpsrlh $10, $11, 5\n\tor $9, $9, $0\n\tpcpyld $8, $10, $10\n\tpextub $9, $0, $10\n\tpextlb $9, $9, $10\n\taddu $10, $8, $8\n\tppacb $9, $11, $8\n\tpsrlh $11, $10, 13\n\tsq $8, 0(%0)\n\tsq $9, 16(%0)\n\tsq $10, 32(%0)\n\tsq $11, 48(%0)"
                     :
                     : "r"(gm), "r"(k)
                     : "$8", "$9", "$10", "$11", "memory");
#else
    const Quad zero = {{0, 0}};
    (void)zero;
    Quad q[4];
    __builtin_memcpy(q, gm, sizeof q);
    mmi_sa = k & 0x7fu;
    q[2] = mmi_pcgth(q[3], zero);
    q[3] = mmi_pextuw(q[3], q[3]);
    q[2] = mmi_psrlh(q[3], 5);
    q[1] = mmi_daddu(q[1], q[1], zero);
    q[0] = mmi_pcpyld(q[2], q[2]);
    q[1] = mmi_pextub(zero, q[2]);
    q[1] = mmi_pextlb(q[1], q[2]);
    q[2] = mmi_addu(q[2], q[0], q[0]);
    q[1] = mmi_ppacb(q[3], q[0]);
    /* After the shift by 5 a halfword is at most 0x7ff, and the doubled ones at most 0xffe. A
       further shift by 13 therefore leaves this row zero. */
    q[3] = mmi_psrlh(q[2], 13);
    __builtin_memcpy(gm, q, sizeof q);
#endif
}

NOINLINE u32 f0(u32 a, u32 b)
{
    u32 x0 = a ^ 0x1d23u, x1 = b + 0x80000000u, x2 = a * 3u, x3 = 0x80000000u;
    u64 w = ((u64)a << 32) | b;
    mmi_mix0((recurse((x2) & 15u, a) & 9u));
    /* The inner remainder is 1 or -1, so the outer divisor is -3 or -65535. It can be neither 0
       nor -1, which rules out division by zero and overflow. */
    x2 = (u32)((s32)((u32)from_u32(((b >> ((x0) & 31u))) & 0xffffff00u)) >> (((u32)((s64)w % -(s64)((((u32)((s64)(w | 1u) % -2ll)) & 0xffffu) | 2u))) & 31u));
    /* The selector is the constant 4, so control goes to case 4. */
    switch ((4u) & 7u) {
    case 0:
        x2 = (u32)((s64)(w | 1u) / 0x7fffffffffffffffll);
        x3 = (u32)((w >> 32) ^ (w % 3ull));
        break;
    case 1:
        x0 = ((u32)((s64)(w | 1u) % 3ll) | 6u);
        gb[(float_bits(((gf[((u32)((w * (w | 1u)) >> 52)) & 7u] - gf[((u32)((s32)x2 >= x2)) & 7u]) * (fbits((u32)((s32)0xffffffffu > b)) - fbits(0x80000000u))))) % 3u].b[(x2) % 3u] = (u8)((u32)((s64)w >> ((x2) & 63u)));
        break;
    case 2:
        gb[(x1) % 3u].b[(float_bits(from_u32((b) & 0xffffff00u))) % 3u] = (u8)(((0xe3ea27dfu + 0x8d0cu) >> (((x3 * b)) & 31u)));
        __builtin_memcpy(&gp[(0x80000000u) & 3u], gbuf + ((u32)(((u128)((u32)(gp[(x2) & 3u].wide >> 13)) << 95) >> 36)) % 34u, sizeof gp[0]);
        break;
    case 3:
        for (u32 i2 = 0; i2 < 1u; ++i2) {
            x0 ^= deep(275u + (((u32)(w * (u64)((u32)(gp[(x2) & 3u].tag)))) & 255u), vmix(8u, (u32)((u32)((s64)w < 0)), (u32)(a), (u64)(tail((0xffffffffu), b)), (u32)((0x2ff7u / ((0xffffffffu) | 1u))), (u32)((u32)((s32)(0xe3246200u) >> ((x2) & 31u))), (u64)(a), (u32)((u32)(w >> 14)), (u32)((0x4e5eu - 2u))));
            gc[((u32)(s32)(signed char)((u32)(((s64)(s32)(x3) * (s32)(0x3e30338du)) >> 25))) & 15u] = (signed char)(0xffffffffu);
            mmi_mix2(recurse(((u32)(fedge_u[(x3) & 7u] == 0x1p31f)) & 15u, (0x4619da62u + a)));
            x1 += i2;
        }
        break;
    case 4:
        g16[((u32)(s32)(3.0f * 0.5f)) & 15u] = (u16)((u32)((u32)gs[(x1) & 15u] >= float_bits(((gf[(8u) & 7u] + 0.5f) * (gf[(0x43c4u) & 7u] * gf[(b) & 7u])))));
        /* x3 is still 0x80000000 here, so the comparison result is shifted right by 1 and becomes
           0. The source index is thus gs[0] & 7. */
        gf[((b ^ x0)) & 7u] = gf[((u32)gs[((u32)((s32)((u32)((s64)w > (s64)(w >> 13))) >> (((u32)(x3 != 5u)) & 31u))) & 15u]) & 7u];
        break;
    case 5:
        gp[(b) & 3u] = gp[(b) & 3u];
        break;
    case 6:
        x3 = (u32)(fbits((u32)(g64[(((u32)((s32)a < (s32)a) ^ (u32)(7u != 0xdb3au))) & 7u] >> 62)) != fbits((u32)gb[(x2) % 3u].v[(b) % 5u]));
        break;
    default:
        x0 ^= 0x5a5au;
    }
    until_zero(&x0, ((u32)(w / 0x100000001ull) * (b + x2)));
    until_zero(&x0, (u32)(gp[((u32)(gp[(x2) & 3u].wide >> 40)) & 3u].tag));
    return x0 ^ x1 ^ x2 ^ x3 ^ (u32)w ^ (u32)(w >> 32);
}

NOINLINE u32 f1(u32 a, u32 b)
{
    u32 x0 = a ^ 0xffffffffu, x1 = b + 0xffffffffu, x2 = a * 3u, x3 = 3u;
    u64 w = ((u64)a << 32) | b;
    /* The offset is at most 44, so the four bytes read end within the 48 of gbuf. */
    x3 = load32(gbuf + (float_bits(fbits(a))) % 45u);
    x1 = 0xaf2du;
    /* The trailing | 3 keeps the divisor nonzero. It is 3 except when x2 is 0xa98, that is a =
       904, where it becomes 2^25 + 3. */
    x1 = (u32)(w % (((u64)((u32)((s32)x2 == (u32)(s32)(short)(0xa98u))) << 25) | 3u));
    x2 = f0((u32)(w % (((u64)(0x80000000u) << 15) | 3u)), (u32)(s32)(signed char)(0x80000000u));
    w ^= (u64)(gq[((u32)g8[(((u32)(w >> 13) + x1)) & 31u]) & 1u] >> 10);
    gp[((u32)(w >> 50)) & 3u] = gp[(x3) & 3u];
    /* Setting bit 31 makes the divisor a large negative number, so it is never 0 or -1. */
    x2 = ((u32)(w >> 62) ^ (u32)((s32)(((u32)(((s64)(s32)(x0) * (s32)(0xffffffffu)) >> 13)) | 1u) / (s32)(((u32)gb[(x0) % 3u].h[(0x671efef6u) % 3u]) | 0x80000000u)));
    return x0 ^ x1 ^ x2 ^ x3 ^ (u32)w ^ (u32)(w >> 32);
}

typedef u32 (*Fn)(u32, u32);
static Fn const table[4] = {f0, f1, f0, f1};

NOINLINE u32 f2(u32 a, u32 b)
{
    u32 x0 = a ^ 0xea29u, x1 = b + 0x8745u, x2 = a * 3u, x3 = 0xc2b1u;
    u64 w = ((u64)a << 32) | b;
    /* w % 1 is 0, so the selector is the upper half of w, which is a. */
    x3 = dense((u32)((w >> 32) ^ (w % 1ull)), (u32)(qmix(gq[(x1) & 1u], w, (u32)g16[((u32)(w % 0x8000000000000000ull)) & 15u]) >> 62));
    if ((u32)g8[(0xffffffffu) & 31u]) {
        mmi_mix0((tail((x1), x2) | (x0 - a)));
    } else {
        for (u32 i2 = 0; i2 < 3u; ++i2) {
            /* x3 does not change in this loop, so the three passes write the same 15 bytes to the
               same place, and only x0 accumulates, by 0 + 1 + 2. */
            __builtin_memcpy(gbuf + (x3) % 34u, &gp[(0x80000000u) & 3u], sizeof gp[0]);
            gun.d = w + ((u32)(s32)(signed char)((0x80000000u ^ x3)));
            x0 += i2;
        }
    }
    return x0 ^ x1 ^ x2 ^ x3 ^ (u32)w ^ (u32)(w >> 32);
}

u32 random_main(void)
{
    u32 state = 0x5ee0565fu;
    for (u32 i = 0; i < 16u; ++i) {
        /* The product and sum wrap modulo 2^32. The low bits of such a generator repeat quickly,
           so most arrays store state xored with a shifted copy of itself. */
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
        /* Multiplying by 2^32 + 1 repeats state in both halves of the 64-bit value. */
        gp[i].wide = (u64)state * 0x100000001ull;
    }
    for (u32 i = 0; i < 15u; ++i) {
        state = state * 1664525u + 1013904223u;
        gb[i / 5u].v[i % 5u] = state;
        gb[i / 5u].h[i % 3u] = (u16)(state >> 8);
        gb[i / 5u].b[i % 3u] = (u8)(state >> 24);
    }
    for (u32 i = 0; i < 48u; ++i) {
        state = state * 1664525u + 1013904223u;
        gbuf[i] = (u8)(state >> 11);
        /* Each gq element takes 24 draws at 24 bits apart, so the earliest ones are shifted out of
           its 128 bits. */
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
    /* sum is both an input to f2 and the accumulator, and the multiplication by 31 makes the order
       of the rounds count. */
    for (u32 round = 0; round < 3u; ++round)
        sum = sum * 31u + f2(state + round, sum);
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
    for (u32 i = 0; i < 8u; ++i)
        sum = sum * 33u + float_bits(gf[i]);
    for (u32 i = 0; i < 4u; ++i)
        sum = sum * 33u + gp[i].tag + gp[i].word + gp[i].half + (u32)gp[i].wide + (u32)(gp[i].wide >> 32);
    for (u32 i = 0; i < 15u; ++i)
        sum = sum * 33u + gb[i / 5u].v[i % 5u] + gb[i / 5u].h[i % 3u] + gb[i / 5u].b[i % 3u];
    /* Takes bits 0 to 31, 40 to 71 and 96 to 127 of each value. */
    for (u32 i = 0; i < 2u; ++i)
        sum = sum * 33u + (u32)gq[i] + (u32)(gq[i] >> 40) + (u32)(gq[i] >> 96);
    for (u32 i = 0; i < 4u; ++i)
        sum = sum * 33u + gvol[i];
    for (u32 i = 0; i < 48u; ++i)
        sum = sum * 33u + gbuf[i];
    sum = sum * 33u + (u32)gun.d + (u32)(gun.d >> 32);
    for (u32 i = 0; i < 2u; ++i)
        sum = sum * 33u + godd[i].lead + godd[i].s.h + godd[i].s.w + godd[i].s.c + godd[i].tail[i];
    /* gm comes last, after the rounds, so the vector rearrangement done by mmi_mix0 shows up in
       the result. */
    for (u32 i = 0; i < 16u; ++i)
        sum = sum * 33u + gm[i];
    return sum;
}

int main(void)
{
    return (int)random_main();
}
