/* Random program 4 for the recompiler's differential test (scripts/random_program.py). */
typedef int s32;
typedef unsigned int u32;
typedef unsigned short u16;
typedef unsigned char u8;
typedef long long s64;
typedef unsigned long long u64;

#define NOINLINE __attribute__((noinline))

/* f0 and f1 both read and write these arrays, so the order of their calls affects what later code
   reads. */
static u32 g32[16];
static s32 gs[16];
static u16 g16[16];
static u8 g8[32];
static u64 g64[8];

/* A data-dependent loop of bounded length. */
NOINLINE void until_zero(u32* x, u32 v)
{
    /* The pass count depends on the highest set bit among the low four: 8 to 15 take four passes,
       1 takes one. */
    for (u32 n = v & 15u; n != 0; n >>= 1)
        *x = (*x << 1) ^ (*x >> 3) ^ n;
}

NOINLINE u32 recurse(u32 n, u32 v)
{
    if (n == 0)
        return v;
    /* The inner call is not the last operation, so it needs a real frame: v >> 7 is applied on the
       way back out. */
    return recurse(n - 1, v * 2654435761u + n) ^ (v >> 7);
}

NOINLINE u32 f0(u32 a, u32 b)
{
    u32 x0 = a ^ 0x80000000u, x1 = b + 0xbf2du, x2 = a * 3u, x3 = 0xddfa0a8au;
    u64 w = ((u64)a << 32) | b;
    for (u32 i1 = 0; i1 < 4u; ++i1) {
        if (x1) {
            /* The divisor is x0 reduced to an odd number from 1 to 32767, so the signed division
               is defined for every a. */
            until_zero(&x1, ((u32)((s32)(a) / (s32)(((x0) & 0x7fffu) | 1u)) * x0));
            /* The comparison is 0 or 1 and the divisor is large, so the depth is 0 or 1. */
            x2 = recurse((((u32)(x0 >= 0x7671u) % ((0x69ace913u) | 1u))) & 15u, x1);
        } else {
            /* Runs with x1 = 0, so the count compares 0 >= 0 and is 1. The value shifted is itself
               0 or 1, so x2 becomes 0. */
            x2 = (u32)((s32)((u32)(b < (s32)(u32)g16[(((u32)(s32)(short)(b) % (((u32)((s32)(x2) / (s32)(((0xe263730u) & 0x7fffu) | 1u))) | 1u))) & 15u])) >> (((u32)((x3 % ((x1) | 1u)) >= (s32)(x1 * x2))) & 31u));
        }
        for (u32 i2 = 0; i2 < 2u; ++i2) {
            x1 = (u32)((s32)((u32)((s32)(x0) / (s32)(((0xf899u) & 0x7fffu) | 1u)) - (x2 + x3)) <= x0);
            /* The two constants share bits and w is unchanged in this function, so the right
               operand is b. */
            x3 = (u32)((s32)(0x8f90u >> (((a >> ((x0) & 31u))) & 31u)) != ((0xe2a5u & 0x1121879au) ? (u32)(w >> 0) : a));
            /* a << 31 has no low bits, so the index is 1 when b is at most 5 and 0 otherwise. The
               quotient is 5 for divisor 1, 1 for divisors 3 and 5, and 0 beyond. */
            gs[(((a << ((0xffffffffu) & 31u)) ^ (u32)(5u >= (s32)b))) & 15u] = (s32)((u32)((s32)(5u) / (s32)(((x0) & 0x7fffu) | 1u)));
            x0 += i2;
        }
        x1 += i1;
    }
    x1 = ((u32)((0x80000000u % ((0xbee4u) | 1u)) != (u32)((s32)(x2) >> ((0x35ffb53u) & 31u))) + (a - (x1 >> ((b) & 31u))));
    /* Read from the inside out: a recursion of depth 2 and a g32 element pick a g8 element, which
       picks another g32 element, whose low bits shift x0 into the gs index. Nothing is stored on
       the way. */
    if ((u32)gs[((x0 >> (((u32)g32[((u32)((s32)((u32)g8[((recurse((0x56132e12u) & 15u, b) ^ (u32)g32[(((x2 ? 0xffffffffu : a) * (u32)((s32)(a) >> ((x2) & 31u)))) & 15u])) & 31u]) >> (((x1 ? 0x8249u : b)) & 31u))) & 15u]) & 31u))) & 15u]) {
        x3 = (u32)(g64[(((a | 0x97fau) ? (u32)gs[(((x1 << ((a) & 31u)) ^ (x3 - b))) & 15u] : (x1 << ((b) & 31u)))) & 7u] >> 57);
        for (u32 i2 = 0; i2 < 7u; ++i2) {
            /* Copied before x2 is raised, so after the last pass x1 is x2 - 6 while x2 has grown
               by 21. */
            x1 = x2;
            until_zero(&x0, 9u);
            x3 = ((b - (0xbadeu | 0x584au)) ? ((u32)(g64[((u32)(w >> 22)) & 7u] >> 25) / (((a / ((8u) | 1u))) | 1u)) : b);
            x2 += i2;
        }
    } else {
        if (recurse(((u32)(w >> 19)) & 15u, (u32)((s32)x2 == 0xffffffffu))) {
            until_zero(&x2, (u32)(s32)(signed char)((u32)gs[(((u32)(w >> 50) ? (u32)(w >> 55) : b)) & 15u]));
            until_zero(&x1, x3);
        } else {
            x3 = ((recurse((x1) & 15u, x3) & 0xe0b86477u) + 0xffffffffu);
            /* Replaces the x3 just computed. The signed divisor is 1, so the modulus is 1 for a
               nonzero b and 7 for b = 0: x3 becomes 0 or 1 respectively. */
            x3 = (((u32)(s32)(short)(b) + (u32)((s32)5u != 0x978d5fafu)) % (((u32)((s32)((b ? 1u : 7u)) / (s32)((((u32)((s32)b >= a)) & 0x7fffu) | 1u))) | 1u));
        }
        for (u32 i2 = 0; i2 < 7u; ++i2) {
            x0 = ((b % (((0x80000000u - x3)) | 1u)) ? ((u32)g16[((u32)((s32)((u32)(g64[(((u32)(s32)(signed char)(0x80000000u) * x0)) & 7u] >> 20)) >> (((x3 | b)) & 31u))) & 15u] + (u32)((s32)(0xffffffffu) >> ((x3) & 31u))) : (u32)((s32)((x2 & 0x9a04u)) % (s32)((((u32)((s32)(x3) >> ((b) & 31u))) & 0x7fffu) | 1u)));
            /* w, x1 and b do not change in this loop, so each pass stores the same value in the
               same element. The line above reads g16 first, so from the second pass on it can see
               this store. */
            g16[((u32)(w >> 21)) & 15u] = (u16)(((u32)(s32)(signed char)(x1) & (0xaf01u + b)));
            x2 += i2;
        }
    }
    /* The divisor is 0 | 1 or 1 | 1, so the remainder is 0 and x0 becomes 0 whatever the loops
       left in it. */
    x0 = ((u32)((s32)((x1 * 0xffffffffu)) % (s32)((((u32)(x2 > (s32)x3)) & 0x7fffu) | 1u)) << ((((0xffffffffu ? 0x3100u : x1) | x2)) & 31u));
    /* The second recursion has depth 0 and returns 0x5429, so x3 is 1 unless the first one returns
       that value. */
    x3 = ((u32)((s32)recurse((x2) & 15u, x3) != recurse((0x1000u) & 15u, 0x5429u)) & 0xffffffffu);
    return x0 ^ x1 ^ x2 ^ x3 ^ (u32)w ^ (u32)(w >> 32);
}

NOINLINE u32 f1(u32 a, u32 b)
{
    u32 x0 = a ^ 0x9d19u, x1 = b + 0x8e4e8f91u, x2 = a * 3u, x3 = 0xffffffffu;
    u64 w = ((u64)a << 32) | b;
    /* The amount is sign-extended to 64 bits, so one with bit 31 set raises w and affects its
       upper half too. */
    w -= (u64)(s64)(s32)((recurse((b) & 15u, x3) ? (0x3a37u + x3) : (u32)(w >> 9)));
    /* x3 is all ones, so the value is negative, and shifting it by 1 leaves it nonzero: the first
       branch runs. */
    if ((u32)((s32)((x3 ^ 0x50afu)) >> (((u32)(0x80000000u >= (s32)0x10f9u)) & 31u))) {
        w ^= w >> 9;
        x2 = x2;
    } else {
        x1 = x1;
        x1 = (u32)(w >> 26);
    }
    /* x1 / 0xffffffff is 0 unless x1 is all ones, so the store is usually w itself. The inner
       shift count is 0 for a nonnegative x0 and 31 for a negative one, which makes the index 0 or
       7 in the latter case. */
    g64[((u32)((s32)((x0 & b)) >> (((u32)((s32)(x0) >> ((x3) & 31u))) & 31u))) & 7u] = (u64)(w ^ (u64)(((x1 / ((0xffffffffu) | 1u)) * (u32)((s32)b <= x2))));
    if ((u32)(g64[((u32)(s32)(signed char)((u32)g16[(0x80000000u) & 15u])) & 7u] >> 47)) {
        x0 = x1;
        /* x3 is still all ones, so the difference is x2 + 1 and the condition fails only for x2 =
           0xfffffffe. */
        if ((0xffffffffu ^ (x2 - x3))) {
            until_zero(&x3, (u32)((s32)(u32)(g64[(0x80000000u) & 7u] >> 7) == (u32)((s32)x2 <= a)));
            until_zero(&x1, ((x2 ? x3 : x0) | (x1 * 0x35c561f4u)));
        } else {
            until_zero(&x0, x3);
        }
    } else {
        x1 = (u32)((s32)(((5u - 6u) & b)) % (s32)((((u32)gs[(0xa93du) & 15u]) & 0x7fffu) | 1u));
    }
    switch (((u32)(s32)(signed char)((u32)gs[(((u32)((s32)a <= x2) | x2)) & 15u])) & 7u) {
    case 0:
        x0 = (0xbda2b46cu << ((((u32)(s32)(signed char)(0x489634fau) ? (u32)g16[(x1) & 15u] : (0x2d356132u >> ((x0) & 31u)))) & 31u));
        break;
    case 1:
        x3 = ((u32)gs[((u32)(w >> 18)) & 15u] - (u32)g8[(((x1 | 0xe0a8u) * (u32)((s32)(x0) % (s32)(((a) & 0x7fffu) | 1u)))) & 31u]);
        for (u32 i2 = 0; i2 < 5u; ++i2) {
            /* The low four bits of the constant are zero, so x3 keeps its value through the loop. */
            until_zero(&x3, 0x80000000u);
            /* Both sides of the second comparison are 0, so it is true and the element gets w ^ 1.
               The index is 0 or 1 and does not change between passes. */
            g64[((u32)((s32)(u32)(s32)(short)(x3) <= (x3 * x0))) & 7u] = (u64)(w ^ (u64)((u32)((s32)(x3 ^ x3) >= (0xf703u & 0x80000000u))));
            until_zero(&x2, x1);
            x1 += i2;
        }
        break;
    case 2:
        x3 = (u32)g16[(1u) & 15u];
        x0 = x3;
        break;
    case 3:
        switch (((u32)(w >> 22)) & 7u) {
        case 0:
            until_zero(&x2, (u32)((s32)(b * x2) <= 0x9758u));
            x1 = ((u32)g16[((u32)(w >> 15)) & 15u] | (u32)((s32)((x1 >> ((b) & 31u))) >> ((x0) & 31u)));
            break;
        case 1:
            until_zero(&x3, 0xd3ccbbe9u);
            x0 = (u32)g8[((u32)((s32)((b + x2)) >> ((x1) & 31u))) & 31u];
            break;
        case 2:
            until_zero(&x3, (x2 << (((u32)((s32)(x0) >> ((x3) & 31u))) & 31u)));
            x0 = ((0xe259ce2eu << (((x3 & x0)) & 31u)) * (0x652fu * (0x3221u / ((x1) | 1u))));
            break;
        case 3:
            x3 = ((u32)((s32)((b ^ 0xa5b5cf29u)) >> (((x2 | 0xd2006f21u)) & 31u)) ^ ((0x80000000u >> ((0x499382a0u) & 31u)) | (u32)g32[(((u32)(0x3daeu != (s32)b) ^ (x1 << ((x2) & 31u)))) & 15u]));
            /* f0 does not call back into f1, so this nesting ends. Its array stores stay even
               though only its result is used here. */
            until_zero(&x2, f0((x0 % ((x3) | 1u)), b));
            break;
        case 4:
            x1 = (((u32)((s32)(x1) / (s32)(((x2) & 0x7fffu) | 1u)) ^ recurse((a) & 15u, a)) & 0x78bed4b0u);
            x0 = 0x80000000u;
            break;
        case 5:
            /* The constant condition is nonzero, so the element is x2 & 15. */
            g16[((0x80000000u ? x2 : (x0 << ((x0) & 31u)))) & 15u] = (u16)(0xa92du);
            w = (w << 26) | (w >> 38);
            break;
        default:
            x0 ^= 0x5a5au;
        }
        break;
    case 4:
        x1 = x0;
        break;
    default:
        x0 ^= 0x5a5au;
    }
    return x0 ^ x1 ^ x2 ^ x3 ^ (u32)w ^ (u32)(w >> 32);
}

typedef u32 (*Fn)(u32, u32);
static Fn const table[4] = {f0, f1, f0, f1};

NOINLINE u32 f2(u32 a, u32 b)
{
    u32 x0 = a ^ 0u, x1 = b + 0xf8f89f6du, x2 = a * 3u, x3 = 0x80000000u;
    u64 w = ((u64)a << 32) | b;
    /* A multiplication does not short-circuit: f0 runs and makes its stores for b = 0 too,
       although the product then selects the else branch. */
    if ((b * f0(0x29d8u, x1))) {
        until_zero(&x0, (a & (0xffffffffu | a)));
        /* Overwrites the x0 that the line above stepped through until_zero. */
        x0 = (((u32)(w >> 40) + (0x2e96bc59u * a)) - (u32)(w >> 7));
    } else {
        switch (((u32)g16[((u32)gs[(0x5a37u) & 15u]) & 15u]) & 7u) {
        case 0:
            x0 = 9u;
            break;
        case 1:
            x0 = x2;
            until_zero(&x3, ((u32)(w >> 31) << ((a) & 31u)));
            break;
        case 2:
            until_zero(&x0, 7u);
            break;
        case 3:
            x0 = 0x59d5d299u;
            break;
        case 4:
            g16[((u32)((s32)((a - x3)) >> (((x2 % ((0xaddcu) | 1u))) & 31u))) & 15u] = (u16)((u32)((s32)((x1 - x2)) >> ((0u) & 31u)));
            break;
        case 5:
            x0 = x1;
            break;
        default:
            x0 ^= 0x5a5au;
        }
    }
    x1 = (u32)(g64[(((b >> ((x3) & 31u)) + x2)) & 7u] >> 9);
    /* Bits 24 to 55 of w replace the x0 of both branches; the next line then consumes this value. */
    x0 = (u32)((s32)((u32)(w >> 24)) >> ((((a & a) << (((b - a)) & 31u))) & 31u));
    /* The signed char widens to 0xffffffe2. b << 4 ends in four zero bits and exceeds that only as
       0xfffffff0, so the index is 1 when the low 28 bits of b are all ones and 0 otherwise. */
    x0 = ((u32)(g64[((u32)((b << ((4u) & 31u)) > (s32)(u32)(s32)(signed char)(0xa3e2u))) & 7u] >> 35) + (u32)((s32)((x0 | x0)) >> ((b) & 31u)));
    return x0 ^ x1 ^ x2 ^ x3 ^ (u32)w ^ (u32)(w >> 32);
}

NOINLINE u32 f3(u32 a, u32 b)
{
    u32 x0 = a ^ 0xb0a51e30u, x1 = b + 0x76e8u, x2 = a * 3u, x3 = 0xffffffffu;
    u64 w = ((u64)a << 32) | b;
    for (u32 i1 = 0; i1 < 5u; ++i1) {
        /* x2 restarts from a in every pass, so it leaves the loop as a + 4 and not as a + 10. Only
           w carries state from pass to pass. */
        x2 = a;
        w ^= w >> 2;
        x2 += i1;
    }
    /* x3 is all ones, so this sets g32[15] to 0xffffffff, which random_main later adds in. */
    g32[(x3) & 15u] = (u32)(x3);
    x1 = x2;
    /* Swaps the two halves of w. The return line XORs both halves, so its result is the same in
       either order. */
    w = (w << 32) | (w >> 32);
    /* x1 was copied from x2, so the two cancel in this XOR. */
    return x0 ^ x1 ^ x2 ^ x3 ^ (u32)w ^ (u32)(w >> 32);
}

u32 random_main(void)
{
    u32 state = 0xcbce0c36u;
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
    u32 sum = 0;
    /* The stores of one round are still there in the next, and the final array sums run only after
       the last round. */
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
