/* Random program 11 for the recompiler's differential test (scripts/random_program.py --edge-kinds). */
#ifdef __mips__
#pragma GCC optimize("Os")
#endif
/* Fills static tables of many widths and layouts from a fixed-seed generator, runs f5 over them
   three times, then folds those results and the tables into one 32-bit checksum that main returns.
   The f functions work on two u32 arguments plus the shared tables, mixing them through small
   helpers for recursion, variadic calls, struct copies, float conversion and 128-bit arithmetic.
   One generator state runs through all the fills and one sum through all the folds, so reordering,
   adding or dropping a step changes the checksum. Table indexes are masked or reduced to the array
   length, and variable divisors are forced away from zero with an OR. */
typedef int s32;
typedef unsigned int u32;
typedef unsigned short u16;
typedef unsigned char u8;
typedef long long s64;
typedef unsigned long long u64;

/* Keeps the marked functions out of their callers' bodies, so their arguments and results pass
   through real calls. */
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
    /* Only the low four bits of v count, so there are at most four rounds: v = 0x1d gives n = 13,
       6, 3, 1. A v whose low nibble is zero leaves *x unchanged. */
    for (u32 n = v & 15u; n != 0; n >>= 1)
        *x = (*x << 1) ^ (*x >> 3) ^ n;
}

NOINLINE u32 recurse(u32 n, u32 v)
{
    /* Makes n + 1 nested calls, so callers mask n to 15 or less. The XOR with v >> 7 happens after
       the inner call returns, which means v has to survive that call. */
    if (n == 0)
        return v;
    return recurse(n - 1, v * 2654435761u + n) ^ (v >> 7);
}

static float gf[8];
/* Packing puts word at offset 1, half at 5 and wide at 7, for 15 bytes in all. Those members are
   therefore misaligned and must be reached through the struct, not through plain u32 or u64
   pointers. */
static struct __attribute__((packed)) Packed {
    u8 tag;
    u32 word;
    u16 half;
    u64 wide;
} gp[4];
/* The members take 20 + 6 + 3 = 29 bytes, and 4-byte alignment pads the struct to 32. */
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
    /* The union reads the float's bit pattern, so no numeric conversion or rounding takes place. */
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
    /* Fixing the exponent at that of 1.0 rules out zero, infinity and NaN, so the result can be
       used as a divisor. For example, 0x400000 gives 1.5; the top nine bits of x are dropped. */
    v.u = 0x3f800000u | (x & 0x7fffffu);
    return v.f;
}

/* GCC 12 cannot always allocate registers for an int-to-float conversion
   with this ABI, so the guest spells out MTC1 and CVT.S.W. */
#ifdef __mips__
static float from_int(s32 x)
{
    float f;
    /* mtc1 moves the raw integer bits into the float register, and cvt.s.w then converts them in
       place. Without the second step f would hold the integer's bits read as a float. */
    __asm__("mtc1 %1, %0\n\tcvt.s.w %0, %0" : "=f"(f) : "r"(x));
    return f;
}
#else
static float from_int(s32 x) { return (float)x; }
#endif

NOINLINE float fmix(float x, float y)
{
    /* The divisor is at least 1 because of the absolute value. With x = 1.5 and y = 1 the result
       is 1.5 - 2 / 2 = 0.5. */
    return x * y - (x + 0.5f) / (__builtin_fabsf(y) + 1.0f);
}

/* Works on a by-value copy, so the caller's struct changes only if the returned one is assigned
   back. With k = 8 it alters v[3], h[1] and b[2]. */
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
    /* n is the number of variadic values to read, and anything passed after them is ignored.
       Callers use this to pad with zeros: vmix(1u, x, 0u, ...) reads x alone and returns 1 ^ x. */
    __builtin_va_list ap;
    __builtin_va_start(ap, n);
    u32 s = n;
    for (u32 i = 0; i < n; ++i) {
        /* Indexes 2, 5, 8 and so on are fetched as u64, so callers must cast exactly those
           arguments to u64. A mismatched type is undefined behaviour and can shift the values read
           after it. */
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
    /* Stopping below 2 keeps n - 2 from wrapping. The two-way recursion grows quickly: n = 5
       already takes 15 calls. */
    if (n < 2)
        return t[v & 3u] + n;
    return recurse2(n - 1, t[1] + t[2], z * 3u + n) ^ recurse2(n - 2, t[3], z >> 1);
}

NOINLINE u32 pick(u32 k, u32 v)
{
    /* Selectors 1, 4, 5 and 6 have no case and return v unchanged. Adding 0xffffffff subtracts
       one, and adding 0x80000000 flips the top bit. */
    switch (k & 15u) {
    case 0:
        return ~v;
    case 2:
        return (v << 1) | 2;
    case 3:
        return v + 0x70c6a5b8u;
    case 7:
        return ~v;
    case 8:
        return v + 0xffffffffu;
    case 9:
        return (v << 30) | 9;
    case 10:
        return v + 0xffffffffu;
    case 11:
        return v + 0x80000000u;
    case 12:
        return v ^ (v >> 22);
    case 13:
        return ~v;
    case 14:
        return v + 4u;
    case 15:
        return v + 0x7108u;
    }
    return v;
}

/* Narrow arguments arrive extended by their types. */
NOINLINE s32 narrow(signed char c, short h, u8 b, u16 u)
{
    /* The result stays between -34427 and 98683, so the signed arithmetic cannot overflow. For
       example, c = -1 and u = 0x8000 with the rest zero give -3 + 1 = -2. */
    return c * 3 + h - (s32)b * 5 + (s32)(u ^ 0x8001u);
}

NOINLINE u64 wide_mix(u64 x, u32 k, u64 y)
{
    /* The mask keeps the shift below 64. Casting k through s32 sign-extends it, so k = 0xffffffff
       contributes 0xffffffffffffff80. */
    return (x >> (k & 63u)) ^ (y * 0x9e3779b97f4a7c15ull) ^ ((u64)(s64)(s32)k << 7);
}

/* Calls in the tail position, left as jumps. */
NOINLINE u32 tail(u32 a, u32 b)
{
    /* Odd a goes to pick with the arguments swapped. Otherwise a set bit 1 selects recurse with
       depth 2 or 6, and what remains keeps the low half of wide_mix. */
    if (a & 1u)
        return pick(b, a);
    if (a & 2u)
        return recurse(a & 7u, b);
    return (u32)wide_mix(a, b, b);
}

typedef unsigned __int128 u128;
static u128 gq[2];
/* Volatile, so each read and write written in the code is carried out, in order. */
static volatile u32 gvol[4];
/* Offsets into this buffer are taken modulo 45, 41 or 37 for accesses of 4, 8 or 12 bytes. The
   last starts are then 44, 40 and 36, which all end at byte 48; a change of size needs new moduli. */
static u8 gbuf[48];
/* All members share the same eight bytes, so a write through h changes later reads of d, and which
   bits of d change depends on byte order. */
static union {
    u8 b[8];
    u16 h[4];
    u32 w[2];
    u64 d;
} gun;
/* Padding after h and after c brings this to 12 bytes with w at offset 4. */
struct Small {
    u16 h;
    u32 w;
    u8 c;
};
/* Packing Odd does not repack the nested Small, which keeps its 12-byte layout but starts at
   offset 1. That leaves s.w at offset 5, and the whole struct is 16 bytes. */
static struct __attribute__((packed)) Odd {
    u8 lead;
    struct Small s;
    u8 tail[3];
} godd[2];
/* Values at the edges of float-to-u32 conversion: 2^31, the largest floats below 2^31 and 2^32,
   and 2^24 with its next neighbour 16777218. Each one truncates to a value that fits in u32. */
static float fedge_u[8] = {0.0f, 0x1.8p-1f, 0x1p31f, 0x1.fffffep31f, 0x1.fffffep30f, 0x1.65a0bcp31f, 0x1p24f, 0x1.000002p24f};
/* Each entry truncates to a value within s32, from -2^31 up to 2147483520, the largest float below
   2^31. The literal 0x1.000001p23f lies halfway between two floats. */
static float fedge_s[8] = {(-0x1p31f), 0x1.fffffep30f, (-0x1.8p-1f), (-0x1.8p0f), (-0.0f), 0x1.000001p23f, (-0x1.fffffep22f), (-0x1.fffffep30f)};

NOINLINE static float from_u32(u32 x)
{
    /* Callers clear the low eight bits of x, which leaves at most 24 significant bits and makes
       the conversion exact. Unmasked, 0xffffffff would round up to 2^32 and could not be cast back
       to u32. */
    return (float)x;
}

NOINLINE static float from_s32(s32 x)
{
    return (float)x;
}

static u32 load32(const u8* p)
{
    u32 v;
    /* Copying bytes permits any alignment and avoids aliasing rules; the value follows the
       machine's byte order. */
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
    /* Splits the low halves into 32-bit digits and adds four partial products. The body must not
       multiply two u128 values, since the compiler could turn that into a call to this same
       function. */
    u64 al = (u64)a, bl = (u64)b;
    u64 a0 = (u32)al, a1 = al >> 32, b0 = (u32)bl, b1 = bl >> 32;
    u64 p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    /* Sums three values below 2^32, so it cannot overflow, and its upper bits carry into hi. For
       (2^32 + 1) squared, mid is 2 and hi is 1, giving 2^64 + 2^33 + 1. */
    u64 mid = (p00 >> 32) + (u32)p01 + (u32)p10;
    /* The high halves only affect the upper 64 bits, so wrapping products are enough, and high
       times high falls outside the result. */
    u64 hi = p11 + (p01 >> 32) + (p10 >> 32) + (mid >> 32) + al * (u64)(b >> 64) + (u64)(a >> 64) * bl;
    return (u128)hi << 64 | (mid << 32 | (u32)p00);
}
#endif

NOINLINE u128 qmix(u128 q, u64 w, u32 k)
{
    /* Everything wraps modulo 2^128. With q = 0, w = 1 and k = 0 the result is 0x100000001. */
    return (q ^ ((u128)w << 32)) + (q >> 64) + (u128)(k | 1u) - ((u128)k << 96);
}

NOINLINE u32 dense(u32 k, u32 v)
{
    /* The remainder is 0 to 10 and each value has its own case. For example, k = 13 selects case
       2, where v = 0 gives 0xfffffffd. */
    switch (k % 11u) {
    case 0:
        return v ^ (v >> 1);
    case 1:
        return v ^ (v >> 5);
    case 2:
        return ~v - 2;
    case 3:
        return (v << 15) | 3;
    case 4:
        return v ^ (v >> 16);
    case 5:
        return v + 0xffffffffu;
    case 6:
        return v + 0x69534048u;
    case 7:
        return v + 0x80000000u;
    case 8:
        return v + 0x5b83u;
    case 9:
        return v * 7u;
    case 10:
        return (v << 1) | 10;
    }
    return v;
}

/* Keeps a frame of its own on every level. */
NOINLINE u32 deep(u32 n, u32 v)
{
    /* The array is read again after the inner call, so it must outlive it. The largest depth
       callers pass is 375 + 255 = 630, which means 631 nested calls that the stack has to hold. */
    u32 t[6];
    for (u32 i = 0; i < 6u; ++i)
        t[i] = v + i * n;
    /* At n = 0 all six entries equal v, so the recursion ends by returning v itself. */
    if (n == 0)
        return t[v % 6u];
    return deep(n - 1, t[(v >> 3) % 6u] ^ (v * 33u)) + t[n % 6u];
}

NOINLINE u32 vol_loop(u32 n, u32 v)
{
    /* Volatile locals force a real load and store at each step, so the loop cannot be folded away.
       It runs at most 15 rounds; n = 2 and v = 1 give 3, then 10. */
    volatile u32 acc = v;
    volatile u32 i = 0;
    while (i < (n & 15u)) {
        acc = acc * 3u + i;
        i = i + 1u;
    }
    return acc;
}

/* Like the other f functions, keeps its working state in x0 to x3 and in w, which starts with a in
   the high half and b in the low half. Results leave both through the tables and through the final
   XOR. */
NOINLINE u32 f0(u32 a, u32 b)
{
    u32 x0 = a ^ 0x427u, x1 = b + 0x6a9e1f0du, x2 = a * 3u, x3 = 0x2c4de33eu;
    u64 w = ((u64)a << 32) | b;
    for (u32 i1 = 0; i1 < 6u; ++i1) {
        /* The shift count comes from -2^31 cast back to u32 and masked to zero, so x3 ends as
           either 0x80000000 or b, plus 0x2b6. The divisions rely on gf holding no zeros. */
        x3 = (((u32)(((fbits((b * 7u)) + fbits((u32)g32[(((x1 % ((0xffffffffu) | 1u)) + (u32)(((0.5f / gf[((0xffffffffu ? x2 : x3)) & 7u]) / gf[((a + x0)) & 7u]) != ((fbits(x3) / gf[((0xffffffffu - x2)) & 7u]) * (fbits(recurse((0x80000000u) & 15u, x2)) - gf[((u32)(w % (((u64)(0x80000000u) << 1) | 3u))) & 7u]))))) & 15u])) * 1.5f) > ((gf[((u32)(g64[((u32)(fedge_u[((b & 0xe3939895u)) & 7u] == 0x1p31f)) & 7u] >> 46)) & 7u] < (-2.0f) ? 1.125f : 0.75f) + (fbits((u32)((s32)(x1) >> ((0x946c61bcu) & 31u))) + fbits(recurse((x2) & 15u, x1))))) ? (u32)from_u32((0x80000000u) & 0xffffff00u) : b) + (0x2b6u << (((u32)(s32)from_s32((s32)((0x80000000u) & 0xffffff80u))) & 31u)));
        x1 += i1;
    }
    for (u32 i1 = 0; i1 < 2u; ++i1) {
        gp[(((a / ((0x80000000u) | 1u)) >> (((u32)((w * (w | 1u)) >> 31)) & 31u))) & 3u].tag = (u8)(x0);
        switch ((((u32)(s32)(signed char)(x2) % (((0xffffffffu + x2)) | 1u))) & 31u) {
        case 1:
            gb[(x0) % 3u].h[(0xffffffffu) % 3u] = (u16)((u32)((u32)(0xe487u <= (s32)0xffffffffu) != (u32)((s32)x3 < (s32)x0)));
            break;
        case 3:
            /* The divisor lies between 1 and 32767, which excludes both division by zero and the
               overflow of INT_MIN / -1. */
            until_zero(&x0, ((u32)((s32)(x3) / (s32)(((x2) & 0x7fffu) | 1u)) >> (((x2 ? a : x1)) & 31u)));
            break;
        case 14:
            x2 = (u32)(((a | 0x80000000u) * (u32)(x0 > (s32)x2)) < (u32)((s64)w < 0));
            break;
        case 15:
            w ^= wide_mix(w, (u32)(gp[((u32)g8[(x3) & 31u]) & 3u].half), (u64)((u32)((x1 - x2) >= 0xffffffffu)) << 5);
            break;
        case 16:
            /* This case also runs case 23, so x3 is stirred after the volatile store, the barrier
               and the change to w. */
            gvol[(a) & 3u] = ((u32)((s32)((x0) | 1u) / -3) ^ (0x80000000u - 0xffffffffu));
            __sync_synchronize();
            w ^= w >> 17;
            __attribute__((fallthrough));
        case 23:
            until_zero(&x3, x0);
            break;
        case 25:
            w += ((u64)((u32)(w >> 60)) << 6) | ((0xe94au + 0x80000000u));
            /* The negated float lies in (-2, -1] and truncates to -1, so the masked term is 255
               and the depth here is 630. Control then falls into default and adds 0x3c3c to x1. */
            x0 ^= deep(375u + (((u32)(s32)((-fbits((u32)((s32)(x1) % (s32)(((0x44d9e2a2u) & 0x7fffu) | 1u)))) * 1.0f)) & 255u), (u32)(((s64)(s32)((u32)(x3 > a)) * (s32)((u32)((w * (w | 1u)) >> 63))) >> 41));
            __attribute__((fallthrough));
        default:
            x1 += 0x3c3cu;
        }
        /* Replaces whatever the switch did to x0, so x0 has this value when the loop ends. */
        x0 = 0x945975b4u;
        x1 += i1;
    }
    /* Copies the 12 bytes of a Small, padding included, into a misaligned member; memcpy handles
       the alignment. */
    __builtin_memcpy(&godd[(pick(((0xd7bbefa7u & x1)), recurse((x1) & 15u, x0))) & 1u].s, gbuf + (a) % 37u, sizeof godd[0].s);
    switch (((u32)gb[((u32)gs[(3u) & 15u]) % 3u].h[((x3 ? 0x4f8574fdu : x3)) % 3u]) & 7u) {
    case 0:
        w -= (u64)(s64)(s32)(((1u) % 10u));
        w += ((u64)((u32)((u32)((s64)(w | 1u) / -2ll) != (u32)(s32)(fmix(gf[((a | 0x80000000u)) & 7u], gf[((x2 << ((x3) & 31u))) & 7u]) * 65536.0f))) << 2) | ((u32)(w * (u64)(x1)));
        break;
    case 1:
        for (u32 i2 = 0; i2 < 7u; ++i2) {
            x3 = a;
            x0 += i2;
        }
        break;
    case 2:
        switch ((x1) & 7u) {
        case 0:
            /* The shifted sign extension is 0 or -1, and 2.0 * 65536 is 0x20000, so x1 becomes
               either 0 or 0x20000. */
            x1 = ((u32)(__builtin_fabsf((-2.0f)) * 65536.0f) & (u32)((s32)((u32)((u64)(s64)(s32)(x0) >> 32)) % (s32)(((x2) & 0x7fffu) | 1u)));
            break;
        case 1:
            until_zero(&x0, ((x3 | x2) + a));
            gh[((u32)(load64(gbuf + ((u32)((s32)x1 < (s32)0x6ef14ea0u)) % 41u) >> 16)) & 7u] = (short)(float_bits(from_u32(((0xffffffffu - a)) & 0xffffff00u)));
            break;
        case 2:
            /* The divisor works out to -2 for any b, so the remainder is 0, 1 or -1. A remainder
               of -1 has a low nibble of 15 and gives four rounds. */
            until_zero(&x0, (u32)((s64)w % -(s64)((((b ? 2u : b)) & 0xffffu) | 2u)));
            break;
        case 3:
            w /= (u64)((u32)((s32)((0x80000000u) | 1u) / (s32)(((u32)(s32)((((-2.0f) * fbits((a << ((0x80000000u) & 31u)))) - (fbits(x3) / fbits((b ^ x0)))) * 0.5f)) | 0x80000000u))) | 1u;
            x2 = x3;
            break;
        case 4:
            x2 += vmix(4u, (u32)(gvol[(0x48f8u) & 3u]), (u32)((u32)((s32)(x3) >> ((a) & 31u))), (u64)(vmix(1u, (u32)(pick((5u), x3)), 0u, 0u, 0u, 0u, 0u, 0u)), (u32)(((0x7fbe2425u) / 3u)), 0u, 0u, 0u);
            break;
        case 5:
            /* Shifting left by 5 and right by 15 extracts bits 10 to 26, so x1 ends up below 2^17. */
            x1 = ((((a - x0) | (a - x1))) << 5 >> 15);
            x2 = vol_loop(b, ((u32)narrow((signed char)(a), (short)(b), (u8)((u32)(w % (((u64)(0x3152722bu) << 4) | 3u))), (u16)((u32)narrow((signed char)(0xffffffffu), (short)(x2), (u8)(b), (u16)(0x80000000u)))) << (((0x80000000u - x1)) & 31u)));
            break;
        default:
            x0 ^= 0x5a5au;
        }
        gp[((u32)((s32)(recurse((0xffffffffu) & 15u, x1)) >> (((x3 ? x3 : x0)) & 31u))) & 3u].word = (u32)(x2);
        break;
    case 3:
        x0 = x1;
        for (u32 i2 = 0; i2 < 7u; ++i2) {
            x2 = x3;
            x0 += i2;
        }
        break;
    default:
        x0 ^= 0x5a5au;
    }
    x3 = (load32(gbuf + (0xc67875f4u) % 45u) + pick(((u32)(w >> 37)), (u32)(x1 > 0x80000000u)));
    /* Multiplying by an odd number is reversible modulo 2^64, so no information in w is lost. */
    w *= (u64)((u32)((s32)((u32)((s32)((x1) | 1u) % 0x7fffffff)) >> (((x1 ? a : 0x1b095e11u)) & 31u))) | 1u;
    gh[((u32)gh[(((x3 / ((0x3930e536u) | 1u)) & (u32)((s32)(b) >> ((x0) & 31u)))) & 7u]) & 7u] = (short)(deep(253u + ((dense(x3, x2)) & 127u), (x2 << ((x1) & 31u))));
    return x0 ^ x1 ^ x2 ^ x3 ^ (u32)w ^ (u32)(w >> 32);
}

NOINLINE u32 f1(u32 a, u32 b)
{
    u32 x0 = a ^ 0x85edadc3u, x1 = b + 0x3031571fu, x2 = a * 3u, x3 = 2u;
    u64 w = ((u64)a << 32) | b;
    until_zero(&x3, (u32)g32[(x0) & 15u]);
    /* The volatile store is followed by a full barrier, so later memory accesses cannot be moved
       ahead of it. */
    gvol[((0x80000000u / ((recurse((0xbe9cfa73u) & 15u, 0x8b27u)) | 1u))) & 3u] = b;
    __sync_synchronize();
    return x0 ^ x1 ^ x2 ^ x3 ^ (u32)w ^ (u32)(w >> 32);
}

typedef u32 (*Fn)(u32, u32);
static Fn const table[4] = {f0, f1, f0, f1};

NOINLINE u32 f2(u32 a, u32 b)
{
    u32 x0 = a ^ 5u, x1 = b + 0x80000000u, x2 = a * 3u, x3 = 0xfc8u;
    u64 w = ((u64)a << 32) | b;
    /* Shifting by 57 and back by 28 in 128 bits is a net left shift of 29. The low four bits are
       therefore zero, and this reads g16[0]. */
    x3 = (u32)g16[((u32)(((u128)(a) << 57) >> 28)) & 15u];
    if (0xffffffffu) {
        for (u32 i2 = 0; i2 < 5u; ++i2) {
            until_zero(&x3, (u32)(w >> 61));
            x2 += i2;
        }
    } else {
        for (u32 i2 = 0; i2 < 7u; ++i2) {
            gun.d = w + ((u32)((u64)(s64)(s32)((a | 0x203fu)) >> 32));
            gq[(b) & 1u] += (u128)w << 35;
            x3 = f0((u32)(0xffffffffu < x0), (u32)(w << (31u + ((0x80000000u) & 3u)) >> 32));
            x3 += i2;
        }
    }
    /* The selector is a comparison, so it is 0 or 1: case 0 when a equals the low word of w << 26,
       case 1 otherwise. Both fall through into case 2, so their stores happen before x1 is
       recomputed. */
    switch (((u32)((s32)a != (s32)(u32)(w << ((0x9c10e5au) & 63u)))) % 16u) {
    case 0:
        store32(gbuf + ((((0xffffffffu) % 1u) - (u32)((s32)((0x1cd529du) | 1u) / -1))) % 45u, x1);
        __attribute__((fallthrough));
    case 1:
        /* The index works out to 0, because x1 / 10 has a clear top bit and is shifted by 31. The
           stored value is 0 or 0xffff, depending on the top bit of the remainder. */
        gun.h[((u32)((s32)(((x1) / 10u)) >> (((u32)((s32)((0xffffffffu) | 1u) % 3)) & 31u))) & 3u] = (u16)((u32)((u64)(s64)(s32)((b % ((x2) | 1u))) >> 32));
        __attribute__((fallthrough));
    case 2:
        /* Shifting right by 20 leaves -2048 to 2047, so the float conversion is exact and the
           product stays far inside the s32 range. */
        x1 = ((u32)(s32)(from_int((s32)((u32)((s64)w >> ((x1) & 63u))) >> 20) * -1.5f + gf[(0xffffffffu) & 7u]) - ((u32)(gun.d >> 55) % (((0xffffffffu | 0x80000000u)) | 1u)));
        break;
    case 3:
        x0 = (u32)(s32)(signed char)(a);
        break;
    case 4:
        x3 = ((u32)((s32)(0x3bfd8bd7u * 5u) >= (s32)(a / ((0x80000000u) | 1u))) + ((u32)((s64)w >= (s64)(s32)(b)) ^ x0));
        break;
    case 5:
        gf[((u32)g8[(((u32)((s32)((x0) | 1u) / (s32)((x3) | 0x80000000u)) >> ((0xa2f72becu) & 31u))) & 31u]) & 7u] = __builtin_fabsf(gf[((a | x3)) & 7u]);
        __attribute__((fallthrough));
    case 6:
        for (u32 i2 = 0; i2 < 2u; ++i2) {
            until_zero(&x0, ((u32)gc[((u32)gb[(recurse((a) & 15u, 0xd2e041b4u)) % 3u].v[((2u | 0x80000000u)) % 5u]) & 15u] | (u32)((s64)w >> 63)));
            gp[(((u32)(((u64)(0xae46u) * (u64)(x3)) >> 32) * (b ? x0 : x1))) & 3u].word = (u32)(((0xa1e17986u >> ((0xffffffffu) & 31u)) << (((b - 7u)) & 31u)));
            x1 += i2;
        }
        break;
    case 7:
        x1 = (u32)((u32)((s32)(((x0 * 0x87360bfbu)) | 1u) % -0x7fffffff) != (u32)(gun.w[(4u) & 1u]));
        break;
    case 8:
        x1 += vmix(1u, (u32)((u32)narrow((signed char)(0x7d81u), (short)(0x80000000u), (u8)((u32)g16[(a) & 15u]), (u16)(a))), 0u, 0u, 0u, 0u, 0u, 0u);
        break;
    case 9:
        for (u32 i2 = 0; i2 < 6u; ++i2) {
            x0 = ((u32)(gp[((u32)(w >> ((x1) & 63u))) & 3u].wide >> 57) / (((u32)gc[(0xffffffffu) & 15u]) | 1u));
            until_zero(&x1, 0x80000000u);
            x2 += i2;
        }
        break;
    case 10:
        if (((u32)((s32)(x0) >> ((0xffffffffu) & 31u)) + (u32)((s32)((x0) | 1u) / (s32)((x2) | 0x80000000u)))) {
            x2 = 0x80000000u;
            x3 = f1((a - b), (u32)(((u64)(x1) * (u64)(x2)) >> 32));
        } else {
            x3 = f1((0x6650u / ((a) | 1u)), (u32)(gp[(2u) & 3u].tag));
        }
        break;
    case 11:
        gp[((load32(gbuf + (0xffffffffu) % 45u) ^ (u32)(gp[(b) & 3u].wide >> 53))) & 3u].word = (u32)(0u);
        __attribute__((fallthrough));
    case 12:
        x3 = (u32)(0xb6d0u <= (s32)vmix(1u, (u32)(x0), 0u, 0u, 0u, 0u, 0u, 0u));
        break;
    case 13:
        until_zero(&x2, (u32)narrow((signed char)((u32)g32[((gvol[(0x150a7897u) & 3u] - b)) & 15u]), (short)((u32)gb[(a) % 3u].v[(0xffffffffu) % 5u]), (u8)(x1), (u16)((u32)(((u64)(b) * (u64)(a)) >> 32))));
        __attribute__((fallthrough));
    case 14:
        g16[((u32)((s32)0x80000000u <= (s32)(7u * b))) & 15u] = (u16)((0x1d9u * (a | x1)));
        break;
    case 15:
        until_zero(&x2, b);
        break;
    default:
        x2 -= 0x1234u;
    }
    return x0 ^ x1 ^ x2 ^ x3 ^ (u32)w ^ (u32)(w >> 32);
}

NOINLINE u32 f3(u32 a, u32 b)
{
    u32 x0 = a ^ 0x32c1af63u, x1 = b + 0x6cbfu, x2 = a * 3u, x3 = 0xffffffffu;
    u64 w = ((u64)a << 32) | b;
    x1 = ((recurse((x0) & 15u, 0x80000000u) ? (0xfcf71ebfu ? b : x0) : recurse((x3) & 15u, 0xffffffffu)) + ((u32)(w / 0xffffffffull) + (x2 ^ b)));
    /* ORing 1 into the dividend keeps it from being INT_MIN, and ORing in the top bit keeps the
       divisor nonzero. Together they rule out both invalid cases of signed division. */
    x2 = (u32)((s32)((0x80000000u) | 1u) / (s32)((recurse((recurse((a) & 15u, x2)) & 15u, (0x9992u - x0))) | 0x80000000u));
    for (u32 i1 = 0; i1 < 6u; ++i1) {
        gun.h[(a) & 3u] = (u16)(b);
        /* The comparison picks g8[0] or g8[1]. A nonzero remainder stores 0, and a zero one stores
           the low byte of a gvol entry. */
        g8[((u32)(fedge_u[((x1 & a)) & 7u] < 0x1p31f)) & 31u] = (u8)(((u32)((s64)w % -(s64)(((x1) & 0xffffu) | 2u)) ? ((0x89cdu) >> 31) : gvol[(a) & 3u]));
        x3 += i1;
    }
    gc[(((u32)(0xffffffffu > x0) & (u32)g8[(vol_loop((u32)(load64(gbuf + (x2) % 41u) >> 23), (u32)(w >> 32))) & 31u])) & 15u] = (signed char)((u32)(w >> 56));
    /* Spreads bit 38 of w, which is bit 6 of a, over the whole word: a = 0x40 gives 0xffffffff and
       a = 0 gives 0. */
    x3 = (u32)((s32)((u32)(w >> 7)) >> 31);
    return x0 ^ x1 ^ x2 ^ x3 ^ (u32)w ^ (u32)(w >> 32);
}

NOINLINE u32 f4(u32 a, u32 b)
{
    u32 x0 = a ^ 4u, x1 = b + 0u, x2 = a * 3u, x3 = 0xffffffffu;
    u64 w = ((u64)a << 32) | b;
    /* The sign of w selects offset 0 or 36, since 0xffffffff % 41 is 36. x0 receives the high half
       of a 32 by 32 bit product. */
    x0 = (u32)(((u64)((u32)(load64(gbuf + ((u32)((s64)w >> 63)) % 41u) >> 16)) * (u64)((u32)(s32)(short)((8u | x1)))) >> 32);
    until_zero(&x0, tail((0xc88fu), (x3 ^ b)));
    switch (((u32)(w >> 7)) & 7u) {
    case 0:
        /* 3 times a comparison result has no high word, so the divisor is -2. Signed division
           truncates toward zero. */
        w = (s64)w / -(s64)((((u32)(((u64)((4u + 0xffffffffu)) * (u64)((u32)(((0.5f / gf[((2u ^ x1)) & 7u]) / gf[((u32)(((s64)(s32)(x0) * (s32)(x1)) >> 14)) & 7u]) <= ((gf[(x0) & 7u] < (-2.0f) ? fbits((b * 0xffffffffu)) : gf[((u32)(gun.d >> 14)) & 7u]) / gf[((u32)(w >> 10)) & 7u])))) >> 32)) & 0xffu) | 2u);
        break;
    case 1:
        x2 = deep(197u + ((b) & 127u), (load32(gbuf + (9u) % 45u) ^ x0));
        break;
    case 2:
        x3 = (u32)(w >> 16);
        break;
    case 3:
        /* The outer switch has already fixed bits 7 to 9 of b at 3, so this selector lies between
           12 and 15 and reaches case 12 or default. */
        switch (((u32)(w >> 5)) & 31u) {
        case 1:
            x0 ^= deep(266u + (((u32)(w >> 46)) & 255u), (u32)gc[(0xffffffffu) & 15u]);
            __attribute__((fallthrough));
        case 2:
            until_zero(&x1, x1);
            __attribute__((fallthrough));
        case 8:
            x1 += vol_loop((u32)(w >> 30), pick(((a << ((0xce3fu) & 31u))), (x1 ? x3 : x2)));
            break;
        case 12:
            x1 = (u32)(w / ((u64)(a) << 32 | 1u));
            gvol[(0xffffffffu) & 3u] = (u32)(w >> 1);
            __sync_synchronize();
            break;
        case 16:
            g32[((b >> (((u32)((s32)(a) >> ((x3) & 31u))) & 31u))) & 15u] = (u32)(((u32)(((u128)(a) << 67) >> 28) | (b >> ((b) & 31u))));
            break;
        case 21:
            x3 = 0xffffffffu;
            break;
        case 25:
            gp[(recurse((x2) & 15u, x0)) & 3u] = gp[(vol_loop(0x6b71u, x1)) & 3u];
            until_zero(&x2, (u32)((s32)x0 != (s32)(u32)((s32)x3 < (s32)x0)));
            __attribute__((fallthrough));
        case 26:
            x0 = a;
            __attribute__((fallthrough));
        case 31:
            godd[(((u32)((s32)((0xffffffffu) | 1u) % (s32)((a) | 0x80000000u)) - (b | x1))) & 1u].s = godd[(recurse(((x2 >> ((a) & 31u))) & 15u, 0xef3du)) & 1u].s;
            break;
        default:
            x1 += 0x3c3cu;
        }
        break;
    case 4:
        for (u32 i2 = 0; i2 < 2u; ++i2) {
            g16[((u32)(gun.h[((u32)(w >> ((x3) & 63u))) & 3u])) & 15u] = (u16)((u32)(s32)(((gf[((x0 | b)) & 7u] - gf[((u32)(s32)(signed char)(x2)) & 7u]) + (-gf[((x0 | x3)) & 7u])) * 256.0f));
            x0 ^= deep(236u + (((x2 ? (0xde4ef3c0u ? x0 : x1) : (x1 ? 0xffffffffu : x2))) & 255u), x1);
            w += ((u64)((u32)(gq[0] < gq[1])) << 31) | ((u32)(a < x2));
            x2 += i2;
        }
        break;
    case 5:
        gb[((u32)(w / ((u64)((u32)gc[(7u) & 15u]) | 1u))) % 3u].v[(recurse((b) & 15u, x0)) % 5u] = (u32)(((u32)(((u64)(a) * (u64)(0xdc0eu)) >> 32) + 0x80000000u));
        gun.d = w + (((x3 - a) ? (x3 % ((0xffffffffu) | 1u)) : (x1 ? b : 0x80000000u)));
        break;
    default:
        x0 ^= 0x5a5au;
    }
    x3 = ((u32)(gp[((0xc6b2105bu + x1)) & 3u].wide >> 36) / ((x3) | 1u));
    /* 85 + 43 = 128, so the low 43 bits of gq[0] land directly above the high 85 bits of gq[1]
       without overlap. Both are read before the store, so either one may be the destination. */
    gq[(((u32)(((u64)(x3) * (u64)(x1)) >> 32) >> ((x1) & 31u))) & 1u] = (gq[0] << 85) | (gq[1] >> 43);
    return x0 ^ x1 ^ x2 ^ x3 ^ (u32)w ^ (u32)(w >> 32);
}

NOINLINE u32 f5(u32 a, u32 b)
{
    u32 x0 = a ^ 0xb7644d5du, x1 = b + 0x80000000u, x2 = a * 3u, x3 = 0xffffffffu;
    u64 w = ((u64)a << 32) | b;
    x2 = x1;
    /* Shifting the sign bit right by 3 gives 0xf0000000, so the test asks whether any of the top
       four bits of the vmix result is set. */
    if ((vmix(4u, (u32)(gvol[(b) & 3u]), (u32)(0xa652u), (u64)((u32)(((u64)(b) * (u64)(x3)) >> 32)), (u32)((u32)((s32)b != (s32)x1)), 0u, 0u, 0u) & (u32)((s32)(0x80000000u) >> ((3u) & 31u)))) {
        /* The third and sixth values are cast to u64 to match the positions where vmix reads 64
           bits. */
        x3 += vmix(8u, (u32)((u32)(w / ((u64)(x1) | 1u))), (u32)((u32)(w >> 54)), (u64)((x3 | x3)), (u32)((x2 / ((a) | 1u))), (u32)((a << ((x1) & 31u))), (u64)((u32)(s32)(short)(x0)), (u32)(float_bits(from_u32((x0) & 0xffffff00u))), (u32)((0x80000000u / ((x1) | 1u))));
    } else {
        gvol[(((u32)((s32)(x2) >> ((x2) & 31u)) ^ (0xc5fe27e7u ^ 0x479u))) & 3u] = ((u32)(s32)(short)(x2) << ((x2) & 31u));
        __sync_synchronize();
        x3 = 0x80000000u;
    }
    /* Each fedge_u entry truncates to an even number, so the result goes to gb[0]. The second
       argument is 57145 / -7 = -8163, which makes bigmix change v[3], h[1] and b[1]. */
    gb[((u32)fedge_u[((a * b)) & 7u]) & 1u] = bigmix(gb[((x2 ? a : x1)) % 3u], (u32)((s32)((0xdf39u) | 1u) / -7));
    return x0 ^ x1 ^ x2 ^ x3 ^ (u32)w ^ (u32)(w >> 32);
}

u32 random_main(void)
{
    u32 state = 0x397c0b93u;
    for (u32 i = 0; i < 16u; ++i) {
        /* Wraps modulo 2^32 from a constant seed, so each run produces the same tables. The low
           bits of such a generator repeat quickly, so the stored value mixes in higher ones with
           state >> 13. */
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
        /* fbits keeps each entry in [1, 2), which the divisions by gf in f0 and f4 depend on. */
        gf[i] = fbits(state);
    }
    for (u32 i = 0; i < 4u; ++i) {
        state = state * 1664525u + 1013904223u;
        gp[i].tag = (u8)state;
        gp[i].word = state ^ 0x9e3779b9u;
        gp[i].half = (u16)(state >> 16);
        /* The multiplier copies state into both halves: 0x12345678 becomes 0x1234567812345678. */
        gp[i].wide = (u64)state * 0x100000001ull;
    }
    for (u32 i = 0; i < 15u; ++i) {
        state = state * 1664525u + 1013904223u;
        gb[i / 5u].v[i % 5u] = state;
        /* Five passes per struct write three slots, so later values win: h[0] and h[1] keep the
           fourth and fifth, h[2] the third. The b array follows the same pattern. */
        gb[i / 5u].h[i % 3u] = (u16)(state >> 8);
        gb[i / 5u].b[i % 3u] = (u8)(state >> 24);
    }
    for (u32 i = 0; i < 48u; ++i) {
        state = state * 1664525u + 1013904223u;
        gbuf[i] = (u8)(state >> 11);
        /* The shift binds tighter than the XOR, so each element moves up 24 bits before state is
           mixed in. */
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
    u32 sum = 0;
    /* Each round's sum becomes the next call's b, starting from 0, so the calls depend on one
       another and on the tables they change. */
    for (u32 round = 0; round < 3u; ++round)
        sum = sum * 31u + f5(state + round, sum);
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
    /* Folds the bit pattern rather than the numeric value, so a difference in the last bit of a
       float still changes the sum. */
    for (u32 i = 0; i < 8u; ++i)
        sum = sum * 33u + float_bits(gf[i]);
    for (u32 i = 0; i < 4u; ++i)
        sum = sum * 33u + gp[i].tag + gp[i].word + gp[i].half + (u32)gp[i].wide + (u32)(gp[i].wide >> 32);
    for (u32 i = 0; i < 15u; ++i)
        sum = sum * 33u + gb[i / 5u].v[i % 5u] + gb[i / 5u].h[i % 3u] + gb[i / 5u].b[i % 3u];
    /* Samples three 32-bit windows, starting at bits 0, 40 and 96. */
    for (u32 i = 0; i < 2u; ++i)
        sum = sum * 33u + (u32)gq[i] + (u32)(gq[i] >> 40) + (u32)(gq[i] >> 96);
    for (u32 i = 0; i < 4u; ++i)
        sum = sum * 33u + gvol[i];
    for (u32 i = 0; i < 48u; ++i)
        sum = sum * 33u + gbuf[i];
    sum = sum * 33u + (u32)gun.d + (u32)(gun.d >> 32);
    /* Adds the members one by one, so the padding inside Small, which f0 can overwrite, does not
       reach the sum. */
    for (u32 i = 0; i < 2u; ++i)
        sum = sum * 33u + godd[i].lead + godd[i].s.h + godd[i].s.w + godd[i].s.c + godd[i].tail[i];
    return sum;
}

int main(void)
{
    /* On a POSIX host only the low eight bits of this value appear in the exit status. */
    return (int)random_main();
}
