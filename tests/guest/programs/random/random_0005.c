/* Random program 5 for the recompiler's differential test (scripts/random_program.py). */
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
/* Seeding stores 32-bit values here and nothing else writes the array, so the upper half of each
   entry is zero and a right shift of 32 or more yields 0. */
static u64 g64[8];

/* A data-dependent loop of bounded length. */
NOINLINE void until_zero(u32* x, u32 v)
{
    /* The low four bits of v set the round count: v = 6 gives n = 6, 3, 1, so three rounds. A
       multiple of 16 leaves *x untouched, and four rounds is the maximum. */
    for (u32 n = v & 15u; n != 0; n >>= 1)
        *x = (*x << 1) ^ (*x >> 3) ^ n;
}

NOINLINE u32 recurse(u32 n, u32 v)
{
    if (n == 0)
        return v;
    /* The XOR runs after the inner call returns, so this is not a tail call. Callers mask n with
       15 to bound the depth. Example: recurse(1, 128) is (0x1bbcd880 + 1) ^ 1 = 0x1bbcd880. */
    return recurse(n - 1, v * 2654435761u + n) ^ (v >> 7);
}

NOINLINE u32 f0(u32 a, u32 b)
{
    u32 x0 = a ^ 4u, x1 = b + 0x80000000u, x2 = a * 3u, x3 = 0xffffffffu;
    u64 w = ((u64)a << 32) | b;
    /* The sum is zero just for b = 0 and b = 0x80000000, which give x0 = 2. Otherwise the top
       three bits of g64[7] are taken, which are 0. The "| 1u" keeps the divisor nonzero. */
    x0 = ((b + (b % ((b) | 1u))) ? (u32)(g64[(x3) & 7u] >> 61) : 2u);
    g8[(x0) & 31u] = (u8)(x2);
    /* x2 + a is 4a and the shift by 31 adds no low bits, so the slot is 0, 4, 8 or 12. With x3 all
       ones the value reduces to the low half of b + 1. */
    g16[(((a << ((0xffffffffu) & 31u)) | (x2 + a))) & 15u] = (u16)(((x3 - x1) * x3));
    /* Shifting left by 31 keeps just bit 0 of x2, and the arithmetic shift back cannot clear it,
       so this branch is taken exactly when a is odd. */
    if ((u32)((s32)((x2 << ((x3) & 31u))) >> ((x2) & 31u))) {
        for (u32 i2 = 0; i2 < 7u; ++i2) {
            x0 = ((u32)g8[(((b % ((x1) | 1u)) / (((u32)(s32)(signed char)(x2)) | 1u))) & 31u] | ((u32)((s32)(a) / (s32)(((x2) & 0x7fffu) | 1u)) | (x3 / ((8u) | 1u))));
            /* x2 is odd here, so x2 % (x2 | 1u) is 0 and until_zero runs no rounds. That keeps x2
               odd for the next pass too. */
            until_zero(&x2, (u32)((s32)((x2 % ((x2) | 1u))) >> (((0xffffffffu << ((b) & 31u))) & 31u)));
            x3 += i2;
        }
        /* The loop added 0 to 6 onto 0xffffffff, so x3 is 20 here. When b != a, just bits 2 and 4
           of the product can survive the mask. */
        x3 = ((x2 * (u32)g32[(((b / ((0x80000000u) | 1u)) | 0xb541u)) & 15u]) & ((u32)(b != a) ? (b & x3) : (u32)((s32)(x0) / (s32)(((a) & 0x7fffu) | 1u))));
    } else {
        x3 = 9u;
    }
    x2 = ((b ? (0xffffffffu >> ((a) & 31u)) : recurse((0xea2ffeb1u) & 15u, b)) ? recurse(((x0 | 6u)) & 15u, (u32)(a < (s32)x1)) : 0xd2129764u);
    x2 = (((0x22ecu | 0xda00u) + b) ? ((u32)((s32)(0x785eu) / (s32)(((x1) & 0x7fffu) | 1u)) + recurse((x1) & 15u, x0)) : ((u32)((s32)(0x4a8592cbu) % (s32)(((b) & 0x7fffu) | 1u)) % (((u32)((s32)(x0) / (s32)(((a) & 0x7fffu) | 1u))) | 1u)));
    return x0 ^ x1 ^ x2 ^ x3 ^ (u32)w ^ (u32)(w >> 32);
}

NOINLINE u32 f1(u32 a, u32 b)
{
    u32 x0 = a ^ 0x617f447cu, x1 = b + 0xffffffffu, x2 = a * 3u, x3 = 0x7526773du;
    u64 w = ((u64)a << 32) | b;
    x0 = 0xdc35004u;
    for (u32 i1 = 0; i1 < 4u; ++i1) {
        for (u32 i2 = 0; i2 < 7u; ++i2) {
            w ^= w >> 45;
            /* b is widened as a signed value, so b = 0xffffffff subtracts -1 and raises w by 1. */
            w -= (u64)(s64)(s32)(b);
            x2 += i2;
        }
        x1 += i1;
    }
    if (0xffffffffu) {
        /* x0 ends in hex digit 4 and the mask is 2, so v is 0 and x3 keeps its value. */
        until_zero(&x3, (x0 & (0xe5662732u & 2u)));
    } else {
        g16[(5u) & 15u] = (u16)((u32)(s32)(signed char)((a >> ((x0) & 31u))));
    }
    g8[((u32)g32[(((u32)(s32)(short)(b) ^ (x2 & 0xffffffffu))) & 15u]) & 31u] = (u8)(0xffffffffu);
    /* f0 also writes g8[0] and g16[12], so it must stay after the g8 store above. C leaves the
       operand order open, but g16[2], read on the left, is not a slot f0 can write. The result is
       0 or 1. */
    x3 = ((u32)(g64[((a - (u32)g16[(0xcc22u) & 15u])) & 7u] >> 9) & (u32)(f0(0xffffffffu, 0xffffffffu) >= (s32)(a >> ((a) & 31u))));
    if ((u32)gs[((u32)(w >> 25)) & 15u]) {
        g16[((u32)gs[(b) & 15u]) & 15u] = (u16)((u32)(g64[((u32)g32[((b ? x3 : b)) & 15u]) & 7u] >> 58));
        if (x0) {
            until_zero(&x2, (x0 & (0xffffffffu & 9u)));
            x0 = b;
        } else {
            until_zero(&x1, x0);
            until_zero(&x0, ((x0 << ((9u) & 31u)) ^ (u32)((s32)a > x1)));
        }
    } else {
        for (u32 i2 = 0; i2 < 2u; ++i2) {
            x2 = ((u32)((s32)x0 >= b) / (((u32)((s32)(a) >> (((0xffffffffu ^ b)) & 31u))) | 1u));
            x2 = x0;
            x3 += i2;
        }
    }
    return x0 ^ x1 ^ x2 ^ x3 ^ (u32)w ^ (u32)(w >> 32);
}

typedef u32 (*Fn)(u32, u32);
/* Even slots hold f0 and odd slots f1, so bit 0 of an index picks the function. Callers mask with
   3 to stay inside the table. */
static Fn const table[4] = {f0, f1, f0, f1};

NOINLINE u32 f2(u32 a, u32 b)
{
    u32 x0 = a ^ 0xe8a91158u, x1 = b + 3u, x2 = a * 3u, x3 = 0xffffffffu;
    u64 w = ((u64)a << 32) | b;
    /* The second shift count is nonzero just when x0 & 31 is 27 or more: 27 gives 16, 28 gives 8,
       and so on down to 31, which gives 1. */
    x3 = ((u32)((s32)((u32)((s32)(b) >> ((0x6f11u) & 31u))) >> (((0x80000000u >> ((x0) & 31u))) & 31u)) + (u32)g16[(x3) & 15u]);
    /* w >> 54 equals a >> 22, so this asks whether a is at least 0x400000. */
    if ((u32)(w >> 54)) {
        if (((0x3122u >> ((a) & 31u)) << (((u32)(w >> 13)) & 31u))) {
            until_zero(&x0, ((x1 ? 4u : b) - (u32)(w >> 16)));
        } else {
            until_zero(&x1, (u32)((s32)((0xffffffffu & x1)) % (s32)((((u32)(w >> 30)) & 0x7fffu) | 1u)));
        }
    } else {
        gs[((u32)((s32)(u32)(x3 >= (s32)x2) >= (u32)((s32)(x2) >> ((b) & 31u)))) & 15u] = (s32)((u32)(s32)(short)((u32)gs[(0xed73664u) & 15u]));
    }
    x1 = (u32)((s32)((u32)gs[((u32)(x2 >= (s32)6u)) & 15u] & (u32)(w >> 52)) == (s32)((a ^ x1) & (u32)g32[(x1) & 15u]));
    /* x1 is now 0 or 1. With 1, x0 becomes its own low three bits; with 0, it becomes all ones if
       a < b as signed numbers, else 0. */
    x0 = ((x0 & (x1 * 7u)) ^ ((0xffffffffu + x1) * (u32)((s32)a < (s32)b)));
    /* The constant is 0xae9f7658 after the subtraction, and its low three bits are clear, so the
       selector is 0 whatever w holds. */
    switch ((((0x2e9f7658u - 0x80000000u) & (u32)(w >> 1))) & 7u) {
    case 0:
        until_zero(&x2, ((x2 >> ((x0) & 31u)) ^ (x3 & b)));
        g16[(x1) & 15u] = (u16)((0x80000000u | (a + x2)));
        break;
    case 1:
        for (u32 i2 = 0; i2 < 2u; ++i2) {
            x1 = (u32)(s32)(short)(x3);
            g16[(((x3 + b) % (((u32)g32[(((0x448fca15u + 0xffffffffu) & (a % ((x0) | 1u)))) & 15u]) | 1u))) & 15u] = (u16)(7u);
            x2 += i2;
        }
        break;
    case 2:
        x0 = (((u32)((s32)0x80000000u >= (s32)0x80000000u) ? (a % ((x0) | 1u)) : (u32)((s32)(x2) % (s32)(((a) & 0x7fffu) | 1u))) >> (((0xffffffffu - (0xffffffffu / ((0xeceb4f8du) | 1u)))) & 31u));
        x1 ^= table[(recurse(((u32)(s32)(short)(x1)) & 15u, (0xffffffffu << ((b) & 31u)))) & 3u]((0xc179u | b), (u32)((s32)(a) >> ((3u) & 31u)));
        break;
    case 3:
        switch (((0x80000000u / (((0x80000000u & 9u)) | 1u))) & 7u) {
        case 0:
            until_zero(&x3, b);
            x2 = 0xffffffffu;
            break;
        case 1:
            until_zero(&x0, b);
            gs[(0x1d47u) & 15u] = (s32)(((a & x3) % (((x2 - x0)) | 1u)));
            break;
        case 2:
            x3 = ((a % (((x0 + b)) | 1u)) | f1((x3 ? x1 : 0x80000000u), f1(b, 0x7646u)));
            break;
        case 3:
            x2 = (u32)(w >> 11);
            until_zero(&x2, ((u32)((s32)b != (s32)9u) ? (u32)((s32)(x3) / (s32)(((0x80000000u) & 0x7fffu) | 1u)) : x3));
            break;
        case 4:
            x1 = x0;
            break;
        case 5:
            until_zero(&x0, (u32)((s32)(u32)(w >> 13) != (s32)(x1 / ((0xffffffffu) | 1u))));
            x0 = (x2 | 0x135au);
            break;
        default:
            x0 ^= 0x5a5au;
        }
        x3 = ((u32)(w >> 19) >> ((3u) & 31u));
        break;
    case 4:
        w += ((u64)(((u32)((s32)(9u) >> ((a) & 31u)) * (3u * 5u))) << 29) | ((u32)((s32)(2u) >> ((0xaf17u) & 31u)));
        for (u32 i2 = 0; i2 < 1u; ++i2) {
            x1 = b;
            x2 = (u32)(w >> 5);
            x2 = (((b / ((x3) | 1u)) << (((u32)(w >> 56)) & 31u)) * x0);
            x3 += i2;
        }
        break;
    case 5:
        x2 = (0xffffffffu << (((0x80000000u ^ x1)) & 31u));
        until_zero(&x3, x3);
        break;
    default:
        x0 ^= 0x5a5au;
    }
    switch (((x1 - b)) & 7u) {
    case 0:
        x3 = ((b ? (x2 ^ a) : (u32)((s32)(a) % (s32)(((b) & 0x7fffu) | 1u))) * ((u32)g8[(0x59d1u) & 31u] ? (0x132eu ^ 0xd6fc700cu) : (x2 * b)));
        break;
    case 1:
        x2 = (u32)g16[((u32)g16[(b) & 15u]) & 15u];
        x3 = (x2 % (((f1(0xcfb8e197u, 0x3812u) * b)) | 1u));
        break;
    case 2:
        x0 = (u32)(s32)(short)(((b - b) << ((b) & 31u)));
        g32[(x2) & 15u] = (u32)(b);
        break;
    case 3:
        for (u32 i2 = 0; i2 < 6u; ++i2) {
            /* The index is read again on each pass, so a store to g16[b & 15] redirects the next
               one. The stored half is 0 when x2 & 31 is 14 or less, else the low half of x2. */
            g16[((0xffffffffu & (u32)g16[(b) & 15u])) & 15u] = (u16)(((u32)((s32)(0x4845u) >> ((x2) & 31u)) ? 0x80000000u : (u32)((s32)(x2) >> ((0x591ff480u) & 31u))));
            x3 += i2;
        }
        break;
    default:
        x0 ^= 0x5a5au;
    }
    return x0 ^ x1 ^ x2 ^ x3 ^ (u32)w ^ (u32)(w >> 32);
}

NOINLINE u32 f3(u32 a, u32 b)
{
    u32 x0 = a ^ 0x91f1u, x1 = b + 0xffffffffu, x2 = a * 3u, x3 = 6u;
    u64 w = ((u64)a << 32) | b;
    x2 = ((u32)((s32)((0xbf29u - x0)) >> (((0xffffffffu - x3)) & 31u)) - 0x9387b683u);
    if ((u32)((u32)((s32)x1 >= 0x80000000u) < (s32)(0x6e01u | x0))) {
        /* x3 is 6, so the left side is 0x73d8. 5u << 31 wraps to 0x80000000, making the product 0
           for even x1 and 0x80000000 for odd x1; x0 is therefore 1 or 0. */
        x0 = (u32)((s32)(u32)(s32)(short)((x3 ? 0x73d8u : a)) >= (x1 * (5u << ((0xffffffffu) & 31u))));
    } else {
        for (u32 i2 = 0; i2 < 3u; ++i2) {
            until_zero(&x2, a);
            x3 = b;
            x3 += i2;
        }
    }
    /* 0xec77 has both low bits set, so slot 3 (f1) is called for any b. Its writes to g16 must
       land before the next statement reads that array. */
    x0 ^= table[((0xec77u | b)) & 3u]((0xffffffffu + 0xa1e4465u), x2);
    x2 = x1;
    x0 ^= table[(x1) & 3u]((u32)g16[((recurse((x2) & 15u, x0) << (((x2 + x3)) & 31u))) & 15u], (u32)(g64[((u32)((0x80000000u ^ b) < (s32)b)) & 7u] >> 22));
    x3 = ((u32)(s32)(short)((u32)((s32)0x80000000u >= (s32)x3)) / (((u32)(g64[(0xffffffffu) & 7u] >> 17)) | 1u));
    x2 = ((u32)((s32)(x0 + x3) == (u32)(w >> 10)) ? ((x1 << ((x3) & 31u)) | b) : ((x3 % ((x2) | 1u)) | (b ? x2 : 0xfed2029u)));
    return x0 ^ x1 ^ x2 ^ x3 ^ (u32)w ^ (u32)(w >> 32);
}

NOINLINE u32 f4(u32 a, u32 b)
{
    u32 x0 = a ^ 0x80000000u, x1 = b + 0xf9cfu, x2 = a * 3u, x3 = 0xffffffffu;
    u64 w = ((u64)a << 32) | b;
    x2 = 0x80000000u;
    /* w >> 38 is a >> 6, at most 26 bits wide, so the top bit from x2 never gets through the mask.
       The g32 slot is 10. */
    x3 = (((u32)(w >> 38) & (x1 | x2)) | (u32)g32[(0xd3bau) & 15u]);
    x1 = (((a ? b : x3) | (u32)(a == (s32)a)) / ((((u32)((s32)x2 <= a) ^ (x2 ? a : x2))) | 1u));
    x1 = 0xaec7880u;
    /* The a and 0x80000000 terms cancel, leaving 0xaec7880 ^ x3 ^ b, so a affects the result
       through x3 alone. */
    return x0 ^ x1 ^ x2 ^ x3 ^ (u32)w ^ (u32)(w >> 32);
}

u32 random_main(void)
{
    /* One state runs through all five fills, so reordering the loops or changing an array length
       changes every later value. */
    u32 state = 0x371ba98fu;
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
    /* The previous sum becomes b, chaining the rounds; the first round gets b = 0. */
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
    /* Both halves are added so that a change in either one reaches the sum. */
    for (u32 i = 0; i < 8u; ++i)
        sum = sum * 33u + (u32)g64[i] + (u32)(g64[i] >> 32);
    return sum;
}

int main(void)
{
    return (int)random_main();
}
