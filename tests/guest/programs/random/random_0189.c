/* Random program 189 for the recompiler's differential test (scripts/random_program.py --muldiv-kinds). */
#ifdef __mips__
#pragma GCC optimize("Os")
#endif
/* Runs a deterministic workload over shared global arrays and reduces it to one 32-bit checksum,
   so two builds or runs can be compared by a single number. random_main seeds the globals from one
   generator, calls f5 three times, applies lane_mix0 and the three muldiv mixes, then folds the
   globals into the result. The f functions read and write those globals, so the order of calls
   affects the checksum. Under __mips__ the mmi, lane and muldiv mixes run inline assembly;
   elsewhere C helpers model the same instructions in the same order on the same arrays. */
typedef int s32;
typedef unsigned int u32;
typedef unsigned short u16;
typedef unsigned char u8;
typedef long long s64;
typedef unsigned long long u64;

/* Keeps a function out of line, so its calls, argument passing and returns stay real instead of
   dissolving into the caller. */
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
    /* Only the low four bits of v count, and the halving gives zero to four rounds. For v = 0x14,
       n runs 4, 2, 1; for v = 0x80000000 it starts at 0 and *x is untouched. v is a copy, so
       passing the value of *x itself is fine. */
    for (u32 n = v & 15u; n != 0; n >>= 1)
        *x = (*x << 1) ^ (*x >> 3) ^ n;
}

NOINLINE u32 recurse(u32 n, u32 v)
{
    /* Callers mask n to at most 15, which bounds the depth at 16 frames. With n = 0 the value
       comes back unchanged. */
    if (n == 0)
        return v;
    /* The XOR with v >> 7 happens after the inner call returns, so v must survive the call and
       this cannot be a plain tail jump. */
    return recurse(n - 1, v * 2654435761u + n) ^ (v >> 7);
}

static float gf[8];
/* Packing removes the padding: word sits at offset 1, half at 5, wide at 7, and an element takes
   15 bytes. The multi-byte members are therefore often misaligned, and f3 relies on the 15-byte
   size when it bounds a copy out of gbuf. */
static struct __attribute__((packed)) Packed {
    u8 tag;
    u32 word;
    u16 half;
    u64 wide;
} gp[4];
/* Holds 29 bytes of members, padded to 32 by the alignment of v. bigmix takes and returns it by
   value, which exercises aggregate passing. */
struct Big {
    u32 v[5];
    u16 h[3];
    u8 b[3];
};
static struct Big gb[3];

/* Reinterprets the bits rather than converting the value, so 1.5f gives 0x3fc00000 and -0.0f
   differs from 0.0f in the checksum. */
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
    /* 0x3f800000 is the sign and exponent of 1.0f, and the mask keeps x out of those fields. So x
       = 0x400000 gives 1.5f, and no x can produce a NaN, an infinity or a denormal. */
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
    /* The divisor is an absolute value plus one, so for ordinary numbers it is at least 1 and the
       division cannot be by zero. */
    return x * y - (x + 0.5f) / (__builtin_fabsf(y) + 1.0f);
}

/* Works on its own copy of the struct, so the caller's element changes only if the result is
   assigned back. The remainders keep the indexes inside v and b. For k = 7 it changes v[2], adds 7
   to h[1] and sets b[1] to b[0] + 1. */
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
    /* Starting from n makes the count part of the result, and with n = 0 no argument is read. */
    u32 s = n;
    for (u32 i = 0; i < n; ++i) {
        /* Arguments 2, 5, 8 and so on, counted from zero, must be passed as u64 and the others as
           32-bit values, because va_arg trusts the type named here. Callers may pass extra
           trailing zeros; the loop stops at n and does not read them. */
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
    /* Spreads the low bytes of z over four words by shifting 0, 8, 16 and 24 bits. The array has
       to live on the stack across the first recursive call, since t[3] is needed for the second. */
    for (u32 i = 0; i < 4u; ++i)
        t[i] = v ^ (u32)(z >> (8u * i));
    /* Must come before the recursion, because n - 2 would wrap for n below 2. The index v & 3
       stays inside t. */
    if (n < 2)
        return t[v & 3u] + n;
    /* Branches like a Fibonacci tree, so the cost grows quickly: n = 7, the largest value f5
       passes, takes 41 calls. */
    return recurse2(n - 1, t[1] + t[2], z * 3u + n) ^ recurse2(n - 2, t[3], z >> 1);
}

NOINLINE u32 pick(u32 k, u32 v)
{
    /* The labels are sparse, and selectors without one, such as 2 or 5, return v unchanged. In
       case 13 the multiplication by 0xffffffff is negation modulo 2^32. */
    switch (k & 15u) {
    case 0:
        return (v << 7) | 0;
    case 1:
        return (v << 27) | 1;
    case 4:
        return (v << 2) | 4;
    case 6:
        return ~v;
    case 8:
        return v + 0x80000000u;
    case 9:
        return ~v;
    case 10:
        return v + 0xa8dfu;
    case 13:
        return v * 0xffffffffu;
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
    /* The shift count is masked because shifting a u64 by 64 or more is undefined. k is
       sign-extended before its own shift, so k = 0xffffffff contributes 0xffffffffffffff80, not a
       39-bit value. */
    return (x >> (k & 63u)) ^ (y * 0x9e3779b97f4a7c15ull) ^ ((u64)(s64)(s32)k << 7);
}

/* Calls in the tail position, left as jumps. */
NOINLINE u32 tail(u32 a, u32 b)
{
    /* Dispatches on the low bits of a. An odd a goes to pick with the operands swapped; a & 7
       equal to 2 or 6 becomes the recursion count for recurse; a multiple of 4 goes to wide_mix. */
    if (a & 1u)
        return pick(b, a);
    if (a & 2u)
        return recurse(a & 7u, b);
    return (u32)wide_mix(a, b, b);
}

typedef unsigned __int128 u128;
static u128 gq[2];
/* Volatile, so each read and write in the source is a real memory access that may not be merged,
   dropped or reordered against other volatile accesses. */
static volatile u32 gvol[4];
/* The 48-byte size fixes the remainders used on offsets into it: % 45 before a 4-byte load, % 41
   before 8 bytes, % 37 before a struct Small and % 34 before a Packed. For example, offset 40 plus
   8 ends exactly at 48. Change the size and those remainders together. */
static u8 gbuf[48];
/* The members share eight bytes, so a halfword stored by f4 shows up in the d that random_main
   folds, at a position that depends on byte order. */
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
/* Only the outer struct is packed. Small keeps its inner padding and its 12 bytes, but starts at
   offset 1, so its word is misaligned; an element takes 16 bytes. */
static struct __attribute__((packed)) Odd {
    u8 lead;
    struct Small s;
    u8 tail[3];
} godd[2];
/* Values around the conversion limits: 2^31 and its neighbours, 2^32 - 256 as the largest float
   below 2^32, and 2^24 where floats stop holding every integer. All of them fit in a u32 after
   truncation. */
static float fedge_u[8] = {0.0f, 0x1.8p-1f, 0x1p31f, 0x1.fffffep31f, 0x1.fffffep30f, 0x1.65a0bcp31f, 0x1p24f, 0x1.000002p24f};
/* Signed counterparts, reaching from -2^31 to 2^31 - 128, with fractions that test truncation
   toward zero: -1.5 becomes -1. All of them fit in an s32. */
static float fedge_s[8] = {(-0x1p31f), 0x1.fffffep30f, (-0x1.8p-1f), (-0x1.8p0f), (-0.0f), 0x1.000001p23f, (-0x1.fffffep22f), (-0x1.fffffep30f)};

NOINLINE static float from_u32(u32 x)
{
    /* f3 masks the argument with 0xffffff00, which leaves at most 24 significant bits. The
       conversion is then exact and does not depend on the rounding mode. */
    return (float)x;
}

NOINLINE static float from_s32(s32 x)
{
    return (float)x;
}

/* Copies bytes instead of dereferencing a cast pointer, so p may have any alignment and no
   aliasing rule is broken. Four readable bytes are required. */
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
    u64 al = (u64)a, bl = (u64)b;
    /* Splits the low halves into 32-bit digits, so that each partial product fits in 64 bits. This
       function must not multiply u128 values itself, since that could compile into a call to
       __multi3 again. */
    u64 a0 = (u32)al, a1 = al >> 32, b0 = (u32)bl, b1 = bl >> 32;
    u64 p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    /* Sums three values below 2^32, which cannot overflow a u64. Its upper part is the carry added
       into hi. */
    u64 mid = (p00 >> 32) + (u32)p01 + (u32)p10;
    /* The products of a low half and a high half matter only modulo 2^64, and the product of both
       high halves lies wholly above bit 127, so it is left out. For a = b = 2^32, only p11 is 1,
       hi is 1 and the result is 2^64. */
    u64 hi = p11 + (p01 >> 32) + (p10 >> 32) + (mid >> 32) + al * (u64)(b >> 64) + (u64)(a >> 64) * bl;
    return (u128)hi << 64 | (mid << 32 | (u32)p00);
}
#endif

NOINLINE u128 qmix(u128 q, u64 w, u32 k)
{
    /* The additions and the subtraction carry and borrow across all 128 bits. With q = 0, w = 0
       and k = 1 the result is 1 - 2^96, which wraps so that the top 32 bits are all ones. */
    return (q ^ ((u128)w << 32)) + (q >> 64) + (u128)(k | 1u) - ((u128)k << 96);
}

NOINLINE u32 dense(u32 k, u32 v)
{
    /* The labels 0 to 9 are contiguous, which suits a jump table, and the remaining remainder 10
       returns v unchanged. Note that ~v - 1 equals -v - 2 modulo 2^32. */
    switch (k % 11u) {
    case 0:
        return v + 0x792cea7cu;
    case 1:
        return ~v - 1;
    case 2:
        return v + 2u;
    case 3:
        return v + 0x15a119e0u;
    case 4:
        return ~v - 4;
    case 5:
        return ~v - 5;
    case 6:
        return v + 0x80000000u;
    case 7:
        return v ^ (v >> 29);
    case 8:
        return ~v - 8;
    case 9:
        return v + 0x80000000u;
    }
    return v;
}

/* Keeps a frame of its own on every level. */
NOINLINE u32 deep(u32 n, u32 v)
{
    u32 t[6];
    /* With n = 0 every entry equals v, so the innermost level returns v whatever index it picks. */
    for (u32 i = 0; i < 6u; ++i)
        t[i] = v + i * n;
    if (n == 0)
        return t[v % 6u];
    /* The addition after the call needs this level's t, so frames pile up: n + 1 of them in all.
       f3 asks for as many as 466 levels, so the stack must have room for that. */
    return deep(n - 1, t[(v >> 3) % 6u] ^ (v * 33u)) + t[n % 6u];
}

NOINLINE u32 vol_loop(u32 n, u32 v)
{
    /* Both variables are volatile, so every step loads and stores them in memory. n is cut to its
       low four bits: vol_loop(2, 5) goes 5, 15, 46, while n = 0x80000000 runs no rounds and
       returns v. */
    volatile u32 acc = v;
    volatile u32 i = 0;
    while (i < (n & 15u)) {
        acc = acc * 3u + i;
        i = i + 1u;
    }
    return acc;
}

/* Treated by mmi_mix0 and lane_mix0 as four 128-bit registers of four words each. The alignment is
   needed because lq and sq move whole aligned quadwords. */
static u32 gm[16] __attribute__((aligned(16)));

#ifndef __mips__
/* Host model of a 128-bit register; d[0] is the low doubleword, and lane numbers count up from its
   lowest bits. */
typedef struct {
    u64 d[2];
} Quad;
static u32 mmi_sa;

static u32 lane(Quad q, u32 bits, u32 i)
{
    /* Lanes per doubleword: 8, 4 or 2 for widths 8, 16 and 32. Lane 5 of width 16 is thus bits 16
       to 31 of d[1]. The mask is built from 1ull so that a width of 32 is still a valid shift. */
    u32 per = 64u / bits;
    return (u32)(q.d[i / per] >> (bits * (i % per))) & (u32)((1ull << bits) - 1u);
}

static void set_lane(Quad* q, u32 bits, u32 i, u32 v)
{
    u32 per = 64u / bits, at = bits * (i % per);
    /* Trims v to the lane and protects its neighbours. Callers depend on this: they may pass a sum
       with a carry, a sign-extended value or ~0u, and only the low bits are stored. */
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
    /* Going through short sign-extends the lane, so 0xffff compares as -1 in the minimum and
       maximum helpers. */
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

static Quad mmi_psrah(Quad t, u32 n)
{
    Quad r = t;
    for (u32 i = 0; i < 8u; ++i)
        set_lane(&r, 16, i, (u32)(half(t, i) >> n));
    return r;
}

static Quad mmi_ppacb(Quad s, Quad t)
{
    /* Builds the result in a separate Quad, and s and t are copies, so the destination register
       may also be a source. Even-numbered bytes of t fill the low half and those of s fill the
       high half. */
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
    /* Interleaves the low eight bytes of each operand, with t in the even positions and s in the
       odd ones. Swapping the arguments would swap every pair. */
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
    /* Lays out the 256-bit value with t in the low half. The shift is below 128, so the highest
       start is bit 191 and word + 1 is at most 3. */
    u64 v[4] = {t.d[0], t.d[1], s.d[0], s.d[1]};
    Quad r;
    for (u32 i = 0; i < 2u; ++i) {
        u32 at = n + 64u * i, word = at / 64u, bit = at % 64u;
        /* A whole-word offset is handled apart because a shift by 64 would be undefined in C. For
           a shift of 8, r.d[0] is t.d[0] >> 8 joined with the low byte of t.d[1] at the top. */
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
    /* Keeps 32 bits of the sum and sign-extends them: 0x7fffffff + 1 gives 0xffffffff80000000. The
       old destination is passed in as d so that its upper doubleword survives. */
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
    /* The asm reaches gm only through a pointer, so the memory clobber is what tells the compiler
       that the array is read and changed. The registers used by name are clobbered for the same
       reason. Any change here needs the same change in the C branch below. */
    __asm__ volatile("lq $8, 0(%0)\n\tlq $9, 16(%0)\n\tlq $10, 32(%0)\n\tlq $11, 48(%0)\n\tmtsab %1, 0\n\tppacb $8, $8, $9\n\tpmaxh $11, $0, $8\n\taddu $10, $11, $11\n\tpextlb $9, $10, $10\n\tpextlb $9, $11, $10\n\tmovn $9, $9, $8\n\tpsrlh $11, $9, 15\n\tqfsrv $9, $11, $10\n\tpminh $8, $0, $9\n\tsq $8, 0(%0)\n\tsq $9, 16(%0)\n\tsq $10, 32(%0)\n\tsq $11, 48(%0)"
                     :
                     : "r"(gm), "r"(k)
                     : "$8", "$9", "$10", "$11", "memory");
#else
    const Quad zero = {{0, 0}};
    (void)zero;
    Quad q[4];
    __builtin_memcpy(q, gm, sizeof q);
    /* mtsab counts bytes and mmi_sa counts bits, hence the factor 8. For k = 0x13 the low four
       bits give 3 bytes, or 24 bits. This must be set before mmi_qfsrv reads it. */
    mmi_sa = (k & 15u) * 8u;
    q[0] = mmi_ppacb(q[0], q[1]);
    /* A maximum with zero turns negative halfwords into 0 and keeps the rest; the minimum at the
       end of the sequence does the reverse. */
    q[3] = mmi_pmaxh(zero, q[0]);
    q[2] = mmi_addu(q[2], q[3], q[3]);
    q[1] = mmi_pextlb(q[2], q[2]);
    q[1] = mmi_pextlb(q[3], q[2]);
    /* Source and destination are the same register, so q[1] keeps its value whichever way the test
       on q[0] goes. */
    q[1] = mmi_movn(q[1], q[1], q[0]);
    /* A logical shift by 15 leaves just the sign bit, so each halfword becomes 0 or 1. */
    q[3] = mmi_psrlh(q[1], 15);
    q[1] = mmi_qfsrv(q[3], q[2]);
    q[0] = mmi_pminh(zero, q[1]);
    __builtin_memcpy(gm, q, sizeof q);
#endif
}

#ifndef __mips__
static Quad lane_hi, lane_lo;

static s32 signed_lane(u32 v, u32 bits)
{
    /* Flipping the sign bit and subtracting its weight sign-extends a narrow lane: 0xff becomes
       0x7f, then 127 - 128 = -1. Width 32 bypasses this, since the subtraction would overflow for
       0x80000000. */
    u32 m = 1u << (bits - 1u);
    return bits == 32u ? (s32)v : (s32)(v ^ m) - (s32)m;
}

static u32 saturate(s32 v, u32 bits)
{
    s32 top = (s32)(1u << (bits - 1u)) - 1;
    return (u32)(v > top ? top : v < -top - 1 ? -top - 1 : v);
}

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
        /* Clamps instead of wrapping: 0xffff + 1 stays 0xffff. The sum is formed in 32 bits, so
           the carry is still visible to the test. */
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
        /* ~0u is cut to 0xff by set_lane, giving an all-ones byte for equal lanes and zero
           otherwise. */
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

static Quad lane_pcgtb(Quad s, Quad t)
{
    Quad r = s;
    for (u32 i = 0; i < 16u; ++i) {
        u32 x = lane(s, 8, i), y = lane(t, 8, i);
        s32 sx = signed_lane(x, 8), sy = signed_lane(y, 8);
        (void)sx;
        (void)sy;
        /* Compares the sign-extended copies, so byte 0xff counts as -1 and is not greater than
           0x00. */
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

static Quad lane_psubuh(Quad s, Quad t)
{
    Quad r = s;
    for (u32 i = 0; i < 8u; ++i) {
        u32 x = lane(s, 16, i), y = lane(t, 16, i);
        s32 sx = signed_lane(x, 16), sy = signed_lane(y, 16);
        (void)sx;
        (void)sy;
        /* The test keeps the unsigned difference from wrapping: 3 - 5 yields 0, not 0xfffe. */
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

static Quad lane_psllh(Quad t, u32 n)
{
    Quad r = t;
    for (u32 i = 0; i < 8u; ++i) {
        u32 x = lane(t, 16, i);
        s32 sx = signed_lane(x, 16);
        (void)sx;
        /* Bits shifted out of the halfword are dropped by the mask in set_lane: 0xf001 shifted by
           4 stores 0x0010. */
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
    __asm__ volatile("lq $8, 0(%0)\n\tlq $9, 16(%0)\n\tlq $10, 32(%0)\n\tlq $11, 48(%0)\n\tpmthi $8\n\tpmtlo $9\n\tpsubuh $10, $10, $11\n\tpceqb $11, $8, $11\n\tpceqb $10, $10, $10\n\tpmaxw $11, $10, $10\n\tpcgtb $10, $10, $11\n\tpadduh $10, $10, $10\n\tpxor $10, $10, $8\n\tpsllh $11, $9, 4\n\tpnor $10, $9, $8\n\tsq $8, 0(%0)\n\tsq $9, 16(%0)\n\tsq $10, 32(%0)\n\tsq $11, 48(%0)"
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
    q[2] = lane_psubuh(q[2], q[3]);
    q[3] = lane_pceqb(q[0], q[3]);
    /* A register compared with itself gives all ones. The maximum of that with itself is the same,
       the following greater-than test gives all zeros, and doubling them changes nothing, so the
       XOR leaves a copy of q[0]. */
    q[2] = lane_pceqb(q[2], q[2]);
    q[3] = lane_pmaxw(q[2], q[2]);
    q[2] = lane_pcgtb(q[2], q[3]);
    q[2] = lane_padduh(q[2], q[2]);
    q[2] = lane_pxor(q[2], q[0]);
    q[3] = lane_psllh(q[1], 4);
    /* Replaces that copy, so the stored outcome is simple: q[0] and q[1] are unchanged, q[2] is
       the NOR of both, and q[3] is q[1] with every halfword shifted left by 4. */
    q[2] = lane_pnor(q[1], q[0]);
    __builtin_memcpy(gm, q, sizeof q);
#endif
}

/* Slots 0 to 3 load into $8 to $11; slots 4 to 7 load into HI, LO, HI1 and LO1. The muldiv mixes
   write all eight back in the same layout. */
static u64 gmd[8] __attribute__((aligned(16)));

#ifndef __mips__
static u64 sx32(u64 x)
{
    return (u64)(s64)(s32)(u32)x;
}

/* Models multiply and multiply-add. pipe picks the HI/LO pair at m[0] or m[2], and acc adds the
   pair's previous 64-bit value. Destination 4 is a spare slot standing in for $0, whose writes are
   discarded. s and t are copies, so d may name a source register. */
static void muldiv_product(u64* v, u64* m, u32 d, u64 s, u64 t, u32 sign, u32 pipe, u32 acc)
{
    u64* hi = m + 2u * pipe;
    u64* lo = hi + 1;
    /* The signed and unsigned forms differ in the upper half: 0xffffffff times 2 leaves HI at -1
       when signed and at 1 when unsigned, with the same LO. */
    u64 p = sign ? (u64)((s64)(s32)(u32)s * (s64)(s32)(u32)t) : (u64)(u32)s * (u32)t;
    if (acc)
        p += (u64)(u32)*hi << 32 | (u32)*lo;
    *lo = sx32(p);
    *hi = sx32(p >> 32);
    v[d] = *lo;
}

static void muldiv_quotient(u64* m, u64 s, u64 t, u32 sign, u32 pipe)
{
    u64* hi = m + 2u * pipe;
    u64* lo = hi + 1;
    s32 n = (s32)(u32)s, d = (s32)(u32)t;
    /* Division by zero must be caught before the C operators, where it is undefined. LO becomes
       all ones, or 1 for a negative signed dividend, and HI receives the dividend. */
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
    /* Runs before the fixed stores, so the effect of k is lost when k & 7 is 1, 2 or 4. */
    gmd[k & 7u] ^= k;
    /* The fixed operands steer the sequence to edge cases: the most negative 32-bit value in $10,
       1 in $9 and a zero HI. */
    gmd[2] = 0xffffffff80000000ull;
    gmd[4] = 0ull;
    gmd[1] = 1ull;
#ifdef __mips__
    __asm__ volatile("ld $8, 0(%0)\n\tld $9, 8(%0)\n\tld $10, 16(%0)\n\tld $11, 24(%0)\n\tld $12, 32(%0)\n\tmthi $12\n\tld $12, 40(%0)\n\tmtlo $12\n\tld $12, 48(%0)\n\tmthi1 $12\n\tld $12, 56(%0)\n\tmtlo1 $12\n\tmultu $0, $8, $0\n\tdivu $0, $10, $9\n\tmadd1 $8, $10, $11\n\tmaddu1 $11, $8, $10\n\tdivu $0, $9, $8\n\tmultu1 $0, $9, $8\n\tdiv $0, $9, $11\n\tdivu $0, $9, $9\n\tmflo1 $10\n\tmultu $10, $8, $0\n\tdivu1 $0, $8, $9\n\tmaddu1 $11, $11, $11\n\tdiv1 $0, $10, $11\n\tdivu1 $0, $9, $9\n\tmadd $8, $11, $8\n\tmult1 $0, $11, $9\n\tsd $8, 0(%0)\n\tsd $9, 8(%0)\n\tsd $10, 16(%0)\n\tsd $11, 24(%0)\n\tmfhi $12\n\tsd $12, 32(%0)\n\tmflo $12\n\tsd $12, 40(%0)\n\tmfhi1 $12\n\tsd $12, 48(%0)\n\tmflo1 $12\n\tsd $12, 56(%0)"
                     :
                     : "r"(gmd)
                     : "$8", "$9", "$10", "$11", "$12", "hi", "lo", "memory");
#else
    /* v needs its fifth element as the sink for results sent to $0. m holds HI, LO, HI1 and LO1 in
       that order, matching the last four slots of gmd. */
    u64 v[5], m[4];
    __builtin_memcpy(v, gmd, 4 * sizeof v[0]);
    __builtin_memcpy(m, gmd + 4, sizeof m);
    muldiv_product(v, m, 4, v[0], 0, 0, 0, 0);
    muldiv_quotient(m, v[2], v[1], 0, 0);
    muldiv_product(v, m, 0, v[2], v[3], 1, 1, 1);
    muldiv_product(v, m, 3, v[0], v[2], 0, 1, 1);
    muldiv_quotient(m, v[1], v[0], 0, 0);
    muldiv_product(v, m, 4, v[1], v[0], 0, 1, 0);
    muldiv_quotient(m, v[1], v[3], 1, 0);
    muldiv_quotient(m, v[1], v[1], 0, 0);
    /* Reads LO1, which still holds the low word of the last pipe 1 multiplication; the pipe 0
       divisions in between do not disturb it. */
    v[2] = m[3];
    /* Multiplying by zero clears v[2] and the HI/LO pair, so the value just fetched from LO1 is
       overwritten. */
    muldiv_product(v, m, 2, v[0], 0, 0, 0, 0);
    muldiv_quotient(m, v[0], v[1], 0, 1);
    muldiv_product(v, m, 3, v[3], v[3], 0, 1, 1);
    muldiv_quotient(m, v[2], v[3], 1, 1);
    muldiv_quotient(m, v[1], v[1], 0, 1);
    muldiv_product(v, m, 0, v[3], v[0], 1, 0, 1);
    muldiv_product(v, m, 4, v[3], v[1], 1, 1, 0);
    __builtin_memcpy(gmd, v, 4 * sizeof v[0]);
    __builtin_memcpy(gmd + 4, m, sizeof m);
#endif
}

NOINLINE void muldiv_mix1(u32 k)
{
    gmd[k & 7u] ^= k;
#ifdef __mips__
    __asm__ volatile("ld $8, 0(%0)\n\tld $9, 8(%0)\n\tld $10, 16(%0)\n\tld $11, 24(%0)\n\tld $12, 32(%0)\n\tmthi $12\n\tld $12, 40(%0)\n\tmtlo $12\n\tld $12, 48(%0)\n\tmthi1 $12\n\tld $12, 56(%0)\n\tmtlo1 $12\n\tmadd1 $11, $8, $11\n\tdivu $0, $11, $9\n\tmthi1 $9\n\tdivu $0, $9, $10\n\tmaddu1 $11, $8, $10\n\tmtlo $9\n\tmult1 $0, $9, $10\n\tmthi1 $0\n\tdiv1 $0, $0, $11\n\tmult $9, $11, $0\n\tmfhi $11\n\tmult $10, $9, $10\n\tsd $8, 0(%0)\n\tsd $9, 8(%0)\n\tsd $10, 16(%0)\n\tsd $11, 24(%0)\n\tmfhi $12\n\tsd $12, 32(%0)\n\tmflo $12\n\tsd $12, 40(%0)\n\tmfhi1 $12\n\tsd $12, 48(%0)\n\tmflo1 $12\n\tsd $12, 56(%0)"
                     :
                     : "r"(gmd)
                     : "$8", "$9", "$10", "$11", "$12", "hi", "lo", "memory");
#else
    u64 v[5], m[4];
    __builtin_memcpy(v, gmd, 4 * sizeof v[0]);
    __builtin_memcpy(m, gmd + 4, sizeof m);
    muldiv_product(v, m, 3, v[0], v[3], 1, 1, 1);
    muldiv_quotient(m, v[3], v[1], 0, 0);
    /* Direct writes to m stand for the move-to instructions: index 2 is HI1 here, and index 1 is
       LO further down. Each must stay in its place between the divisions and products that use the
       same pair. */
    m[2] = v[1];
    muldiv_quotient(m, v[1], v[2], 0, 0);
    muldiv_product(v, m, 3, v[0], v[2], 0, 1, 1);
    m[1] = v[1];
    muldiv_product(v, m, 4, v[1], v[2], 1, 1, 0);
    m[2] = 0;
    /* The dividend is zero, so HI1 ends as 0, and LO1 is 0 as well unless v[3] is zero, in which
       case it is all ones. */
    muldiv_quotient(m, 0, v[3], 1, 1);
    /* The zero factor clears v[1], HI and LO. The next two steps then take HI into v[3] and
       multiply by v[1], so v[3] and v[2] finish as zero too. */
    muldiv_product(v, m, 1, v[3], 0, 1, 0, 0);
    v[3] = m[0];
    muldiv_product(v, m, 2, v[1], v[2], 1, 0, 0);
    __builtin_memcpy(gmd, v, 4 * sizeof v[0]);
    __builtin_memcpy(gmd + 4, m, sizeof m);
#endif
}

NOINLINE void muldiv_mix2(u32 k)
{
    gmd[k & 7u] ^= k;
    gmd[0] = 0x7fffffffull;
    gmd[4] = 0x80000000ull;
    /* The later store to slot 0 wins, so $8 enters as -1. Together with the most negative value in
       $9, this sets up the product that has no 32-bit signed representation. */
    gmd[0] = 0xffffffffffffffffull;
    gmd[1] = 0xffffffff80000000ull;
#ifdef __mips__
    __asm__ volatile("ld $8, 0(%0)\n\tld $9, 8(%0)\n\tld $10, 16(%0)\n\tld $11, 24(%0)\n\tld $12, 32(%0)\n\tmthi $12\n\tld $12, 40(%0)\n\tmtlo $12\n\tld $12, 48(%0)\n\tmthi1 $12\n\tld $12, 56(%0)\n\tmtlo1 $12\n\tdiv1 $0, $0, $8\n\tdivu1 $0, $9, $9\n\tmult $8, $8, $9\n\tdivu $0, $10, $10\n\tdiv $0, $11, $9\n\tdiv1 $0, $10, $9\n\tmfhi1 $8\n\tmaddu $11, $10, $8\n\tmflo $9\n\tdivu $0, $11, $8\n\tmfhi $11\n\tdiv1 $0, $11, $10\n\tmthi $11\n\tsd $8, 0(%0)\n\tsd $9, 8(%0)\n\tsd $10, 16(%0)\n\tsd $11, 24(%0)\n\tmfhi $12\n\tsd $12, 32(%0)\n\tmflo $12\n\tsd $12, 40(%0)\n\tmfhi1 $12\n\tsd $12, 48(%0)\n\tmflo1 $12\n\tsd $12, 56(%0)"
                     :
                     : "r"(gmd)
                     : "$8", "$9", "$10", "$11", "$12", "hi", "lo", "memory");
#else
    u64 v[5], m[4];
    __builtin_memcpy(v, gmd, 4 * sizeof v[0]);
    __builtin_memcpy(m, gmd + 4, sizeof m);
    muldiv_quotient(m, 0, v[0], 1, 1);
    muldiv_quotient(m, v[1], v[1], 0, 1);
    /* -1 times -2^31 is +2^31, so LO and v[0] become 0xffffffff80000000 by sign extension of the
       low word, while HI is 0. */
    muldiv_product(v, m, 0, v[0], v[1], 1, 0, 0);
    muldiv_quotient(m, v[2], v[2], 0, 0);
    muldiv_quotient(m, v[3], v[1], 1, 0);
    muldiv_quotient(m, v[2], v[1], 1, 1);
    v[0] = m[2];
    /* Accumulates onto the quotient and remainder left in HI and LO by the earlier division of
       v[3] by v[1], so those two steps cannot be separated by another pipe 0 operation. */
    muldiv_product(v, m, 3, v[2], v[0], 0, 0, 1);
    v[1] = m[1];
    muldiv_quotient(m, v[3], v[0], 0, 0);
    v[3] = m[0];
    muldiv_quotient(m, v[3], v[2], 1, 1);
    m[0] = v[3];
    __builtin_memcpy(gmd, v, 4 * sizeof v[0]);
    __builtin_memcpy(gmd + 4, m, sizeof m);
#endif
}

NOINLINE u32 f0(u32 a, u32 b)
{
    u32 x0 = a ^ 4u, x1 = b + 0x537au, x2 = a * 3u, x3 = 0x50d8100fu;
    u64 w = ((u64)a << 32) | b;
    x2 = 0xffffffffu;
    /* The halves of w are a and b, and a cancels against x0, so the result depends only on b.
       f0(a, 0) is 0xaf27bc8e for every a. */
    return x0 ^ x1 ^ x2 ^ x3 ^ (u32)w ^ (u32)(w >> 32);
}

NOINLINE u32 f1(u32 a, u32 b)
{
    u32 x0 = a ^ 0xffffffffu, x1 = b + 0xffffffffu, x2 = a * 3u, x3 = 0xf8ad92e2u;
    u64 w = ((u64)a << 32) | b;
    /* The cast keeps the low byte of a * 3; the constant's top bit does not reach the tag. */
    gp[(0u) & 3u].tag = (u8)((0x80000000u | x2));
    return x0 ^ x1 ^ x2 ^ x3 ^ (u32)w ^ (u32)(w >> 32);
}

typedef u32 (*Fn)(u32, u32);
static Fn const table[4] = {f0, f1, f0, f1};

NOINLINE u32 f2(u32 a, u32 b)
{
    u32 x0 = a ^ 0xcb6e01b2u, x1 = b + 0xe218a183u, x2 = a * 3u, x3 = 0xffffffffu;
    u64 w = ((u64)a << 32) | b;
    if ((u32)((s64)w >= (s64)(s32)((x1 - x0)))) {
        /* The divisor form (x & 0x7fff) | 1 is always between 1 and 0x7fff, which rules out both
           division by zero and the overflow of -2^31 / -1. The third variable argument is a u64,
           as vmix expects at that position. */
        x2 += vmix(4u, (u32)((u32)(gun.w[(x3) & 1u])), (u32)((u32)(s32)(((fbits((0xffffffffu >> ((x2) & 31u))) - gf[(0u) & 7u]) - (-fbits((u32)gs[(((u32)((s64)w >> 63) & (0x80000000u | 0xffffffffu))) & 15u]))) * 0.5f)), (u64)(0x1d07u), (u32)((u32)((s32)(x3) / (s32)(((x2) & 0x7fffu) | 1u))), 0u, 0u, 0u);
        gb[(((u32)((s32)x2 <= (s32)0x4e34a5b6u) >> (((u32)((s64)w < 0)) & 31u))) % 3u].v[((u32)(s32)((fbits(x1) > fbits((u32)gb[(x3) % 3u].h[(x0) % 3u]) ? fbits(((1u) << 31)) : (-fbits((u32)(s32)(signed char)(b)))) * 0.5f)) % 5u] = (u32)(dense(x3, (u32)(gp[(x0) & 3u].half)));
    } else {
        switch (((recurse((x1) & 15u, x2) % (((0x80000000u ^ x2)) | 1u))) & 7u) {
        case 0:
            g16[((u32)((s64)w < 0)) & 15u] = (u16)((u32)((s32)(a - b) <= x1));
            mmi_mix0(((a + 0xde48u) - (x3 >> ((0x6a626f6cu) & 31u))));
            break;
        case 1:
            gs[((a << ((x3) & 31u))) & 15u] = (s32)((u32)(s32)(signed char)(a));
            break;
        case 2:
            /* Comparing a u32 with an s32 converts the latter to unsigned, so 0 or 1 is tested
               against a huge number. The test fails and the store goes to gvol[0], after one
               volatile read. */
            gvol[((u32)((u32)(b > 0u) >= (s32)0xb2930686u)) & 3u] = gvol[((u32)(gp[(a) & 3u].half)) & 3u];
            break;
        default:
            x0 ^= 0x5a5au;
        }
    }
    return x0 ^ x1 ^ x2 ^ x3 ^ (u32)w ^ (u32)(w >> 32);
}

NOINLINE u32 f3(u32 a, u32 b)
{
    u32 x0 = a ^ 0x193d8b47u, x1 = b + 0xffffffffu, x2 = a * 3u, x3 = 0xffffffffu;
    u64 w = ((u64)a << 32) | b;
    x1 = b;
    /* The shift count is 63, so the masked value is either 0 or 0xffffff00. Both convert to float
       exactly and fit back into a u32. */
    w ^= wide_mix(w, (u32)from_u32(((u32)((s64)w >> (62u + ((3u) & 1u)))) & 0xffffff00u), (u64)((u32)gh[((u32)g32[((u32)((w >> 32) ^ (w % 0x7fffffffffffffffull))) & 15u]) & 7u]) << 8);
    x1 = (u32)(w / ((u64)(recurse(((u32)(s32)(short)(7u)) & 15u, (x0 & a))) | 1u));
    /* Every outer case falls through to the next, so the selector chooses where to enter a chain
       that always ends in default. Entering at 20 skips the assignment to x3 but still runs the
       two loops; a selector without a label runs only default. */
    switch ((((u32)(w * (u64)(x2)) & (b - a))) & 31u) {
    case 8:
        /* A break in here leaves only this inner switch; control then falls into outer case 12. */
        switch ((x1) % 10u) {
        case 0:
            /* Setting bit 31 makes the divisor negative and never zero. Where such a divisor could
               be -1, the dividend has its low bit set, so it cannot be -2^31 and the quotient
               cannot overflow. */
            x2 = ((u32)(s32)fedge_s[(0x80000000u) & 7u] - (u32)((s32)(((u32)((s32)0xffffffffu >= (s32)0xffffffffu)) | 1u) / (s32)(((u32)((s64)w < 0)) | 0x80000000u)));
            __attribute__((fallthrough));
        case 1:
            gf[(x1) & 7u] = -gf[((0xfcefe974u >> ((0xffffffffu) & 31u))) & 7u];
            break;
        case 2:
            until_zero(&x2, ((a * x2) - gvol[(b) & 3u]));
            break;
        case 3:
            gp[(((x3 ^ 7u) + (0x80000000u ^ x2))) & 3u].half = (u16)((u32)((s32)pick((0x1106ed35u), x0) >= (a & 0xe7ecf2a2u)));
            break;
        case 4:
            gh[(((u32)((s32)(3u) % (s32)(((0x80000000u) & 0x7fffu) | 1u)) << (((x1 % ((b) | 1u))) & 31u))) & 7u] = (short)(((u32)gb[(x1) % 3u].h[(x0) % 3u] ? (a >> ((b) & 31u)) : (u32)((u64)(x3) * (0x80000000u) + w)));
            break;
        case 5:
            /* The comparison adds 0 or 1, so this recursion goes 250 or 251 levels below the first
               frame. */
            x2 ^= deep(250u + (((u32)(gq[0] < gq[1])) & 255u), (u32)(w >> 10));
            __attribute__((fallthrough));
        case 6:
            x2 = f0(x0, 0xb84au);
            __attribute__((fallthrough));
        case 7:
            until_zero(&x1, (0x80000000u ? (b / ((x0) | 1u)) : (u32)(((s64)(s32)(1u) * (s32)(0xd7cfcfcu)) >> 49)));
            break;
        case 8:
            g64[(x0) & 7u] = (u64)(w ^ (u64)((u32)(s32)(((gf[(x0) & 7u] * 0.5f) * (fbits((u32)((s32)(x2) % (s32)(((0x966cf40bu) & 0x7fffu) | 1u))) + gf[((u32)((w * (w | 1u)) >> 21)) & 7u])) * 65536.0f)));
            break;
        default:
            x2 -= 0x1234u;
        }
        __attribute__((fallthrough));
    case 12:
        switch (((u32)(s32)(signed char)((x2 ^ 0x80000000u))) & 31u) {
        case 1:
            x0 = (u32)((s32)((((x0 & x3) ? (u32)(0xffffffffu >= x2) : (u32)(w / ((u64)(b) << 32 | 1u)))) | 1u) / (s32)(((u32)(s32)(fbits((0x80000000u - 0xffffffffu)) * 65536.0f)) | 0x80000000u));
            g32[((u32)((s64)w / (s64)((((a | x3)) & 0x7fffffffu) | 1u))) & 15u] = (u32)((u32)((s64)(s32)((u32)(s32)(from_int((s32)((0xa692d71au % ((x3) | 1u))) >> 29) * 1.0f + (-2.0f))) >> (31u + (((u32)((s64)w < 0)) & 1u))));
            __attribute__((fallthrough));
        case 2:
            /* Copies 15 bytes into gp[3]. The largest offset is 33, which ends exactly at the end
               of gbuf. */
            __builtin_memcpy(&gp[(0xd46bu) & 3u], gbuf + ((u32)(w >> 38)) % 34u, sizeof gp[0]);
            mmi_mix0((u32)from_u32(((u32)(w >> ((a) & 63u))) & 0xffffff00u));
            break;
        case 7:
            mmi_mix0(((u32)(load64(gbuf + (x0) % 41u) >> 15) ^ (a & 0x80000000u)));
            x1 = x1;
            __attribute__((fallthrough));
        case 8:
            mmi_mix0((u32)gs[(x2) & 15u]);
            gh[(((0x3079u & 0x80000000u) - x2)) & 7u] = (short)((u32)((u64)(s64)(s32)(0xffffffffu) >> 32));
            __attribute__((fallthrough));
        case 13:
            gvol[((u32)(qmix(gq[((u32)(s32)(fmix(0.25f, fbits((u32)gb[(0x80000000u) % 3u].v[(a) % 5u])) * 1.0f)) & 1u], w, (b ^ x2)) >> 124)) & 3u] = ((u32)(s32)(((1.5f <= gf[((u32)((s32)((0x80000000u) | 1u) % (s32)((x3) | 0x80000000u))) & 7u] ? gf[(8u) & 7u] : gf[(float_bits(1.5f)) & 7u]) * (fbits((u32)(gp[(x3) & 3u].half)) * 0.25f)) * 65536.0f) | (x2 - 0u));
            __sync_synchronize();
            x1 = f0((0xffffffffu << ((x0) & 31u)), 0x754fc294u);
            break;
        case 14:
            until_zero(&x3, x3);
            break;
        case 19:
            x3 += vmix(2u, (u32)((u32)(w >> 36)), (u32)(gvol[(x1) & 3u]), 0u, 0u, 0u, 0u, 0u);
            break;
        case 20:
            x2 = f0((u32)(x3 >= (s32)a), 0xffffffffu);
            break;
        case 22:
            /* w >> 56 is at most 255 and bit 1 is forced on, so the negated divisor lies between
               -255 and -2. That excludes zero and -1. */
            w += ((u64)(a) << 20) | ((u32)((s64)(w ^ (u64)(0xffffffffu)) / -(s64)((w >> 56) | 2u)));
            break;
        case 24:
            x1 = ((u32)(((u64)((x0 - 0xffffffffu)) * 0x100000001ull) >> ((0x80000000u) & 63u)) | (u32)gb[((x0 ? 0xffffffffu : x2)) % 3u].v[((0x80000000u & x1)) % 5u]);
            x3 = 3u;
            __attribute__((fallthrough));
        case 28:
            until_zero(&x0, (u32)(w >> 18));
            break;
        default:
            x1 += 0x3c3cu;
        }
        __attribute__((fallthrough));
    case 13:
        x3 = a;
        __attribute__((fallthrough));
    case 20:
        x1 = (u32)(w >> 47);
        __attribute__((fallthrough));
    case 25:
        for (u32 i2 = 0; i2 < 2u; ++i2) {
            /* Masking 4 with 0xffffff00 gives 0, whose float bits are also 0, so the product is
               zero and w keeps its value. */
            w += (u64)(s64)(s32)((u32)(g64[(((u32)((s32)((0x916cu) | 1u) / (s32)((x2) | 0x80000000u)) ^ 3u)) & 7u] >> 49)) * (s32)(float_bits(from_u32((4u) & 0xffffff00u)));
            x3 ^= deep(210u + ((0xffffffffu) & 255u), (u32)((s64)(w << 51) >> 26));
            x1 += i2;
        }
        __attribute__((fallthrough));
    case 29:
        /* The count has its low four bits clear, so vol_loop returns its second argument at once
           and the branch depends only on the bytes loaded from gbuf. */
        if (vol_loop(0x80000000u, (u32)(load64(gbuf + (x2) % 41u) >> 16))) {
            x0 = (u32)((u32)gh[((x2 ? (u32)gh[(a) & 7u] : 0x5b3bc58bu)) & 7u] > ((u32)(load64(gbuf + (0xffffffffu) % 41u) >> 25) | (0xeef25893u - 0xf35d6c0du)));
        } else {
            mmi_mix0((u32)((w >> 32) ^ (w % 0xffffffffull)));
            until_zero(&x3, x1);
        }
        for (u32 i2 = 0; i2 < 4u; ++i2) {
            w -= (u64)(s64)(s32)(((u32)((s32)(a) >> ((b) & 31u)) ^ (u32)((s32)x3 == (s32)x2)));
            until_zero(&x1, ((x2 + x2) & x1));
            /* x1 - x1 selects fedge_u[0], which is 0.0f, so the byte stored is 0; only its
               position varies. */
            gb[((u32)((s32)(((x3 & x2)) | 1u) % (s32)(((0xffffffffu >> ((x1) & 31u))) | 0x80000000u))) % 3u].b[((x1 * a)) % 3u] = (u8)((u32)fedge_u[((x1 - x1)) & 7u]);
            x1 += i2;
        }
        __attribute__((fallthrough));
    default:
        x1 += 0x3c3cu;
    }
    x0 = ((x3 ? (x0 ? 0xffffffffu : x2) : (u32)(x0 < (s32)x1)) ? ((u32)((s32)(7u) / (s32)(((a) & 0x7fffu) | 1u)) - (u32)(s32)(from_int((s32)((u32)(((u64)(x1) * 0x100000001ull) >> ((0x4de1344au) & 63u))) >> 16) * 0.75f + fbits((u32)((s64)w % -(s64)(((x1) & 0xffffu) | 2u))))) : x3);
    /* The index is the sign extension of x2 - 1, so it is 7 when bit 31 of that difference is set
       and 0 otherwise. The source index 8 & 7 is 0, so gf[0] is negated in place or its negative
       lands in gf[7]. */
    gf[((u32)((u64)(s64)(s32)((0xffffffffu + x2)) >> 32)) & 7u] = -gf[((0x80000000u ? 8u : 0xeff3ce79u)) & 7u];
    if (((u32)gb[(x3) % 3u].h[(a) % 3u] << ((gvol[(7u) & 3u]) & 31u))) {
        w *= (u64)((b % ((0xffffffffu) | 1u))) | 1u;
    } else {
        /* Copies by bytes because s starts at an odd offset in the packed element. The 12 bytes
           include Small's padding. */
        __builtin_memcpy(&godd[((u32)(w / ((u64)(0xb3748b9bu) | 1u))) & 1u].s, gbuf + (3u) % 37u, sizeof godd[0].s);
        switch ((x1) & 7u) {
        case 0:
            gf[(float_bits(from_s32((s32)(((0xdc856572u ^ 0x66aeu)) & 0xffffff80u)))) & 7u] = gf[((x0 ? 3u : 0x343dcacu)) & 7u];
            break;
        case 1:
            x2 = dense((u32)((u32)(w / 1ull) <= (s32)(u32)(0xffffffffu != (s32)0x74d3276fu)), (u32)(s32)(signed char)((u32)g8[((u32)(g64[((u32)((s32)((x2 ^ 0x99e3u)) >> ((((0x6e77f618u) % 2u)) & 31u))) & 7u] >> 1)) & 31u]));
            break;
        case 2:
            x0 += vmix(5u, (u32)((u32)((s64)w / (s64)(((a) & 0x7fffffffu) | 1u))), (u32)((u32)((w >> 32) ^ (w % 0xffffffffffffffffull))), (u64)((u32)(((u64)(a) * (u64)(x0)) >> 32)), (u32)((x2 ? x0 : x0)), (u32)((b << ((x1) & 31u))), 0u, 0u);
            break;
        default:
            x0 ^= 0x5a5au;
        }
    }
    return x0 ^ x1 ^ x2 ^ x3 ^ (u32)w ^ (u32)(w >> 32);
}

NOINLINE u32 f4(u32 a, u32 b)
{
    u32 x0 = a ^ 0xfe8ba27u, x1 = b + 0x80000000u, x2 = a * 3u, x3 = 0x7b432360u;
    u64 w = ((u64)a << 32) | b;
    /* The index works out to 0 for either shift count, and the value to 0x7d05, so gh[0] gets a
       constant. */
    gh[(((x3 + x3) << (((u32)(x0 != (s32)0x80000000u)) & 31u))) & 7u] = (short)((0xd33b7d04u - (0x80000000u - 1u)));
    gun.h[(((x2 >> ((a) & 31u)) << (((u32)((s32)(x2) / (s32)(((0xffffffffu) & 0x7fffu) | 1u))) & 31u))) & 3u] = (u16)((u32)gs[((u32)((s64)(w ^ (u64)(x3)) / -(s64)((w >> 20) | 2u))) & 15u]);
    /* The source can be any of the three elements, but & 1 limits the target to gb[0] or gb[1].
       The struct is copied in and out, so source and target may be the same. In the eight-argument
       vmix, positions 2 and 5 are the u64 ones. */
    gb[((u32)g8[((u32)((s32)(a) / (s32)((((5u + a)) & 0x7fffu) | 1u))) & 31u]) & 1u] = bigmix(gb[((u32)g32[(vmix(8u, (u32)((u32)((s32)(x2) >> ((x3) & 31u))), (u32)(x1), (u64)(x1), (u32)(x1), (u32)(a), (u64)((u32)(fedge_u[(a) & 7u] >= 0x1p31f)), (u32)(tail((b), x0)), (u32)((0x96b6u % ((0x2300306au) | 1u))))) & 15u]) % 3u], vmix(2u, (u32)((u32)((s32)(0x80000000u) >> ((x3) & 31u))), (u32)((u32)(w >> 45)), 0u, 0u, 0u, 0u, 0u));
    /* (b << 31) & 15 is 0, so recurse returns its second argument directly. The comparison is
       unsigned and leaves x2 as 0 or 1. */
    x2 = (u32)(recurse((((b) << 31)) & 15u, (0xffffffffu << ((a) & 31u))) <= (s32)load32(gbuf + ((u32)gc[((u32)(((s64)(s32)(x2) * (s32)((u32)(load64(gbuf + (x3) % 41u) >> 21))) >> 21)) & 15u]) % 45u));
    /* x1 - (x1 - a) is a in modular arithmetic, so a is what gets stored; the multiplication
       decides only the slot. */
    gvol[((u32)(((s64)(s32)((u32)(s32)(gf[((u32)(w >> ((x1) & 63u))) & 7u] * 0.5f)) * (s32)(b)) >> 48)) & 3u] = (x1 - (x1 - a));
    __sync_synchronize();
    return x0 ^ x1 ^ x2 ^ x3 ^ (u32)w ^ (u32)(w >> 32);
}

NOINLINE u32 f5(u32 a, u32 b)
{
    u32 x0 = a ^ 0x80000000u, x1 = b + 2u, x2 = a * 3u, x3 = 6u;
    u64 w = ((u64)a << 32) | b;
    /* 1 / 0x3645 is 0 and dense(2, x0) is x0 + 2, so the test holds only for x0 = 0xfffffffe. Then
       x3 goes from 6 to 13; otherwise it stays 6. */
    until_zero(&x3, (u32)((1u / ((0x3645u) | 1u)) == (s32)dense(2u, x0)));
    x1 = x1;
    /* The first argument is constant and x2 is the second. Besides its result, the call changes
       gh, gun, gb and gvol, which is how the rounds in random_main influence each other. */
    x0 = f4(0x8e61ff65u, x2);
    until_zero(&x2, 0x80000000u);
    /* A run of ones shifted left by at most 31 still has its top bit set, so the subtracted term
       is always 1 and the depth is (b + 1) & 7. */
    x2 ^= recurse2(((x1 - ((0xffffffffu) << ((b) & 31u) >> 31))) & 7u, 9u, w);
    return x0 ^ x1 ^ x2 ^ x3 ^ (u32)w ^ (u32)(w >> 32);
}

u32 random_main(void)
{
    /* One linear congruential stream feeds every seeding loop. Adding, removing or reordering a
       draw changes all later values and so the checksum. */
    u32 state = 0x32524c12u;
    for (u32 i = 0; i < 16u; ++i) {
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
        /* The value is computed in 32 bits and then widened, so the upper halves of g64 start as
           zero. */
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
        /* Multiplying by 2^32 + 1 repeats the 32-bit state in both halves. */
        gp[i].wide = (u64)state * 0x100000001ull;
    }
    for (u32 i = 0; i < 15u; ++i) {
        state = state * 1664525u + 1013904223u;
        gb[i / 5u].v[i % 5u] = state;
        /* Five draws share three slots in each element, so the fourth and fifth overwrite h[0] and
           h[1], or whichever slots i % 3 reaches again. */
        gb[i / 5u].h[i % 3u] = (u16)(state >> 8);
        gb[i / 5u].b[i % 3u] = (u8)(state >> 24);
    }
    for (u32 i = 0; i < 48u; ++i) {
        state = state * 1664525u + 1013904223u;
        gbuf[i] = (u8)(state >> 11);
        /* The shift binds tighter than the XOR. Each element takes 24 draws of 24 bits' advance,
           more than enough to fill 128 bits. */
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
    /* state no longer changes here, but sum is passed back in, so each round depends on the one
       before it. */
    for (u32 round = 0; round < 3u; ++round)
        sum = sum * 31u + f5(state + round, sum);
    lane_mix0();
    sum = sum * 31u + gm[0u];
    /* Combines the seed state with the running checksum, so the operands of the muldiv mixes
       depend on everything computed so far. */
    u64 md = (u64)state << 32 | sum;
    for (u32 i = 0; i < 8u; ++i) {
        md = md * 6364136223846793005ull + 1442695040888963407ull;
        gmd[i] = md ^ (md >> 29);
    }
    muldiv_mix0(sum);
    /* Samples the low word of one slot and the high word of another, both chosen by the old sum.
       This must happen before the next mix, which overwrites gmd. */
    sum = sum * 31u + (u32)gmd[sum & 7u] + (u32)(gmd[sum >> 3 & 7u] >> 32);
    muldiv_mix1(sum);
    sum = sum * 31u + (u32)gmd[sum & 7u] + (u32)(gmd[sum >> 3 & 7u] >> 32);
    muldiv_mix2(sum);
    sum = sum * 31u + (u32)gmd[sum & 7u] + (u32)(gmd[sum >> 3 & 7u] >> 32);
    /* Multiplying before each addition makes the fold sensitive to position, so two swapped
       elements generally give a different sum. The loops below continue the same chain, so their
       order matters as well. */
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
    /* Signed elements are sign-extended before the cast, so -1 adds 0xffffffff rather than 0xff. */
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
    for (u32 i = 0; i < 16u; ++i)
        sum = sum * 33u + gm[i];
    return sum;
}

int main(void)
{
    /* On a POSIX host the exit status keeps only the low eight bits, so a caller needing the full
       checksum should use random_main's return value. */
    return (int)random_main();
}
