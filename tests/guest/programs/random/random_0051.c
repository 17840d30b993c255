/* Random program 51 for the recompiler's differential test (scripts/random_program.py --lane-kinds). */
#ifdef __mips__
#pragma GCC optimize("O1")
#endif
/* Fills a set of global arrays from one fixed pseudo-random sequence, changes some of them with
   integer, float and 128-bit vector code, then folds the globals into a 32-bit checksum that main
   returns. The vector routines work on gm in two forms: MIPS inline assembly, and elsewhere a C
   model built on Quad, lane and set_lane. Both forms have to leave the same bytes in gm, so an
   edit to one needs the same edit in the other. Order matters throughout, because the seeding
   loops share one state and every checksum step depends on the one before. */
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
    /* n starts at 15 or less and halves, so at most four passes run. With v = 10 the passes see n
       = 10, 5, 2, 1; a v that is a multiple of 16 leaves *x untouched. */
    for (u32 n = v & 15u; n != 0; n >>= 1)
        *x = (*x << 1) ^ (*x >> 3) ^ n;
}

/* The shifted v is xored in after the inner call returns, so each level must keep v alive across
   the call. Callers mask n to 15 or 7, which bounds the depth. For n = 1 and v = 0 the result is
   1. */
NOINLINE u32 recurse(u32 n, u32 v)
{
    if (n == 0)
        return v;
    return recurse(n - 1, v * 2654435761u + n) ^ (v >> 7);
}

static float gf[8];
/* Packing removes padding: tag sits at offset 0, word at 1, half at 5 and wide at 7, for 15 bytes
   in total. The wider fields are therefore misaligned, and the misalignment changes from one array
   element to the next. */
static struct __attribute__((packed)) Packed {
    u8 tag;
    u32 word;
    u16 half;
    u64 wide;
} gp[4];
/* The members take 20 + 6 + 3 = 29 bytes and are padded to 32 for the alignment of u32. bigmix
   takes and returns the whole struct by value. */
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
    /* The constant sets sign 0 and the exponent of 1.0, leaving x only the fraction bits: x =
       0x400000 gives 0x3fc00000, which is 1.5. The result is never zero, infinite or NaN, so it
       can be a divisor. */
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
    return x * y - (x + 0.5f) / (__builtin_fabsf(y) + 1.0f);
}

/* b is the callee's own copy, so the caller's struct changes only if the result is assigned back.
   With k = 7 it alters v[2], adds 7 to h[1] and sets b[1] to b[0] + 1, wrapping at 256. */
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
    __builtin_va_list ap;
    __builtin_va_start(ap, n);
    u32 s = n;
    for (u32 i = 0; i < n; ++i) {
        /* Indexes 2, 5, 8 and so on are read as u64, the others as u32. The caller has to pass
           exactly these widths in this order, or every later argument is read from the wrong
           place. Arguments beyond n are ignored: vmix(1, 9, 0, ...) gives 1 ^ (9 + 0) = 8. */
        if (i % 3u == 2u)
            s = s * 31u + (u32)(__builtin_va_arg(ap, u64) >> 7);
        else
            s ^= __builtin_va_arg(ap, u32) + i;
    }
    __builtin_va_end(ap);
    return s;
}

/* Each level builds four words from v and byte-shifted views of z, then makes two calls, so the
   work grows like the Fibonacci numbers: n = 7 takes 41 calls. The n < 2 test also keeps n - 2
   from wrapping below zero. */
NOINLINE u32 recurse2(u32 n, u32 v, u64 z)
{
    u32 t[4];
    for (u32 i = 0; i < 4u; ++i)
        t[i] = v ^ (u32)(z >> (8u * i));
    if (n < 2)
        return t[v & 3u] + n;
    return recurse2(n - 1, t[1] + t[2], z * 3u + n) ^ recurse2(n - 2, t[3], z >> 1);
}

NOINLINE u32 pick(u32 k, u32 v)
{
    /* Selectors 0, 1, 2 and 12 have no case and return v unchanged. Adding 0xffffffff is the same
       as subtracting 1, and v ^ (v >> 29) folds the top three bits into the lowest three. pick(6,
       5) gives 10 | 6 = 14. */
    switch (k & 15u) {
    case 3:
        return v + 0xffffffffu;
    case 4:
        return ~v;
    case 5:
        return v + 0x5e016f45u;
    case 6:
        return (v << 1) | 6;
    case 7:
        return ~v;
    case 8:
        return ~v;
    case 9:
        return v + 0xffffffffu;
    case 10:
        return v ^ (v >> 29);
    case 11:
        return ~v;
    case 13:
        return (v << 16) | 13;
    case 14:
        return v ^ (v >> 29);
    case 15:
        return (v << 28) | 15;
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
    /* The mask keeps the shift count in 0 to 63. k is sign-extended before its own shift, so k =
       0xffffffff contributes 0xffffffffffffff80 rather than a value with a clear upper half. */
    return (x >> (k & 63u)) ^ (y * 0x9e3779b97f4a7c15ull) ^ ((u64)(s64)(s32)k << 7);
}

/* Calls in the tail position, left as jumps. */
NOINLINE u32 tail(u32 a, u32 b)
{
    /* The low two bits of a choose the callee: odd goes to pick with the arguments swapped, 2 or 6
       modulo 8 goes to recurse with that depth, and multiples of 4 go to wide_mix. */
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
/* All members share the same eight bytes, so a byte stored through b changes d, which the checksum
   reads. On a little-endian target b[0] is the low byte of d. */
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
/* Packing applies to the outer struct only. Small keeps its own padding and its 12 bytes, so s
   starts at offset 1, s.w lands misaligned at 5, and tail starts at 13. */
static struct __attribute__((packed)) Odd {
    u8 lead;
    struct Small s;
    u8 tail[3];
} godd[2];
/* f0 compares an entry with 2 to the 31st to choose a shift of 1 or 0; entries 2, 3 and 5 meet
   that limit. */
static float fedge_u[8] = {0.0f, 0x1.8p-1f, 0x1p31f, 0x1.fffffep31f, 0x1.fffffep30f, 0x1.65a0bcp31f, 0x1p24f, 0x1.000002p24f};
static float fedge_s[8] = {(-0x1p31f), 0x1.fffffep30f, (-0x1.8p-1f), (-0x1.8p0f), (-0.0f), 0x1.000001p23f, (-0x1.fffffep22f), (-0x1.fffffep30f)};

NOINLINE static float from_u32(u32 x)
{
    return (float)x;
}

NOINLINE static float from_s32(s32 x)
{
    return (float)x;
}

/* Copying through memcpy allows p to have any alignment and avoids aliasing trouble. The bytes are
   taken in the machine's own order. */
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
    /* GCC calls a helper of exactly this name for 128-bit multiplication on targets that need one,
       so the name and signature must stay. The low halves are split into 32-bit digits so that
       each partial product fits in 64 bits. */
    u64 al = (u64)a, bl = (u64)b;
    u64 a0 = (u32)al, a1 = al >> 32, b0 = (u32)bl, b1 = bl >> 32;
    u64 p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    /* Three values below 2^32 are added, so the sum cannot overflow 64 bits; what exceeds 32 bits
       is carried into hi below. For a = b = 2^32 + 1, mid is 2 and hi is 1, giving 2^64 + 2^33 +
       1. */
    u64 mid = (p00 >> 32) + (u32)p01 + (u32)p10;
    /* Products of a low and a high half affect only the upper 64 bits, so their wrapped low parts
       are enough. The product of both high halves lies beyond bit 127 and is left out. */
    u64 hi = p11 + (p01 >> 32) + (p10 >> 32) + (mid >> 32) + al * (u64)(b >> 64) + (u64)(a >> 64) * bl;
    return (u128)hi << 64 | (mid << 32 | (u32)p00);
}
#endif

NOINLINE u128 qmix(u128 q, u64 w, u32 k)
{
    /* Everything wraps modulo 2^128. k | 1 makes the added constant odd and so never zero; q = 0,
       w = 1, k = 0 gives 2^32 + 1. */
    return (q ^ ((u128)w << 32)) + (q >> 64) + (u128)(k | 1u) - ((u128)k << 96);
}

NOINLINE u32 dense(u32 k, u32 v)
{
    /* Remainders 17, 18 and 19 have no case and return v. Multiplying by 0xffffffff negates v
       modulo 2^32, and multiplying by 0x80000000 keeps only the lowest bit of v, moved to bit 31. */
    switch (k % 20u) {
    case 0:
        return v * 0x80000000u;
    case 1:
        return (v << 20) | 1;
    case 2:
        return (v << 3) | 2;
    case 3:
        return v * 0xee38u;
    case 4:
        return v * 0xffffffffu;
    case 5:
        return (v << 15) | 5;
    case 6:
        return ~v - 6;
    case 7:
        return (v << 13) | 7;
    case 8:
        return v * 1u;
    case 9:
        return (v << 12) | 9;
    case 10:
        return v ^ (v >> 8);
    case 11:
        return (v << 5) | 11;
    case 12:
        return v + 7u;
    case 13:
        return v * 2u;
    case 14:
        return v * 0xffffffffu;
    case 15:
        return ~v - 15;
    case 16:
        return v + 0xa35du;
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
    /* t is read again after the inner call, so the array must survive it and the call cannot
       become a jump. The stack holds n + 1 of these frames at the deepest point; at n = 0 every
       entry equals v. */
    return deep(n - 1, t[(v >> 3) % 6u] ^ (v * 33u)) + t[n % 6u];
}

NOINLINE u32 vol_loop(u32 n, u32 v)
{
    /* Both variables are volatile, so each pass really loads and stores them and the loop cannot
       be folded away. With n = 2 and v = 5, acc goes 5, 15, 46. */
    volatile u32 acc = v;
    volatile u32 i = 0;
    while (i < (n & 15u)) {
        acc = acc * 3u + i;
        i = i + 1u;
    }
    return acc;
}

/* Four quadwords, loaded into $8 to $11 by the assembly and into q[0] to q[3] by the model. The lq
   and sq instructions work on 16-byte aligned addresses, hence the attribute. */
static u32 gm[16] __attribute__((aligned(16)));

#ifndef __mips__
/* d[0] is the low doubleword, and lanes are counted upward from its bit 0. Copying gm in with
   memcpy makes gm[0] word lane 0 only on a little-endian host. */
typedef struct {
    u64 d[2];
} Quad;
static u32 mmi_sa;

/* Works for lane widths of 8, 16 and 32 bits. lane(q, 16, 5) has four lanes per doubleword, so it
   reads d[1] at bit 16. The mask is built in 64 bits because a 32-bit shift by 32 would be
   undefined. */
static u32 lane(Quad q, u32 bits, u32 i)
{
    u32 per = 64u / bits;
    return (u32)(q.d[i / per] >> (bits * (i % per))) & (u32)((1ull << bits) - 1u);
}

/* Bits of v above the lane width are masked off, and the other code relies on this. Sums wrap
   inside their lane, as 0xf0 + 0x20 stores 0x10 in a byte, and ~0u fills a lane of any width
   without touching its neighbours. */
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

/* The cast to short sign-extends, so 0x8000 reads as -32768. The halfword minimum, maximum and
   arithmetic shift depend on this, while mmi_psrlh uses lane directly to shift in zeros. */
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

/* Lanes come back zero-extended, so 0x8000 shifted by 11 gives 0x0010. mmi_psrah keeps the sign
   instead: 0x8000 shifted by 5 gives 0xfc00. */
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

/* Interleaves the two low words of each source, with t in the even lanes: from low to high the
   result is t0, s0, t1, s1. mmi_pextuw does the same with words 2 and 3. Swapping the arguments
   changes the result. */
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

/* t supplies the low doubleword and s the high one. mmi_pcpyud takes its operands the other way
   round, with s going to the low half. */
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
    /* The shift amount is in bits. With n = 72 the low result joins v[1] >> 8 and v[2] << 56. The
       largest position is 127 + 64 = 191, so v[word + 1] stays within the array, and the test for
       bit == 0 avoids an undefined shift by 64. */
    u32 n = mmi_sa & 0x7fu;
    if (n == 0)
        return t;
    u64 v[4] = {t.d[0], t.d[1], s.d[0], s.d[1]};
    Quad r;
    for (u32 i = 0; i < 2u; ++i) {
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
    /* The sum is cut to 32 bits and sign-extended to 64: 0x7fffffff + 1 becomes
       0xffffffff80000000. The upper doubleword is whatever the old destination held, which is why
       d is passed in. */
    d.d[0] = (u64)(s64)(s32)(u32)(s.d[0] + t.d[0]);
    return d;
}

static Quad mmi_movn(Quad d, Quad s, Quad t)
{
    return t.d[0] != 0 ? s : d;
}

/* Only the low doubleword of t is tested, but the whole 128 bits of s are moved. When the test
   fails the old destination is returned, so the caller must pass it as d. */
static Quad mmi_movz(Quad d, Quad s, Quad t)
{
    return t.d[0] == 0 ? s : d;
}
#endif

/* Each model line after the setup stands for one instruction, with $8 to $11 as q[0] to q[3] and
   $0 as zero. Later steps read registers that earlier ones overwrote, so the two lists must keep
   the same order. */
NOINLINE void mmi_mix0(u32 k)
{
#ifdef __mips__
    /* The output list is empty because results go straight to gm through the pointer. The memory
       clobber tells the compiler that gm has changed, and the four listed registers keep it from
       holding live values there. */
    __asm__ volatile("lq $8, 0(%0)\n\tlq $9, 16(%0)\n\tlq $10, 32(%0)\n\tlq $11, 48(%0)\n\tmtsab %1, 0\n\tor $8, $9, $0\n\tpminh $9, $9, $11\n\tpcpyld $11, $10, $0\n\tmovz $11, $9, $10\n\tpsrah $11, $8, 5\n\tpcpyld $8, $10, $9\n\tpsrlh $10, $9, 11\n\tpextlw $10, $8, $10\n\tsq $8, 0(%0)\n\tsq $9, 16(%0)\n\tsq $10, 32(%0)\n\tsq $11, 48(%0)"
                     :
                     : "r"(gm), "r"(k)
                     : "$8", "$9", "$10", "$11", "memory");
#else
    const Quad zero = {{0, 0}};
    (void)zero;
    Quad q[4];
    __builtin_memcpy(q, gm, sizeof q);
    /* mtsab counts in bytes, so the low four bits of k are scaled to bits: k = 3 gives 24.
       mmi_mix1 uses mtsa, and its model takes k as a bit count directly. */
    mmi_sa = (k & 15u) * 8u;
    /* Models the or with $0, a 64-bit register move: adding zero copies the low half of q[1],
       while q[0] keeps its own upper half. */
    q[0] = mmi_daddu(q[0], q[1], zero);
    q[1] = mmi_pminh(q[1], q[3]);
    q[3] = mmi_pcpyld(q[2], zero);
    q[3] = mmi_movz(q[3], q[1], q[2]);
    q[3] = mmi_psrah(q[0], 5);
    q[0] = mmi_pcpyld(q[2], q[1]);
    q[2] = mmi_psrlh(q[1], 11);
    q[2] = mmi_pextlw(q[0], q[2]);
    __builtin_memcpy(gm, q, sizeof q);
#endif
}

NOINLINE void mmi_mix1(u32 k)
{
#ifdef __mips__
    __asm__ volatile("lq $8, 0(%0)\n\tlq $9, 16(%0)\n\tlq $10, 32(%0)\n\tlq $11, 48(%0)\n\tmtsa %1\n\tpcpyld $10, $8, $8\n\tpmaxh $8, $11, $9\n\tpextlw $9, $10, $11\n\taddu $10, $9, $8\n\tpextuw $8, $8, $10\n\tpextuw $10, $8, $9\n\tsq $8, 0(%0)\n\tsq $9, 16(%0)\n\tsq $10, 32(%0)\n\tsq $11, 48(%0)"
                     :
                     : "r"(gm), "r"(k)
                     : "$8", "$9", "$10", "$11", "memory");
#else
    const Quad zero = {{0, 0}};
    (void)zero;
    Quad q[4];
    __builtin_memcpy(q, gm, sizeof q);
    mmi_sa = k & 0x7fu;
    q[2] = mmi_pcpyld(q[0], q[0]);
    q[0] = mmi_pmaxh(q[3], q[1]);
    q[1] = mmi_pextlw(q[2], q[3]);
    /* q[2] is both the old destination and a source. Arguments are passed by value, so its upper
       doubleword, set by the pcpyld step, survives while the low one is replaced. */
    q[2] = mmi_addu(q[2], q[1], q[0]);
    q[0] = mmi_pextuw(q[0], q[2]);
    q[2] = mmi_pextuw(q[0], q[1]);
    __builtin_memcpy(gm, q, sizeof q);
#endif
}

#ifndef __mips__
/* Model the 128-bit HI and LO registers. pmthi and pmtlo write them, pmfhi and pmflo read them.
   Each lane_mix routine sets both before any read, so nothing carries over from one call to the
   next. */
static Quad lane_hi, lane_lo;

/* Flipping the sign bit and subtracting it sign-extends the lane: for 8 bits, 0x80 becomes 0 - 128
   = -128 and 0x7f becomes 255 - 128 = 127. Width 32 is cast directly, since the subtraction could
   overflow s32. */
static s32 signed_lane(u32 v, u32 bits)
{
    u32 m = 1u << (bits - 1u);
    return bits == 32u ? (s32)v : (s32)(v ^ m) - (s32)m;
}

/* Limits v to the signed range of the lane, -128 to 127 for 8 bits. The callers add or subtract
   lanes of at most 16 bits, so v itself cannot overflow before the clamp: 100 + 100 = 200 becomes
   127. */
static u32 saturate(s32 v, u32 bits)
{
    s32 top = (s32)(1u << (bits - 1u)) - 1;
    return (u32)(v > top ? top : v < -top - 1 ? -top - 1 : v);
}

/* Pattern for the two-source lane functions that follow: x and y are the raw lanes, sx and sy the
   same lanes as signed values, and the set_lane line holds the actual operation. The void casts
   only silence warnings where the signed copies are not needed. */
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

/* Unsigned saturation: the sum is formed in 32 bits, where it cannot wrap, then held at 0xff, so
   0xf0 + 0x20 gives 0xff and not 0x10. */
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

/* Equal lanes become all ones and others zero. Comparing a value with itself thus sets all 128
   bits, whatever the input. */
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

/* Compares signed values, so 0xffffffff counts as -1 and is not greater than 0. Using x and y here
   would reverse such cases. */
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

/* Tests before subtracting, because x - y would wrap when y is larger. Such lanes become 0: 0x10 -
   0x20 gives 0. */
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

/* Bits pushed out of a halfword are dropped by set_lane and do not reach the next lane: 0xf001
   shifted by 3 is 0x78008 and is stored as 0x8008. */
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

/* Shifts the signed value, so the top bit is copied down: 0x80000000 shifted by 29 gives
   0xfffffffc. n must stay below 32, as larger shifts are undefined in C. */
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

static Quad lane_pcpyh(Quad s, Quad t)
{
    Quad r = s;
    for (u32 i = 0; i < 8u; ++i)
        set_lane(&r, 16, i, lane(t, 16, i < 4u ? 0u : 4u));
    return r;
}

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

/* Keeps the even halfwords of both sources, t in the low half and s in the high half. For i = 5 it
   reads halfword 2 of s. lane_ppacw does the same with words, giving t0, t2, s0, s2. */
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
    /* hi and lo are listed as clobbered because pmthi and pmtlo overwrite them; otherwise the
       compiler could keep a multiply or divide result there across the block. */
    __asm__ volatile("lq $8, 0(%0)\n\tlq $9, 16(%0)\n\tlq $10, 32(%0)\n\tlq $11, 48(%0)\n\tpmthi $8\n\tpmtlo $9\n\tpextlh $9, $8, $8\n\tpaddsb $10, $0, $11\n\tpmthi $9\n\tpsraw $10, $11, 14\n\tpminw $9, $8, $10\n\tpmthi $10\n\tpceqh $11, $0, $10\n\tpsubw $11, $10, $8\n\tpceqb $8, $8, $10\n\tpsllw $8, $0, 24\n\tpaddsh $11, $10, $8\n\tpmflo $10\n\tpceqw $9, $9, $9\n\tsq $8, 0(%0)\n\tsq $9, 16(%0)\n\tsq $10, 32(%0)\n\tsq $11, 48(%0)"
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
    q[1] = lane_pextlh(q[0], q[0]);
    q[2] = lane_paddsb(zero, q[3]);
    lane_hi = q[1];
    q[2] = lane_psraw(q[3], 14);
    q[1] = lane_pminw(q[0], q[2]);
    lane_hi = q[2];
    q[3] = lane_pceqh(zero, q[2]);
    q[3] = lane_psubw(q[2], q[0]);
    q[0] = lane_pceqb(q[0], q[2]);
    /* Zero shifted by any count is still zero, so q[0] is cleared here and the saturating add on
       the next line just copies q[2] into q[3]. */
    q[0] = lane_psllw(zero, 24);
    q[3] = lane_paddsh(q[2], q[0]);
    /* Brings back the q[1] saved in LO at the start; q[1] itself has been overwritten since then. */
    q[2] = lane_lo;
    q[1] = lane_pceqw(q[1], q[1]);
    __builtin_memcpy(gm, q, sizeof q);
#endif
}

NOINLINE void lane_mix1(void)
{
#ifdef __mips__
    __asm__ volatile("lq $8, 0(%0)\n\tlq $9, 16(%0)\n\tlq $10, 32(%0)\n\tlq $11, 48(%0)\n\tpmthi $8\n\tpmtlo $9\n\tpsubuh $8, $11, $8\n\tpnor $8, $9, $8\n\tpcgtw $8, $11, $10\n\tpaddsh $9, $10, $10\n\tpadduh $11, $10, $9\n\tpsubsb $8, $11, $9\n\tpmthi $10\n\tpsraw $8, $11, 9\n\tpmflo $9\n\tpsubuh $8, $8, $11\n\tpsllh $9, $11, 3\n\tpceqh $10, $8, $8\n\tpmfhi $9\n\tpaddw $10, $9, $10\n\tpsraw $10, $11, 29\n\tsq $8, 0(%0)\n\tsq $9, 16(%0)\n\tsq $10, 32(%0)\n\tsq $11, 48(%0)"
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
    q[0] = lane_psubuh(q[3], q[0]);
    q[0] = lane_pnor(q[1], q[0]);
    q[0] = lane_pcgtw(q[3], q[2]);
    q[1] = lane_paddsh(q[2], q[2]);
    q[3] = lane_padduh(q[2], q[1]);
    q[0] = lane_psubsb(q[3], q[1]);
    /* q[2] still holds its loaded value here. Saving it in HI before the compare overwrites it
       lets the later read of lane_hi put the original q[2] into q[1]. */
    lane_hi = q[2];
    q[0] = lane_psraw(q[3], 9);
    q[1] = lane_lo;
    q[0] = lane_psubuh(q[0], q[3]);
    q[1] = lane_psllh(q[3], 3);
    q[2] = lane_pceqh(q[0], q[0]);
    q[1] = lane_hi;
    q[2] = lane_paddw(q[1], q[2]);
    /* An arithmetic shift by 29 leaves only the top three bits of each word, as a signed value
       from -4 to 3. */
    q[2] = lane_psraw(q[3], 29);
    __builtin_memcpy(gm, q, sizeof q);
#endif
}

NOINLINE void lane_mix2(void)
{
#ifdef __mips__
    __asm__ volatile("lq $8, 0(%0)\n\tlq $9, 16(%0)\n\tlq $10, 32(%0)\n\tlq $11, 48(%0)\n\tpmthi $8\n\tpmtlo $9\n\tppacw $9, $10, $8\n\tpaddub $10, $8, $11\n\tpmthi $0\n\tpsllh $8, $10, 10\n\tpextlh $9, $8, $0\n\tpsubub $10, $9, $11\n\tpsubsh $10, $8, $11\n\tpmthi $9\n\tppach $10, $0, $10\n\tpsubw $9, $11, $8\n\tpsubb $11, $8, $10\n\tpmaxw $8, $8, $11\n\tpand $10, $10, $8\n\tpceqw $10, $8, $10\n\tpminw $9, $11, $10\n\tsq $8, 0(%0)\n\tsq $9, 16(%0)\n\tsq $10, 32(%0)\n\tsq $11, 48(%0)"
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
    q[1] = lane_ppacw(q[2], q[0]);
    q[2] = lane_paddub(q[0], q[3]);
    lane_hi = zero;
    q[0] = lane_psllh(q[2], 10);
    q[1] = lane_pextlh(q[0], zero);
    q[2] = lane_psubub(q[1], q[3]);
    q[2] = lane_psubsh(q[0], q[3]);
    lane_hi = q[1];
    /* With zero as the first source, the upper doubleword becomes 0 and the even halfwords of q[2]
       are packed into the lower one. */
    q[2] = lane_ppach(zero, q[2]);
    q[1] = lane_psubw(q[3], q[0]);
    q[3] = lane_psubb(q[0], q[2]);
    q[0] = lane_pmaxw(q[0], q[3]);
    q[2] = lane_pand(q[2], q[0]);
    /* After the preceding and, a word compares equal exactly when every bit set in q[0] was also
       set in the earlier q[2]. The result is 0 or -1 per word, which the signed minimum below then
       uses. */
    q[2] = lane_pceqw(q[0], q[2]);
    q[1] = lane_pminw(q[3], q[2]);
    __builtin_memcpy(gm, q, sizeof q);
#endif
}

NOINLINE u32 f0(u32 a, u32 b)
{
    u32 x0 = a ^ 0x80000000u, x1 = b + 0xf56c2574u, x2 = a * 3u, x3 = 0xffffffffu;
    u64 w = ((u64)a << 32) | b;
    /* The quotient can only be 0, 1 or 2, and 2 needs w to be at least 0xfffffffffffffffe. */
    g8[(b) & 31u] = (u8)((u32)(w / 0x7fffffffffffffffull));
    w = (s64)w < (s64)(s32)(((x1 << ((0x80000000u) & 31u)) * (a >> ((0xf7f2b4ebu) & 31u)))) ? w + 1u : w ^ 0x5592848bu;
    gb[((u32)(s32)(((-2.0f) * (1.125f * fbits((u32)g16[(x2) & 15u]))) * 65536.0f)) & 1u] = bigmix(gb[(x1) % 3u], (u32)(((s64)(s32)(b) * (s32)(6u)) >> 10));
    mmi_mix0((tail((a), 0x5120u) >> ((0xe3cb7f50u) & 31u)));
    for (u32 i1 = 0; i1 < 2u; ++i1) {
        /* b does not change in the loop, so both passes take the same case, though on updated x
           values. Cases 3, 7, 10 and 11 run on into the next one, and remainders 14 and 15 take
           the default. */
        switch ((b) % 16u) {
        case 0:
            until_zero(&x0, x2);
            break;
        case 1:
            until_zero(&x0, ((a & b) >> (((u32)((s32)b <= (s32)b)) & 31u)));
            break;
        case 2:
            /* Once gf is seeded its entries lie in [1, 2), so the double quotient stays between
               0.25 and 2 and the cast to s32 is in range after scaling by 256. */
            gun.b[(((u32)(s32)(((gf[((x2 << ((x2) & 31u))) & 7u] / gf[((u32)(w >> (((a) & 1u) ? 63u : 32u))) & 7u]) / gf[(tail((x3), x1)) & 7u]) * 256.0f) - a)) & 7u] = (u8)(a);
            break;
        case 3:
            until_zero(&x2, (u32)(w >> (((u32)(fedge_u[(x2) & 7u] >= 0x1p31f)) & 63u)));
            __attribute__((fallthrough));
        case 4:
            /* Masking off the sign bit and setting bit 0 keeps the first divisor positive and
               nonzero. The last divisor is the smallest s64, and an odd dividend can never equal
               it, so that remainder is the dividend itself. */
            x0 = (u32)(w == ((u64)((u32)(((u64)((u32)((s64)w / (s64)(((a) & 0x7fffffffu) | 1u))) * (u64)((u32)(w >> 45))) >> 32)) << 32 | ((u32)(w == ((u64)(0x6f1du) << 32 | ((u32)((s64)(w | 1u) % (-0x7fffffffffffffffll - 1))))))));
            break;
        case 5:
            until_zero(&x0, 0xffffffffu);
            break;
        case 6:
            until_zero(&x1, ((x0 / ((0xb09fa4e3u) | 1u)) ? b : (x1 / ((x3) | 1u))));
            break;
        case 7:
            x1 ^= recurse2(((u32)(gp[(x1) & 3u].wide >> 7)) & 7u, 0xeac7u, w);
            __attribute__((fallthrough));
        case 8:
            until_zero(&x3, ((u32)(w * (u64)(0xffffffffu)) ? (u32)g8[(vol_loop(float_bits(((gf[(0xffffffffu) & 7u] + gf[((u32)((s32)b == b)) & 7u]) * (fbits(0xffffffffu) - 0.5f))), (u32)(gp[(0x80000000u) & 3u].tag))) & 31u] : x1));
            break;
        case 9:
            x3 = (u32)(g64[((u32)(g64[((u32)gs[(b) & 15u]) & 7u] >> 9)) & 7u] >> 31);
            break;
        case 10:
            until_zero(&x3, (u32)((s32)((u32)g32[((u32)gb[(0x80000000u) % 3u].h[(0x45fu) % 3u]) & 15u]) % (s32)((((u32)(w >> 48)) & 0x7fffu) | 1u)));
            __attribute__((fallthrough));
        case 11:
            gp[((u32)(gp[(x3) & 3u].word)) & 3u] = gp[((u32)(w / ((u64)((u32)((s32)(x3) >> ((0xb3dcu) & 31u))) << 32 | 1u))) & 3u];
            __attribute__((fallthrough));
        case 12:
            until_zero(&x1, x1);
            break;
        case 13:
            x3 = 0x646bf2d7u;
            break;
        default:
            x2 -= 0x1234u;
        }
        x1 += i1;
    }
    w ^= w >> 2;
    /* The or with 2 keeps the divisor between -65535 and -2. This rules out both zero and -1, and
       the smallest s64 divided by -1 would overflow. */
    gp[((u32)((u64)(0xffffffffu) * (x3) + w)) & 3u].word = (u32)((u32)((s64)w % -(s64)((((u32)(w * (u64)(x1))) & 0xffffu) | 2u)));
    return x0 ^ x1 ^ x2 ^ x3 ^ (u32)w ^ (u32)(w >> 32);
}

NOINLINE u32 f1(u32 a, u32 b)
{
    u32 x0 = a ^ 0xffffffffu, x1 = b + 9u, x2 = a * 3u, x3 = 0xce4du;
    u64 w = ((u64)a << 32) | b;
    until_zero(&x1, x2);
    /* The selector for dense comes from the bits of the 128-bit result above bit 66. Both sides of
       the inequality are sign-extended before becoming u32, so equal negative values in gh and gc
       still compare equal. The vmix list must keep its pattern of two u32 and one u64. */
    x1 = (dense((u32)(qmix(gq[(0xffffffffu) & 1u], w, x1) >> 67), 0xfec8d339u) + (u32)((s32)(u32)gh[(recurse((vol_loop(b, b)) & 15u, 0xd7885963u)) & 7u] != (u32)gc[((u32)(((fbits((x2 | x2)) + gf[(vmix(10u, (u32)((x0 & 2u)), (u32)((u32)((s32)(x0) >> ((x1) & 31u))), (u64)((0x9efbu >> ((x2) & 31u))), (u32)((0xffffffffu ? x3 : a)), (u32)(b), (u64)(recurse((b) & 15u, 0xffffffffu)), (u32)(dense(x2, x2)), (u32)(recurse((a) & 15u, x1)), (u64)((u32)(gp[(x2) & 3u].tag)), (u32)((u32)((s32)x2 < x1)))) & 7u]) / fbits(x1)) >= fbits(float_bits(from_u32((x1) & 0xffffff00u))))) & 15u]));
    return x0 ^ x1 ^ x2 ^ x3 ^ (u32)w ^ (u32)(w >> 32);
}

typedef u32 (*Fn)(u32, u32);
static Fn const table[4] = {f0, f1, f0, f1};

NOINLINE u32 f2(u32 a, u32 b)
{
    u32 x0 = a ^ 9u, x1 = b + 0xffffffffu, x2 = a * 3u, x3 = 0xffffffffu;
    u64 w = ((u64)a << 32) | b;
    g32[(((u32)(gp[(0x547au) & 3u].word) << (((u32)((s32)((3u) | 1u) / (s32)((x2) | 0x80000000u))) & 31u))) & 15u] = (u32)((u32)g32[(x0) & 15u]);
    /* wide >> 61 is at most 7, so the depth passed to deep lies between 132 and 139. */
    x2 ^= deep(132u + (((u32)(gp[((u32)(gp[(x0) & 3u].half)) & 3u].wide >> 61)) & 255u), 8u);
    mmi_mix0(0xdddu);
    mmi_mix1(b);
    x0 += vmix(7u, (u32)((u32)(w / ((u64)(b) << 32 | 1u))), (u32)((u32)(fbits(0x80000000u) > ((gf[((0x42e1u * 0x80000000u)) & 7u] + fbits((0xffffffffu - x2))) * fbits((u32)(w >> 35))))), (u64)((0x80000000u >> ((0xf777u) & 31u))), (u32)(x3), (u32)((0xffffffffu ? x2 : x1)), (u64)(((0x80000000u) << ((x3) & 31u) >> 31)), (u32)((a & 0xffffffffu)));
    mmi_mix0(b);
    return x0 ^ x1 ^ x2 ^ x3 ^ (u32)w ^ (u32)(w >> 32);
}

NOINLINE u32 f3(u32 a, u32 b)
{
    u32 x0 = a ^ 0x80000000u, x1 = b + 0xffffffffu, x2 = a * 3u, x3 = 0xffffffffu;
    u64 w = ((u64)a << 32) | b;
    g32[((u32)((s32)((9u) << ((b) & 31u) >> 31) >= (s32)(u32)((u64)(s64)(s32)(x0) >> 32))) & 15u] = (u32)(((u32)gh[(gvol[((u32)((s32)(x2) / (s32)(((x1) & 0x7fffu) | 1u))) & 3u]) & 7u] ? vmix(1u, (u32)(9u), 0u, 0u, 0u, 0u, 0u, 0u) : x3));
    return x0 ^ x1 ^ x2 ^ x3 ^ (u32)w ^ (u32)(w >> 32);
}

NOINLINE u32 f4(u32 a, u32 b)
{
    u32 x0 = a ^ 0x80000000u, x1 = b + 0x80000000u, x2 = a * 3u, x3 = 0xffffffffu;
    u64 w = ((u64)a << 32) | b;
    /* Two of the terms are just under 2 and the third lies in [1, 2), so the sum stays between 4
       and 6 and the cast cannot overflow. Rounding near a whole number can decide which integer
       results. */
    x0 = (u32)(s32)((fbits((x3 | 0x80000000u)) + (fbits(0xffffffffu) + fbits((a ? x1 : x0)))) * 1.0f);
    /* The comparison is unsigned, because recurse returns u32, and it picks element 0 or 1. With b
       = 0 both sides are 0xffffffff, so g16[1] is written. */
    g16[((u32)(recurse((b) & 15u, x3) <= (s32)(b + x3))) & 15u] = (u16)((u32)(w >> 11));
    return x0 ^ x1 ^ x2 ^ x3 ^ (u32)w ^ (u32)(w >> 32);
}

u32 random_main(void)
{
    u32 state = 0x9c4a72bdu;
    for (u32 i = 0; i < 16u; ++i) {
        /* A linear congruential step that wraps modulo 2^32. The low bits of such a generator
           repeat quickly, so the stored value xors higher bits into them. All loops draw from this
           one state: adding, removing or reordering a draw changes everything seeded later. */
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
        /* The xor is a 32-bit value, so every g64 entry starts with its upper half zero. */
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
        /* The multiplier copies state into both halves of the 64-bit field: the result is (state
           << 32) + state. */
        gp[i].wide = (u64)state * 0x100000001ull;
    }
    for (u32 i = 0; i < 15u; ++i) {
        state = state * 1664525u + 1013904223u;
        gb[i / 5u].v[i % 5u] = state;
        /* Five draws go into three slots per struct, so some h and b entries are written twice and
           the later value stays. */
        gb[i / 5u].h[i % 3u] = (u16)(state >> 8);
        gb[i / 5u].b[i % 3u] = (u8)(state >> 24);
    }
    for (u32 i = 0; i < 48u; ++i) {
        state = state * 1664525u + 1013904223u;
        gbuf[i] = (u8)(state >> 11);
        /* The shift binds tighter than the xor. Each element takes 24 draws and moves up 24 bits
           per draw, so only the most recent ones still affect its 128 bits. */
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
    /* state stays fixed here, while the running sum is passed back as b, so each round depends on
       the previous one. The first round has b = 0. */
    for (u32 round = 0; round < 3u; ++round)
        sum = sum * 31u + f4(state + round, sum);
    /* The three routines form a chain: each reads the gm that the previous one stored, and one
       word is added to the sum after each. lane_mix0 always leaves gm[0] at 0, so its first step
       only multiplies the sum by 31. */
    lane_mix0();
    sum = sum * 31u + gm[0u];
    lane_mix1();
    sum = sum * 31u + gm[1u];
    lane_mix2();
    sum = sum * 31u + gm[2u];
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
    /* signed char is sign-extended by the cast, so an entry of -1 adds 0xffffffff, which lowers
       the sum by 1. The gh loop behaves the same way. */
    for (u32 i = 0; i < 16u; ++i)
        sum = sum * 33u + (u32)gc[i];
    for (u32 i = 0; i < 8u; ++i)
        sum = sum * 33u + (u32)gh[i];
    /* Adds the bit patterns rather than converted values, so a change in the last fraction bit
       also changes the checksum. */
    for (u32 i = 0; i < 8u; ++i)
        sum = sum * 33u + float_bits(gf[i]);
    for (u32 i = 0; i < 4u; ++i)
        sum = sum * 33u + gp[i].tag + gp[i].word + gp[i].half + (u32)gp[i].wide + (u32)(gp[i].wide >> 32);
    for (u32 i = 0; i < 15u; ++i)
        sum = sum * 33u + gb[i / 5u].v[i % 5u] + gb[i / 5u].h[i % 3u] + gb[i / 5u].b[i % 3u];
    /* Samples bits 0 to 31, 40 to 71 and 96 to 127 of each 128-bit value. */
    for (u32 i = 0; i < 2u; ++i)
        sum = sum * 33u + (u32)gq[i] + (u32)(gq[i] >> 40) + (u32)(gq[i] >> 96);
    for (u32 i = 0; i < 4u; ++i)
        sum = sum * 33u + gvol[i];
    for (u32 i = 0; i < 48u; ++i)
        sum = sum * 33u + gbuf[i];
    sum = sum * 33u + (u32)gun.d + (u32)(gun.d >> 32);
    /* Fields are read by name, so the padding inside the nested Small never enters the checksum. */
    for (u32 i = 0; i < 2u; ++i)
        sum = sum * 33u + godd[i].lead + godd[i].s.h + godd[i].s.w + godd[i].s.c + godd[i].tail[i];
    for (u32 i = 0; i < 16u; ++i)
        sum = sum * 33u + gm[i];
    return sum;
}

int main(void)
{
    /* The checksum is the process result. A POSIX shell shows only its low eight bits as the exit
       status. */
    return (int)random_main();
}
