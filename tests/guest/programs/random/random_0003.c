/* Random program 3 for the recompiler's differential test (scripts/random_program.py). */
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

/* A data-dependent loop of bounded length. */
NOINLINE void until_zero(u32* x, u32 v)
{
    /* v = 5 gives the passes n = 5, 2, 1. Each pass reads *x twice before it writes, so both
       shifts see the old value. */
    for (u32 n = v & 15u; n != 0; n >>= 1)
        *x = (*x << 1) ^ (*x >> 3) ^ n;
}

NOINLINE u32 recurse(u32 n, u32 v)
{
    if (n == 0)
        return v;
    /* Unsigned arithmetic wraps, so the multiplication has no overflow case. n is masked with 15
       by the callers. */
    return recurse(n - 1, v * 2654435761u + n) ^ (v >> 7);
}

NOINLINE u32 f0(u32 a, u32 b)
{
    u32 x0 = a ^ 0x80000000u, x1 = b + 0x5c5fu, x2 = a * 3u, x3 = 0x80000000u;
    u64 w = ((u64)a << 32) | b;
    /* This store comes before the g64 read on the next line, which may select the same element. */
    g64[((u32)(s32)(signed char)((x2 / ((x1) | 1u)))) & 7u] = (u64)(w ^ (u64)((0x80000000u >> (((x1 >> ((0x378cu) & 31u))) & 31u))));
    /* x1 / 0xffffffff is 0 or 1, and either one becomes 1 after | 1. The remainder is then 0 and
       nothing is shifted: x3 is the low word of the element divided by x2 | 1. */
    x3 = (u32)((s32)(((u32)(g64[((u32)(w >> 39)) & 7u] >> 0) / ((x2) | 1u))) >> ((((u32)(x0 != (s32)0xffffffffu) % (((x1 / ((0xffffffffu) | 1u))) | 1u))) & 31u));
    x2 = (u32)((u32)g16[(((u32)((s32)0x6bd8u != (s32)x1) ? x1 : (x3 ^ b))) & 15u] <= (u32)gs[(7u) & 15u]);
    return x0 ^ x1 ^ x2 ^ x3 ^ (u32)w ^ (u32)(w >> 32);
}

NOINLINE u32 f1(u32 a, u32 b)
{
    u32 x0 = a ^ 0xffffffffu, x1 = b + 0xffffffffu, x2 = a * 3u, x3 = 0xffffffffu;
    u64 w = ((u64)a << 32) | b;
    /* x1 is b - 1, so the else branch runs only for b = 1. */
    if (x1) {
        x3 = (a | ((a >> ((b) & 31u)) | 8u));
        x3 = 8u;
    } else {
        if (0x7b5fu) {
            /* x1 is 0 in this branch and the index works out as 0, so x0 becomes the plain 0 or 1
               of the comparison with gs[0]. */
            x0 = ((u32)((u32)(w >> 31) <= (u32)gs[((u32)((u32)(0xaf80d1cbu > (s32)0x80000000u) >= 0x83ff8f4au)) & 15u]) - x1);
            g8[((u32)g16[(a) & 15u]) & 31u] = (u8)(x0);
        } else {
            g8[((x2 ^ a)) & 31u] = (u8)((u32)((s32)(0xc112u >> ((0x80000000u) & 31u)) != f0(x2, x0)));
        }
        /* x1 is 0, so the unsigned comparison is true and one pass with n = 1 turns x1 into 1. */
        until_zero(&x1, (u32)((s32)x2 >= x1));
    }
    /* Replaces the x3 from the first branch. The left remainder is 0 when the divisor is 1 and 2
       for the larger odd divisors. The signed char is 0xffffff81 once widened. */
    x3 = ((u32)((s32)(2u) % (s32)(((a) & 0x7fffu) | 1u)) ^ ((u32)(s32)(signed char)(0xdc09a981u) / (((u32)((s32)(x1) >> ((0xb4fau) & 31u))) | 1u)));
    return x0 ^ x1 ^ x2 ^ x3 ^ (u32)w ^ (u32)(w >> 32);
}

typedef u32 (*Fn)(u32, u32);
static Fn const table[4] = {f0, f1, f0, f1};

NOINLINE u32 f2(u32 a, u32 b)
{
    u32 x0 = a ^ 0xca3au, x1 = b + 0x80000000u, x2 = a * 3u, x3 = 0x7f16u;
    u64 w = ((u64)a << 32) | b;
    for (u32 i1 = 0; i1 < 3u; ++i1) {
        x1 = (a ? (x0 << (((x2 + b)) & 31u)) : ((x2 + x1) | (u32)(g64[(b) & 7u] >> 3)));
        if (f1(7u, (b % ((a) | 1u)))) {
            x2 = (((u32)((s32)x1 < (s32)x3) ? (u32)g16[((u32)g8[(0x44fb2a05u) & 31u]) & 15u] : (u32)((s32)(x3) / (s32)(((0u) & 0x7fffu) | 1u))) | ((a + x3) - (u32)(w >> 14)));
        } else {
            /* The right side is sign-extended from 32 bits, so a remainder with bit 31 set
               compares as negative. */
            w = (s64)w < (s64)(s32)(((b & x2) % ((x2) | 1u))) ? w + 1u : w ^ 0x4ab7c209u;
            x3 = (a % ((((5u & b) ^ 0xbfe19a66u)) | 1u));
        }
        /* The comparison gives 0 or 1, and a shift clears the 1. The store goes to gs[1] only when
           x1 >= b and b is a multiple of 32, otherwise to gs[0]. */
        gs[((u32)((s32)((u32)((s32)x1 >= b)) >> ((b) & 31u))) & 15u] = (s32)(b);
        x0 += i1;
    }
    /* A bitwise AND with 0 or 1: the test needs bit 36 of w set and b above 0xd4b4 as a signed
       number. */
    if (((u32)(w >> 36) & (u32)((s32)0xd4b4u < (s32)b))) {
        x2 = (u32)((s32)(b) >> ((((x0 / ((x3) | 1u)) & (0x80000000u ^ x0))) & 31u));
        x3 = (u32)(w >> 18);
    } else {
        x1 = (u32)(w >> 52);
    }
    /* Overwrites the x1 set in the else branch above. */
    x1 = 0xffffffffu;
    g16[(0xffffffffu) & 15u] = (u16)(0xa300u);
    g64[((u32)((x3 % ((0x38a7u) | 1u)) < (s32)(x0 & x2))) & 7u] = (u64)(w ^ (u64)(((x0 | a) >> (((u32)gs[((u32)((s32)(0xebdbu | x3) <= (s32)b)) & 15u]) & 31u))));
    /* Shifting 0x80000000 left leaves the low five bits zero, so the index is 0. The value is 1 >>
       14, so g8[0] becomes 0. */
    g8[((0x80000000u << (((u32)((s32)(x3) >> ((x3) & 31u))) & 31u))) & 31u] = (u8)(((u32)((s32)0xe2589e3eu <= (s32)0u) >> (((0x80000000u | 0x4c6eu)) & 31u)));
    /* The argument is 0 or 1: x1 stays 0xffffffff or becomes 0xe0000000 in one pass. For a & 15 =
       15 it reads the g16 element stored above. */
    until_zero(&x1, (u32)((s32)(u32)g16[(a) & 15u] != (s32)(b - a)));
    /* The two casts leave the low byte of x3, so the else branch means that this byte is zero. */
    if ((u32)(s32)(signed char)((u32)(s32)(short)(x3))) {
        gs[((u32)(g64[((u32)((s32)(0x80000000u * 0x7a90u) >= (s32)f1(x1, x3))) & 7u] >> 61)) & 15u] = (s32)((u32)((s32)(x3) >> (((x2 + x0)) & 31u)));
        w += ((u64)((u32)((s32)(x2) >> (((x3 ^ b)) & 31u))) << 32) | (x3);
    } else {
        /* The low byte of x3 is zero, so the index is 0 whatever the shift. g8[0] was cleared
           above, so the selector is 0 and case 0 runs. */
        switch (((u32)g8[((x3 << (((b >> ((6u) & 31u))) & 31u))) & 31u]) & 7u) {
        case 0:
            x3 = a;
            w = (s64)w > (s64)(s32)(((0xffffffffu >> ((b) & 31u)) + x2)) ? w + 1u : w ^ 0x1869b0d1u;
            break;
        case 1:
            x3 = (((u32)(x1 == (s32)x3) ? 0x80000000u : (u32)(w >> 14)) | ((u32)(s32)(short)(a) << ((recurse((x3) & 15u, 0x1987u)) & 31u)));
            break;
        case 2:
            until_zero(&x2, x1);
            break;
        case 3:
            until_zero(&x0, x1);
            break;
        case 4:
            w -= (u64)(s64)(s32)(((x2 ? 0x80000000u : 2u) / (((u32)((s32)(x2) >> ((x3) & 31u))) | 1u)));
            g8[((u32)g16[((u32)(w >> 25)) & 15u]) & 31u] = (u8)(((u32)((s32)(x1) >> ((x0) & 31u)) ^ 0x80000000u));
            break;
        case 5:
            until_zero(&x0, (x0 & 0x682bu));
            break;
        case 6:
            x3 = (u32)g32[((b - (0xffffffffu ^ a))) & 15u];
            until_zero(&x3, 0x80000000u);
            break;
        default:
            x0 ^= 0x5a5au;
        }
        x3 = (u32)((s32)(((x2 ? x3 : x0) ^ b)) >> ((x3) & 31u));
    }
    return x0 ^ x1 ^ x2 ^ x3 ^ (u32)w ^ (u32)(w >> 32);
}

NOINLINE u32 f3(u32 a, u32 b)
{
    u32 x0 = a ^ 0x80000000u, x1 = b + 0xf38cu, x2 = a * 3u, x3 = 3u;
    u64 w = ((u64)a << 32) | b;
    /* Must stay ahead of the g32 reads below. For a under 0x4000000, w >> 58 is 0 and the first of
       them reads this element back: 0xd9f5 & 7 selects g64[5]. */
    g32[(a) & 15u] = (u32)(0xd9f5u);
    /* Both constant conditions are true, so this asks whether b is below 0x80000000 and gives 1 or
       0. */
    x3 = (u32)((0x921eu ? 0x80000000u : a) > (0x80000000u ? (x3 ? b : b) : (x0 - x3)));
    x1 = (((0x80000000u ^ b) ? (u32)(s32)(short)(0xc60872e2u) : 0xa6d4b371u) | 7u);
    x0 = ((u32)(g64[((u32)g32[(((u32)(w >> 58) + a)) & 15u]) & 7u] >> 8) | (u32)gs[((u32)(g64[((u32)g32[((x0 % (((x0 << ((x3) & 31u))) | 1u))) & 15u]) & 7u] >> 31)) & 15u]);
    /* x3 is 0 or 1 here, so the divisor is 1 and the shift count 0; x3 becomes g8[a & 31]. */
    x3 = (u32)g8[((u32)((s32)(a) >> (((b % ((x3) | 1u))) & 31u))) & 31u];
    x1 = (u32)(w >> 13);
    /* The divisor is 1 whichever way the comparison goes, and adding 0xffffffff subtracts 1 modulo
       2 to the power 32. */
    x0 = (((b ? a : 0x45f7u) - (0xffffffffu + x0)) / (((u32)(x1 > x0)) | 1u));
    /* The OR gives all ones, so the first product is -x0 modulo 2 to the power 32. */
    x3 = (((x0 | 0xffffffffu) * x0) - ((u32)((s32)(x3) >> ((1u) & 31u)) * (u32)((s32)x2 > (s32)x1)));
    return x0 ^ x1 ^ x2 ^ x3 ^ (u32)w ^ (u32)(w >> 32);
}

u32 random_main(void)
{
    u32 state = 0x9993142fu;
    for (u32 i = 0; i < 16u; ++i) {
        /* Each value mixes the state with its own upper bits; the narrower arrays keep only the
           low 16 or 8 bits of it. */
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
    u32 sum = 0;
    /* f3 gets the final fill state plus the round number, so a differs in each round. */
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
    return sum;
}

int main(void)
{
    return (int)random_main();
}
