/* Random program 7 for the recompiler's differential test (scripts/random_program.py --more-kinds). */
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
    for (u32 n = v & 15u; n != 0; n >>= 1)
        *x = (*x << 1) ^ (*x >> 3) ^ n;
}

NOINLINE u32 recurse(u32 n, u32 v)
{
    if (n == 0)
        return v;
    return recurse(n - 1, v * 2654435761u + n) ^ (v >> 7);
}

static float gf[8];
/* Without padding, word sits at offset 1, half at 5 and wide at 7, and an element is 15 bytes, so
   the wider fields are accessed unaligned. Removing the attribute changes the layout. */
static struct __attribute__((packed)) Packed {
    u8 tag;
    u32 word;
    u16 half;
    u64 wide;
} gp[4];
/* The members take 29 bytes and the alignment of v rounds the size up to 32. */
struct Big {
    u32 v[5];
    u16 h[3];
    u8 b[3];
};
static struct Big gb[3];

static u32 float_bits(float f)
{
    /* The union copies the bit pattern without converting the number: 1.0f gives 0x3f800000. */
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
    /* The constant fixes the sign and exponent, so no input can produce a NaN, an infinity or a
       zero. x = 0x400000 gives 1.5. */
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
/* Both versions must agree. Callers here shift the integer right by at least 11 first, so it fits
   a float's 24-bit significand and converts exactly. */
static float from_int(s32 x) { return (float)x; }
#endif

NOINLINE float fmix(float x, float y)
{
    /* The divisor is at least 1 for any numeric y, so it cannot be zero. fmix(1, 1) is 1 - 1.5 / 2
       = 0.25. */
    return x * y - (x + 0.5f) / (__builtin_fabsf(y) + 1.0f);
}

NOINLINE struct Big bigmix(struct Big b, u32 k)
{
    /* b is the callee's own copy, so the caller sees changes just through the return value. k = 7
       alters v[2], h[1] and b[1]. */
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
        /* The caller must cast each argument to the type read here, or the walk over the list goes
           wrong. With n = 7, positions 2 and 5 are 64-bit. */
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
    if (n < 2)
        return t[v & 3u] + n;
    /* Two calls per level give a Fibonacci-shaped tree, so the cost grows quickly with n: n = 3
       makes five calls in all. Stopping below 2 keeps n - 2 from wrapping. */
    return recurse2(n - 1, t[1] + t[2], z * 3u + n) ^ recurse2(n - 2, t[3], z >> 1);
}

NOINLINE u32 pick(u32 k, u32 v)
{
    /* The values 2, 3, 7, 9, 13, 14 and 15 have no case and return v unchanged. */
    switch (k & 15u) {
    case 0:
        return v + 8u;
    case 1:
        return v + 0x1fb17c23u;
    case 4:
        return ~v;
    case 5:
        return ~v;
    case 6:
        return ~v;
    case 8:
        return ~v;
    case 10:
        return ~v;
    case 11:
        return v * 7u;
    case 12:
        return (v << 17) | 12;
    }
    return v;
}

/* Narrow arguments arrive extended by their types. */
NOINLINE s32 narrow(signed char c, short h, u8 b, u16 u)
{
    /* The narrow types promote to int, so signs are kept. narrow(-1, -2, 1, 1) is -3 - 2 - 5 +
       0x8000 = 32758. */
    return c * 3 + h - (s32)b * 5 + (s32)(u ^ 0x8001u);
}

NOINLINE u64 wide_mix(u64 x, u32 k, u64 y)
{
    /* k is sign-extended before the shift, so k = 0xffffffff contributes 0xffffffffffffff80. The
       mask keeps the shift count below 64. */
    return (x >> (k & 63u)) ^ (y * 0x9e3779b97f4a7c15ull) ^ ((u64)(s64)(s32)k << 7);
}

/* Calls in the tail position, left as jumps. */
NOINLINE u32 tail(u32 a, u32 b)
{
    if (a & 1u)
        return pick(b, a);
    /* Bit 0 is clear by now, so the recursion depth is 2 or 6. */
    if (a & 2u)
        return recurse(a & 7u, b);
    return (u32)wide_mix(a, b, b);
}

NOINLINE u32 f0(u32 a, u32 b)
{
    u32 x0 = a ^ 0xffffffffu, x1 = b + 0x80000000u, x2 = a * 3u, x3 = 5u;
    u64 w = ((u64)a << 32) | b;
    /* The casts follow vmix's pattern, with u64 at positions 2 and 5. In the signed remainder the
       dividend is odd, so it cannot be the minimum integer and a divisor of -1 does not overflow. */
    until_zero(&x3, (vmix(7u, (u32)(x1), (u32)((u32)(gp[(x1) & 3u].tag)), (u64)((u32)(w < (u64)(s64)(s32)(0x90fbbd11u))), (u32)((a * 0xf49c8u)), (u32)((u32)((s32)((x2) | 1u) % (s32)((x0) | 0x80000000u))), (u64)((u32)(w >> 11)), (u32)((u32)(gp[(0xffffffffu) & 3u].half))) - (0x78e4b98du + x0)));
    return x0 ^ x1 ^ x2 ^ x3 ^ (u32)w ^ (u32)(w >> 32);
}

NOINLINE u32 f1(u32 a, u32 b)
{
    u32 x0 = a ^ 0x80000000u, x1 = b + 0xffffffffu, x2 = a * 3u, x3 = 0xea59u;
    u64 w = ((u64)a << 32) | b;
    x1 = (u32)(w >> ((((u32)gs[((u32)(g64[(((0xdf703017u + 0xffffffffu) / (((u32)((s32)x2 != x0)) | 1u))) & 7u] >> 35)) & 15u] + (0x85f1u ^ x1))) & 63u));
    for (u32 i1 = 0; i1 < 4u; ++i1) {
        /* pick returns 0x9fb9 + 8 = 0x9fc1, and the XOR makes it 0x9fc0 unless a is 0xffffffff.
           Nothing here depends on i1, so each pass gives the same x1. */
        x1 = ((pick((0x80000000u), 0x9fb9u) ^ (u32)(a < 0xffffffffu)) / ((a) | 1u));
        x0 += i1;
    }
    return x0 ^ x1 ^ x2 ^ x3 ^ (u32)w ^ (u32)(w >> 32);
}

typedef u32 (*Fn)(u32, u32);
static Fn const table[4] = {f0, f1, f0, f1};

NOINLINE u32 f2(u32 a, u32 b)
{
    u32 x0 = a ^ 0x80000000u, x1 = b + 0u, x2 = a * 3u, x3 = 0xffffffffu;
    u64 w = ((u64)a << 32) | b;
    /* The signed quotient is 0, leading to default, unless the low 15 bits of a are 0 or 1. Then
       it is all ones and is divided by (b - a) | 1; equal a and b give 31, also default. */
    switch ((((u32)((s32)(x3) / (s32)(((a) & 0x7fffu) | 1u)) / (((u32)((u64)(a) * (x3) + w)) | 1u))) & 31u) {
    case 3:
        x1 ^= table[((u32)(w >> 43)) & 3u](x3, (u32)((s64)w >> 63));
        /* The float sum is a tiny negative number that truncates to 0, so the comparison fails and
           gp[0] is written. gf entries keep a magnitude in [1, 2), so the second conversion stays
           well inside s32. */
        gp[((u32)((b | 0xffffffffu) == (s32)(u32)(s32)(from_int((s32)(0xffffffffu) >> 11) * 1.0f + ((-fbits((u32)((s32)a < (s32)9u))) + fbits(0xffffffffu))))) & 3u].word = (u32)((u32)(((u64)((u32)(s32)(((gf[((0x7d57u + 7u)) & 7u] - fbits((x1 ^ a))) * fbits((0x80000000u << ((x1) & 31u)))) * 1.0f)) * (u64)(0xf09c0afbu)) >> 32));
        break;
    case 10:
        x0 = ((u32)((s64)w > (s64)(w >> 48)) | x0);
        x1 = x1;
        break;
    case 11:
        switch ((x1) & 31u) {
        case 0:
            /* The divisor lies between -255 and -2, so neither division by zero nor the overflow
               of the minimum value by -1 can occur. */
            w = (s64)w / -(s64)(((x3) & 0xffu) | 2u);
            break;
        case 2:
            until_zero(&x2, x1);
            break;
        case 3:
            until_zero(&x3, a);
            break;
        case 7:
            x0 = ((u32)(__builtin_fabsf(((fbits((x0 ^ x0)) * fbits(vmix(7u, (u32)(0xee59u), (u32)((x0 + b)), (u64)((0x1279u & a)), (u32)((x3 & 0x5f7bu)), (u32)(b), (u64)(recurse((8u) & 15u, a)), (u32)(0xffffffffu)))) + (3.0f * fbits((a ^ x0))))) * 1.0f) << ((recurse(((u32)((s32)(x0) / (s32)(((x2) & 0x7fffu) | 1u))) & 15u, ((0xfcfdu) / 0x10000u))) & 31u));
            /* The float can be negative, but masking the converted integer with 7 still gives a
               valid slot. For b = 0 the result is 3. */
            x3 = (u32)gh[((u32)(s32)(from_int((s32)((0xd541u | b)) >> 24) * 0.75f + 3.0f)) & 7u];
            break;
        case 12:
            until_zero(&x2, 0xefb8u);
            /* Shifting left by 3 and right by 8 leaves bits 5 to 7 of the shifted x1 as the index.
               Control then runs on into case 14. */
            gh[((((x1 >> ((x3) & 31u))) << 3 >> 8)) & 7u] = (short)(a);
            __attribute__((fallthrough));
        case 14:
            x3 ^= table[((u32)g32[(0x80000000u) & 15u]) & 3u]((b / ((x1) | 1u)), 0x80000000u);
            break;
        case 16:
            gb[((u32)gc[((u32)gb[(x2) % 3u].h[((u32)g16[(((u32)gh[(x2) & 7u] ? a : b)) & 15u]) % 3u]) & 15u]) % 3u].b[(x2) % 3u] = (u8)(0u);
            w += ((u64)((u32)(w >> 29)) << 29) | (0x8acu);
            break;
        case 25:
            w ^= w >> 30;
            break;
        case 26:
            x3 = x3;
            x3 = (u32)(s32)(short)(((u32)((s32)(x1) >> 31) >> (((2u + x0)) & 31u)));
            break;
        case 31:
            w ^= w >> 53;
            gs[((u32)((4u & b) != (s32)(u32)(gp[(0xffffffffu) & 3u].word))) & 15u] = (s32)((u32)(s32)(signed char)((0x3f1efd5bu ? x3 : x3)));
            break;
        default:
            x1 += 0x3c3cu;
        }
        break;
    case 16:
        g16[((u32)((s32)(x0 * b) != a)) & 15u] = (u16)(7u);
        break;
    default:
        x1 += 0x3c3cu;
    }
    /* A zero gc entry gives an index ending in two set bits, so f1 is called. Otherwise pick
       returns b and the truncated float sum selects the slot. */
    x0 ^= table[(((u32)gc[(a) & 15u] ? (u32)(s32)(from_int((s32)(pick((0xffffffffu), b)) >> 21) * -1.5f + fmix(fbits((a % ((x0) | 1u))), fbits((u32)(s32)(short)(b)))) : (x0 | 0x49dc8a9fu))) & 3u]((x2 << ((3u) & 31u)), (x1 | 0x8562u));
    if (x3) {
        x1 = x1;
        /* The OR makes the divisor negative. A gc value of -1 gives -(tag | 1), while a value of
           zero or more gives a huge divisor and a quotient of 0. */
        gb[((u32)((s32)(x2) >> (((u32)(((s64)(s32)(x1) * (s32)(a)) >> 47)) & 31u))) % 3u].h[((x3 - x2)) % 3u] = (u16)((u32)((s32)(((u32)(gp[(x0) & 3u].tag)) | 1u) / (s32)(((u32)gc[((u32)(w >> 2)) & 15u]) | 0x80000000u)));
    } else {
        /* x3 is 0 in this arm, so the source is chosen by gp[0].word; b << 31 does not reach the
           two index bits. The whole element is copied. */
        gp[((u32)(gp[((u32)((s64)w / (s64)(((0xb62c9dcbu) & 0x7fffffffu) | 1u))) & 3u].tag)) & 3u] = gp[((((b) << 31) + (u32)(gp[(x3) & 3u].word))) & 3u];
        gf[(((x0 % ((0x80000000u) | 1u)) - 0xffffffffu)) & 7u] = -gf[((x3 - x1)) & 7u];
    }
    return x0 ^ x1 ^ x2 ^ x3 ^ (u32)w ^ (u32)(w >> 32);
}

u32 random_main(void)
{
    u32 state = 0x4409a232u;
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
        /* The multiplier repeats state in both halves: 5 becomes 0x0000000500000005. */
        gp[i].wide = (u64)state * 0x100000001ull;
    }
    for (u32 i = 0; i < 15u; ++i) {
        state = state * 1664525u + 1013904223u;
        gb[i / 5u].v[i % 5u] = state;
        /* Five passes per element cover three slots, so later values replace earlier ones: in
           gb[0], i = 3 overwrites what i = 0 stored. */
        gb[i / 5u].h[i % 3u] = (u16)(state >> 8);
        gb[i / 5u].b[i % 3u] = (u8)(state >> 24);
    }
    u32 sum = 0;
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
    /* Negative entries are sign-extended first, so -1 adds 0xffffffff. */
    for (u32 i = 0; i < 16u; ++i)
        sum = sum * 33u + (u32)gc[i];
    for (u32 i = 0; i < 8u; ++i)
        sum = sum * 33u + (u32)gh[i];
    /* Adding raw bits makes the smallest rounding or sign difference change the sum. */
    for (u32 i = 0; i < 8u; ++i)
        sum = sum * 33u + float_bits(gf[i]);
    for (u32 i = 0; i < 4u; ++i)
        sum = sum * 33u + gp[i].tag + gp[i].word + gp[i].half + (u32)gp[i].wide + (u32)(gp[i].wide >> 32);
    /* The index pattern matches the fill, so v entries count once while some h and b entries count
       twice. */
    for (u32 i = 0; i < 15u; ++i)
        sum = sum * 33u + gb[i / 5u].v[i % 5u] + gb[i / 5u].h[i % 3u] + gb[i / 5u].b[i % 3u];
    return sum;
}

int main(void)
{
    return (int)random_main();
}
