/* Random program 9 for the recompiler's differential test (scripts/random_program.py --more-kinds). */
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
    /* The shifted n is also mixed into *x, so v = 8 and v = 15 give different results although
       both take four passes. */
    for (u32 n = v & 15u; n != 0; n >>= 1)
        *x = (*x << 1) ^ (*x >> 3) ^ n;
}

NOINLINE u32 recurse(u32 n, u32 v)
{
    if (n == 0)
        return v;
    /* Depth equals n, which the callers in this program keep at 15 or less by masking. */
    return recurse(n - 1, v * 2654435761u + n) ^ (v >> 7);
}

/* Every element keeps a magnitude in [1, 2): seeding uses fbits, and later writes only copy,
   negate, take the absolute value or store another fbits result. Divisions by an element rely on
   this, because nothing else guards them against zero. */
static float gf[8];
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

NOINLINE struct Big bigmix(struct Big b, u32 k)
{
    /* The three indexes come from k alone. k = 0 leaves v and h as they were and only increments
       b[0], a case that f1 reaches through f0. */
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
        /* The position decides the width read, so a caller that drops a u64 cast would shift every
           later argument. */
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
    /* Each level above 1 makes two calls, so the cost grows like the Fibonacci numbers: n = 7
       takes 41 calls in total. Callers mask n to three bits. */
    if (n < 2)
        return t[v & 3u] + n;
    return recurse2(n - 1, t[1] + t[2], z * 3u + n) ^ recurse2(n - 2, t[3], z >> 1);
}

NOINLINE u32 pick(u32 k, u32 v)
{
    /* Several arms reduce to simple forms: case 4 moves the lowest bit of v to the top, case 10
       subtracts 1 and case 11 negates. Selectors 1, 3, 6, 9 and 12 return v as it is. */
    switch (k & 15u) {
    case 0:
        return (v << 28) | 0;
    case 2:
        return (v << 4) | 2;
    case 4:
        return v * 0x80000000u;
    case 5:
        return v + 0x47fbu;
    case 7:
        return v + 0xd886c5d0u;
    case 8:
        return ~v;
    case 10:
        return v + 0xffffffffu;
    case 11:
        return v * 0xffffffffu;
    case 13:
        return ~v;
    case 14:
        return v + 0xbc6au;
    case 15:
        return (v << 1) | 15;
    }
    return v;
}

/* Narrow arguments arrive extended by their types. */
NOINLINE s32 narrow(signed char c, short h, u8 b, u16 u)
{
    /* All terms are promoted to int and the total cannot overflow. For c = -1, h = -2, b = 3 and u
       = 0 it is -3 - 2 - 15 + 32769 = 32749. */
    return c * 3 + h - (s32)b * 5 + (s32)(u ^ 0x8001u);
}

NOINLINE u64 wide_mix(u64 x, u32 k, u64 y)
{
    return (x >> (k & 63u)) ^ (y * 0x9e3779b97f4a7c15ull) ^ ((u64)(s64)(s32)k << 7);
}

/* Calls in the tail position, left as jumps. */
NOINLINE u32 tail(u32 a, u32 b)
{
    /* The arguments are swapped for pick: b becomes the selector and a the value. */
    if (a & 1u)
        return pick(b, a);
    if (a & 2u)
        return recurse(a & 7u, b);
    return (u32)wide_mix(a, b, b);
}

NOINLINE u32 f0(u32 a, u32 b)
{
    u32 x0 = a ^ 0xffffffffu, x1 = b + 0xb0b1u, x2 = a * 3u, x3 = 0xf2789067u;
    u64 w = ((u64)a << 32) | b;
    /* x3 is nonzero, so the product is nonzero exactly when a is at least 0xb59e60ce. */
    if ((x3 * (u32)(0xb59e60ceu <= a))) {
        /* On this path x0 is smaller than x3, so the inner quotient is 0, the remainder by 1 is 0,
           and the divisor settles at -2. The top bit of a is set, so w is negative and the result
           positive: w = -2 becomes 1. */
        w = (s64)w / -(s64)((((float_bits(fbits(0x80000000u)) % (((x0 / ((x3) | 1u))) | 1u))) & 0xffu) | 2u);
    } else {
        /* The constant index works out to 2, so gb[2] is the source and either gb[0] or gb[1] is
           replaced. */
        gb[(x0) & 1u] = bigmix(gb[((x3 | 0x6bfc9fa5u)) % 3u], (a & 0x262c2e0au));
    }
    return x0 ^ x1 ^ x2 ^ x3 ^ (u32)w ^ (u32)(w >> 32);
}

NOINLINE u32 f1(u32 a, u32 b)
{
    u32 x0 = a ^ 0xac93u, x1 = b + 0x83613de5u, x2 = a * 3u, x3 = 0x80000000u;
    u64 w = ((u64)a << 32) | b;
    /* With a = 0x80000000, f0 takes its bigmix path with k = 0 and writes gb[1]: a copy of gb[2]
       whose b[0] is one higher. Later reads of gb in this function see that change. */
    x1 = f0(x3, (u32)(((s64)(s32)(0x2dd8a7a1u) * (s32)(x0)) >> 12));
    gp[((u32)(w >> 32)) & 3u].half = (u16)(x2);
    /* The shifted a lies between -8 and 7, so the float may be negative and goes through s32
       before the multiply. For a = 0 it is 1.0, the selector is 0x1599 & 31 = 25, and the default
       arm runs. */
    switch (((0x1599u * (u32)(s32)(from_int((s32)(a) >> 28) * -1.5f + fbits((u32)(w >> 39))))) & 31u) {
    case 1:
        x0 = (((x2 / ((0x6a8610f0u) | 1u)) + recurse((0xc5a4u) & 15u, b)) ^ x3);
        break;
    case 2:
        x2 = float_bits(((3.0f + fbits((x2 ^ a))) - gf[((x3 ? x2 : x2)) & 7u]));
        /* The numerator inside the g32 index is always 1 and the divisor is negative, so the
           quotient is 0 or -1 and the element read is g32[0] or g32[15]. Arguments three and six
           carry the u64 casts that vmix expects. */
        x3 += vmix(8u, (u32)((0xfaf4u + 0x14fcu)), (u32)(((x2) << 31)), (u64)(vmix(1u, (u32)(0x42915666u), 0u, 0u, 0u, 0u, 0u, 0u)), (u32)((0x80000000u - x0)), (u32)(((x2) >> 31)), (u64)((u32)g32[((u32)((s32)(((u32)(((fbits((u32)(s32)(fbits((b & b)) * 65536.0f)) / gf[(x3) & 7u]) * (gf[((b >> ((0x92b9u) & 31u))) & 7u] * fbits(0x24feu))) < fmix(gf[(0xb558u) & 7u], fbits(x3)))) | 1u) / (s32)(((x2 + a)) | 0x80000000u))) & 15u]), (u32)(x0), (u32)(x0));
        break;
    case 4:
        /* The two shifts add up to 64, making a rotation left by 51 that loses no bits. */
        w = (w << 51) | (w >> 13);
        /* The odd dividend can never be the smallest s32, and the divisor always has its sign bit
           set, so neither overflow nor division by zero can occur. The second half is all ones if
           w is negative and 0 otherwise. */
        x3 = ((u32)((s32)(((x0 + b)) | 1u) % (s32)(((x1 * b)) | 0x80000000u)) | (u32)((s64)w >> ((0xffffffffu) & 63u)));
        break;
    case 9:
        x3 = x0;
        gf[(b) & 7u] = fbits(((u32)(w % (((u64)(0x2358u) << 7) | 3u)) * (u32)gb[(b) % 3u].h[(a) % 3u]));
        break;
    case 10:
        for (u32 i2 = 0; i2 < 3u; ++i2) {
            /* 1 / (b | 1) is 1 only for b of 0 or 1, so the target is gf[0] in that case and gf[1]
               otherwise. The source is gf[7], and repeated passes store the same value. */
            gf[(vmix(1u, (u32)((1u / ((b) | 1u))), 0u, 0u, 0u, 0u, 0u, 0u)) & 7u] = __builtin_fabsf(gf[((u32)(s32)(signed char)(0xe16d4de7u)) & 7u]);
            x3 += i2;
        }
        gh[(((0xb040b216u ? 0x80000000u : 0x80000000u) ^ x2)) & 7u] = (short)((u32)((u32)((s32)(0xf9f43df9u) % (s32)(((0xffffffffu) & 0x7fffu) | 1u)) >= (b << ((x1) & 31u))));
        break;
    case 12:
        gb[(((x2 + a) << (((0x80000000u | 0xda47u)) & 31u))) % 3u].v[((3u ? x3 : 0xffffffffu)) % 5u] = (u32)((u32)gh[(x3) & 7u]);
        break;
    case 21:
        x0 = (((x3 % ((7u) | 1u)) >> ((x0) & 31u)) / (((a + (u32)(w == ((u64)(x3) << 32 | (0xcc7358c0u))))) | 1u));
        /* f0 may rewrite part of gb before control falls into the next two arms, which use the new
           x2. */
        x2 = f0((0x1e9au + x1), 5u);
        __attribute__((fallthrough));
    case 22:
        w += ((u64)(x2) << 15) | ((a | x2));
        /* Only the top bit of gp[2].word survives the first shift, so x1 leaves here as 0 or 1. */
        x1 = (u32)((s32)((((u32)(gp[(0xb2bf7c5eu) & 3u].word)) >> 31)) >> (((u32)(s32)(((gf[((u32)(s32)(short)(x3)) & 7u] * fbits((u32)(b == (s32)x1))) - fmix(fbits((u32)((s32)x2 <= 0xffffffffu)), 0.75f)) * 1.0f)) & 31u));
        __attribute__((fallthrough));
    case 26:
        /* The remainder is nonzero only when b is nonzero and x1 is even and not zero. Arriving
           from the arm above, x1 is 0 or 1, so that route always takes the else branch and copies
           gb[2]. */
        if (((b ? x1 : 0u) % ((x1) | 1u))) {
            until_zero(&x1, (u32)gs[(x3) & 15u]);
            until_zero(&x0, float_bits(((-(-2.0f)) / gf[((u32)((s32)(a) >> ((x3) & 31u))) & 7u])));
        } else {
            gb[(x2) & 1u] = gb[2];
        }
        break;
    case 27:
        gs[(float_bits((fbits((0x80000000u ^ 7u)) + gf[(x2) & 7u]))) & 15u] = (s32)((u32)((u32)(w >> 32) >= (u32)((s32)x2 < (s32)b)));
        break;
    case 28:
        /* The cast applies before the OR, so the divisor is odd and cannot be zero. */
        w /= (u64)((u32)((s32)((b ^ a)) >> (((x1 | 0x5c919d40u)) & 31u))) | 1u;
        for (u32 i2 = 0; i2 < 6u; ++i2) {
            until_zero(&x0, x1);
            /* x1 >> 31 is 0 or 1, so x2 becomes either 0 or the low half of w before i2 is added. */
            x2 = (u32)(w * (u64)(((x1 >> ((0xffffffffu) & 31u)) % (((u32)gc[((u32)(w >> 33)) & 15u]) | 1u))));
            w = (s64)w > (s64)(s32)((u32)((s32)((a & x3)) >> (((u32)(s32)(gf[(b) & 7u] * 0.5f)) & 31u))) ? w + 1u : w ^ 0x48104885u;
            x2 += i2;
        }
        break;
    case 31:
        /* The index is a comparison result, so only g8[0] or g8[1] can be written, and the stored
           byte is 0 or 1. */
        g8[((u32)((s32)x3 != 0x80000000u)) & 31u] = (u8)((u32)((u32)(g64[(((u32)(w >> 9) ? (b << ((x2) & 31u)) : (u32)(g64[((u32)gs[((u32)((s32)(recurse((x0) & 15u, x1)) >> ((((x3) << 31)) & 31u))) & 15u]) & 7u] >> 40))) & 7u] >> 28) != (s32)(u32)((s32)(x3) % (s32)(((0xffffffffu) & 0x7fffu) | 1u))));
        x2 = (u32)((s32)((u32)(((u64)((u32)((s32)(x3) % (s32)(((x2) & 0x7fffu) | 1u))) * (u64)(4u)) >> 32)) >> (((b / (((u32)((s64)w / (s64)(((x0) & 0x7fffffffu) | 1u))) | 1u))) & 31u));
        break;
    default:
        x1 += 0x3c3cu;
    }
    w ^= w >> 5;
    gf[(((u32)(w < (u64)(s64)(s32)(x0)) | a)) & 7u] = -gf[((u32)(w >> 48)) & 7u];
    /* The float comparison yields 0 or 1, so gb[2] is never the target here. It compares exact
       values, so any difference in rounding can select another element. */
    gb[((u32)(((fbits((x3 & b)) * fbits(x2)) / gf[(a) & 7u]) == (1.125f < fbits((u32)gb[(0xffffffffu) % 3u].h[(x1) % 3u]) ? fbits((u32)gc[((x0 & (x1 >> ((0xe59u) & 31u)))) & 15u]) : (gf[((x1 ? b : x1)) & 7u] * 0.75f)))) % 3u].b[(recurse((a) & 15u, x3)) % 3u] = (u8)((u32)((s32)(u32)((s64)w >> 63) != (b ^ 5u)));
    return x0 ^ x1 ^ x2 ^ x3 ^ (u32)w ^ (u32)(w >> 32);
}

typedef u32 (*Fn)(u32, u32);
/* Callers mask the index to two bits; even entries reach f0 and odd ones f1. */
static Fn const table[4] = {f0, f1, f0, f1};

NOINLINE u32 f2(u32 a, u32 b)
{
    u32 x0 = a ^ 0xffffffffu, x1 = b + 0x80000000u, x2 = a * 3u, x3 = 0x80000000u;
    u64 w = ((u64)a << 32) | b;
    /* The result of the comparison replaces a * 3, so x2 is 0 or 1 from here until the first loop. */
    x2 = (u32)(((u32)((s32)x0 < (s32)2u) ? (x3 ^ x3) : (u32)((s32)(a) % (s32)(((2u) & 0x7fffu) | 1u))) != (s32)((x3 & a) ^ (x3 ^ b)));
    /* The low byte of the shifted constant is 0 for either value of x2, so narrow gets c = 0, and
       b equals x2 itself. */
    gp[((u32)g8[(4u) & 31u]) & 3u] = gp[((u32)narrow((signed char)((u32)((s32)(0x80000000u) >> ((x2) & 31u))), (short)(a), (u8)((x2 / ((x2) | 1u))), (u16)((u32)((s64)w > (s64)(w >> 8))))) & 3u];
    /* The quotient is 1 and the low bits of x3 are clear, so gp[0] is copied over gp[1]. */
    gp[(((0x80000000u) / 0x7fffffffu)) & 3u] = gp[(x3) & 3u];
    /* Only the top bit can survive the AND, and an arithmetic shift keeps it set, so the branch is
       taken exactly when the top bit of b is clear. */
    if ((u32)((s32)((x3 & x1)) >> (((x2 ? b : b)) & 31u))) {
        /* Zero shifted right stays zero, so x1 becomes 0. */
        x1 = ((x1 * (u32)((s32)(0u) >> ((0xffffffffu) & 31u))) * 0xa281u);
    } else {
        gp[(((u32)(w >> 59) >> (((b ? b : 4u)) & 31u))) & 3u].half = (u16)((u32)(w << 32 >> 31));
        x3 = x0;
    }
    for (u32 i1 = 0; i1 < 6u; ++i1) {
        if ((u32)((w * (w | 1u)) >> 18)) {
            /* The constant works out to 0x3fff, whose low four bits are all set, so until_zero
               makes its full four passes. */
            until_zero(&x0, ((0xffffffffu) << 16 >> 18));
            x2 = (u32)((s32)((x1 % ((x2) | 1u))) >> (((u32)((u32)(s32)(signed char)(0x7e7eu) != (s32)(x3 * a))) & 31u));
        } else {
            x2 = (u32)(w * (u64)(x3));
            x0 = 0x991bfe2cu;
        }
        if (((u32)((s32)(x3) >> ((0xb1u) & 31u)) ^ a)) {
            /* The comparison is unsigned: the target is gp[0] if x3 is above 0x80000000 and gp[3]
               if it is not. */
            gp[(((u32)(s32)(signed char)(3u) + (u32)(0x80000000u < (s32)x3))) & 3u] = gp[((x1 ? (x0 ? 2u : b) : x1)) & 3u];
            g16[(b) & 15u] = (u16)(((b << ((a) & 31u)) - (u32)((s32)(0x80000000u) >> ((0x80000000u) & 31u))));
        } else {
            x0 ^= table[(x3) & 3u]((5u + a), (0xffffffffu * a));
        }
        x1 += i1;
    }
    for (u32 i1 = 0; i1 < 7u; ++i1) {
        g16[((((x1 >> ((x3) & 31u))) % 0x80000000u)) & 15u] = (u16)((u32)((x3 & x2) <= (a * x3)));
        gf[((0x9b52u + x0)) & 7u] = gf[(x1) & 7u];
        /* x1 from one pass chooses the gf source of the next, so the passes cannot be reordered. */
        x1 = f0((x2 * x2), (u32)gs[(a) & 15u]);
        x1 += i1;
    }
    /* Ten values follow the count, and the third, sixth and ninth are cast to u64 to match the
       reads in vmix. */
    x3 += vmix(10u, (u32)((b ? x1 : x0)), (u32)((u32)((s32)0xffffffffu < (s32)x0)), (u64)(x3), (u32)((u32)((u64)(x3) * (b) + w)), (u32)((b + 0x80000000u)), (u64)((u32)(gp[(x1) & 3u].tag)), (u32)((u32)(w * (u64)(x1))), (u32)((u32)(w << ((0x80000000u) & 63u))), (u64)((u32)gb[(x3) % 3u].v[(x1) % 5u]), (u32)(x2));
    return x0 ^ x1 ^ x2 ^ x3 ^ (u32)w ^ (u32)(w >> 32);
}

NOINLINE u32 f3(u32 a, u32 b)
{
    u32 x0 = a ^ 0x3efeab0u, x1 = b + 0xffffffffu, x2 = a * 3u, x3 = 0x80000000u;
    u64 w = ((u64)a << 32) | b;
    for (u32 i1 = 0; i1 < 5u; ++i1) {
        x0 = (u32)gb[(((u32)((u64)(x0) * (x2) + w) - ((x2) % 0xffffffffu))) % 3u].v[(((0x80000000u ^ x1) ^ (9u >> ((0xffffffffu) & 31u)))) % 5u];
        /* x1 - b is always 0xffffffff here, whose remainder by 7 is 3, and w does not change. The
           same value is therefore XORed five times, which leaves x2 changed by it once at the end
           while f0 sees two alternating values. */
        x2 ^= recurse2(((((x1 - b)) % 7u)) & 7u, 0x4cf0u, w);
        /* f0 can replace gb[0] or gb[1], which the next pass may read at the top of the loop. */
        x3 = f0((x0 >> ((a) & 31u)), x2);
        x0 += i1;
    }
    gf[(b) & 7u] = gf[((x0 - 0x80000000u)) & 7u];
    /* Shifting up and then down by 31 isolates a single bit of x0, so the result is 0 or 1. */
    x0 = ((x0) << (((x3 * recurse((x2) & 15u, x0))) & 31u) >> 31);
    x0 = ((u32)((u64)((x3 ? x2 : x0)) * ((u32)((s32)b < x3)) + w) << (((u32)gh[((u32)((1.5f - (fbits((x0 ^ a)) + fbits((0xffffffffu << ((x0) & 31u))))) == ((gf[(((x1) / 7u)) & 7u] + 0.5f) / fbits(recurse((x2) & 15u, x2))))) & 7u]) & 31u));
    return x0 ^ x1 ^ x2 ^ x3 ^ (u32)w ^ (u32)(w >> 32);
}

NOINLINE u32 f4(u32 a, u32 b)
{
    u32 x0 = a ^ 0xffffffffu, x1 = b + 0xffffffffu, x2 = a * 3u, x3 = 0xc509d634u;
    u64 w = ((u64)a << 32) | b;
    for (u32 i1 = 0; i1 < 2u; ++i1) {
        /* The quotient is 0 unless the odd dividend is 0x7fffffff or its negative, so tail
           normally receives 0 and goes to wide_mix. The two exceptions give 1 and -1, which lead
           to pick. */
        x0 = tail(((u32)((s32)((recurse((0xffffffffu) & 15u, x2)) | 1u) / 0x7fffffff)), (u32)g32[(x1) & 15u]);
        x3 = (u32)(gp[((u32)(gp[((u32)(w >> 15)) & 3u].word)) & 3u].word);
        x1 += i1;
    }
    if ((u32)((s32)((u32)(gp[(b) & 3u].word)) >> (((u32)(w * (u64)(3u))) & 31u))) {
        /* Masking to 31 bits and setting bit 0 keeps the s64 divisor positive, so it can be
           neither 0 nor -1. The next line uses the x1 updated here. */
        x1 ^= table[((u32)((s64)w / (s64)((((u32)(w / ((u64)(a) | 1u))) & 0x7fffffffu) | 1u))) & 3u]((u32)gc[(((u32)((s32)(a) >> ((x1) & 31u)) - (x3 >> ((x0) & 31u)))) & 15u], (x0 ? 0xa47u : 0x80000000u));
        x0 = (((x3 % ((x2) | 1u)) * x1) * ((9u - a) >> (((u32)(1u <= x1)) & 31u)));
    } else {
        w += ((u64)((u32)((s64)w % -(s64)((((u32)(w >> 15)) & 0xffffu) | 2u))) << 20) | ((u32)(w >> 20));
    }
    /* The inner shift leaves nothing in the low six bits, so w is not moved and its low three bits
       pick the gh element. That element alone chooses the byte, because the other operand of the
       OR is 0. */
    g8[(((u32)gh[((u32)(w << (((0x80000000u << ((a) & 31u))) & 63u))) & 7u] | (u32)(s32)(short)(0x80000000u))) & 31u] = (u8)(6u);
    if (((0x80000000u * x0) + (u32)((w * (w | 1u)) >> 10))) {
        /* The second argument is a comparison result, so x0 gets one mixing step or none. */
        until_zero(&x0, (u32)((0.75f * (1.5f - gf[((a ^ x0)) & 7u])) > (((-2.0f) / gf[(x1) & 7u]) + (fbits(tail((x1), b)) * 0.25f))));
        w = (w << 51) | (w >> 13);
    } else {
        x1 = f3((x0 & a), (u32)gh[(((u32)((s32)x3 == 0xffffffffu) & (0x5f37u << ((x0) & 31u)))) & 7u]);
        /* The selector is the constant 0, which has no label, so control goes to the default arm
           and adds 0x3c3c to x1. */
        switch ((0x80000000u) & 31u) {
        case 11:
            until_zero(&x2, (u32)g32[(((x2 % ((0xffffffffu) | 1u)) ^ (u32)((s64)w < 0))) & 15u]);
            break;
        case 13:
            gf[((u32)((w * (w | 1u)) >> 33)) & 7u] = gf[(0xffffffffu) & 7u];
            __attribute__((fallthrough));
        case 16:
            x2 = a;
            __attribute__((fallthrough));
        case 18:
            until_zero(&x0, recurse(((u32)(s32)(signed char)(b)) & 15u, (u32)((s64)w / (s64)(((b) & 0x7fffffffu) | 1u))));
            break;
        case 19:
            x2 = (u32)((s64)w < 0);
            until_zero(&x3, (u32)((w * (w | 1u)) >> 17));
            __attribute__((fallthrough));
        case 23:
            g8[((u32)((s32)((a - 0x80000000u)) % (s32)((((u32)((s32)((0xffffffffu) | 1u) / (s32)((0x80000000u) | 0x80000000u))) & 0x7fffu) | 1u))) & 31u] = (u8)(((x0 * x3) ? (2u << ((x3) & 31u)) : (u32)((s32)(x2) / (s32)(((x2) & 0x7fffu) | 1u))));
            w -= (u64)(s64)(s32)(0xffffffffu);
            break;
        case 27:
            x3 = (u32)(s32)(signed char)(((0xc5a80f90u ? b : a) - x3));
            x1 = (u32)(w << 32 >> 31);
            __attribute__((fallthrough));
        default:
            x1 += 0x3c3cu;
        }
    }
    x2 = ((u32)(w < (u64)(s64)(s32)((b << ((b) & 31u)))) | x1);
    gp[((u32)((s64)w >> (((u32)(w >> 31)) & 63u))) & 3u].wide = w ^ (u64)((u32)((s32)(0xdf0cu) >> (((u32)((s64)w / (s64)(((a) & 0x7fffffffu) | 1u))) & 31u)));
    return x0 ^ x1 ^ x2 ^ x3 ^ (u32)w ^ (u32)(w >> 32);
}

u32 random_main(void)
{
    /* The seed differs from nothing but its own sequence: every table below takes the next values
       of this one state, in order. */
    u32 state = 0x4ff4ebcau;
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
        /* The value is zero-extended, so each g64 element starts with an empty upper half. */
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
        gb[i / 5u].v[i % 5u] = state;
        /* i % 3 repeats within each group of five, so some h and b slots are written twice and
           keep the later value. */
        gb[i / 5u].h[i % 3u] = (u16)(state >> 8);
        gb[i / 5u].b[i % 3u] = (u8)(state >> 24);
    }
    u32 sum = 0;
    /* f4 and the functions it calls change the tables, so each round works on what the earlier
       rounds left behind, and the sums below must come after the last one. */
    for (u32 round = 0; round < 3u; ++round)
        sum = sum * 31u + f4(state + round, sum);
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
    /* Adding the raw bits makes the sum sensitive to the sign and to the last bit of rounding. */
    for (u32 i = 0; i < 8u; ++i)
        sum = sum * 33u + float_bits(gf[i]);
    for (u32 i = 0; i < 4u; ++i)
        sum = sum * 33u + gp[i].tag + gp[i].word + gp[i].half + (u32)gp[i].wide + (u32)(gp[i].wide >> 32);
    for (u32 i = 0; i < 15u; ++i)
        sum = sum * 33u + gb[i / 5u].v[i % 5u] + gb[i / 5u].h[i % 3u] + gb[i / 5u].b[i % 3u];
    return sum;
}

int main(void)
{
    return (int)random_main();
}
