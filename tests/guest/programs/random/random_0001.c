/* Random program 1 for the recompiler's differential test (scripts/random_program.py). */
typedef int s32;
typedef unsigned int u32;
typedef unsigned short u16;
typedef unsigned char u8;
typedef long long s64;
typedef unsigned long long u64;

#define NOINLINE __attribute__((noinline))

/* The array lengths are powers of two, so masking an index with 15, 31 or 7 keeps it in bounds.
   The arrays live across calls and random_main adds them to its sum, which makes a wrong store
   visible. */
static u32 g32[16];
static s32 gs[16];
static u16 g16[16];
static u8 g8[32];
static u64 g64[8];

/* A data-dependent loop of bounded length. */
NOINLINE void until_zero(u32* x, u32 v)
{
    /* At most four passes: 15 gives n = 15, 7, 3, 1. A v whose low four bits are zero leaves *x
       alone. With *x = 1 and v = 2 the passes give 0 and then 1. */
    for (u32 n = v & 15u; n != 0; n >>= 1)
        *x = (*x << 1) ^ (*x >> 3) ^ n;
}

NOINLINE u32 recurse(u32 n, u32 v)
{
    /* v is needed after the inner call returns, so each level has to preserve it. Callers mask n
       with 15, which bounds the depth. recurse(1, 0) is recurse(0, 1) ^ 0 = 1. */
    if (n == 0)
        return v;
    return recurse(n - 1, v * 2654435761u + n) ^ (v >> 7);
}

NOINLINE u32 f0(u32 a, u32 b)
{
    u32 x0 = a ^ 0x80000000u, x1 = b + 0x80000000u, x2 = a * 3u, x3 = 6u;
    u64 w = ((u64)a << 32) | b;
    /* Shift counts are masked with 31 because C leaves a shift by 32 or more undefined. Selector
       values 6 and 7 go to default. */
    switch (((u32)g32[(((x2 - x0) << (((u32)gs[((u32)(w >> 14)) & 15u]) & 31u))) & 15u]) & 7u) {
    case 0:
        /* Rotates left by 29; the two counts add up to 64. */
        w = (w << 29) | (w >> 35);
        switch ((x0) & 7u) {
        case 0:
            x0 = 0x80000000u;
            break;
        case 1:
            /* g64 is seeded with 32-bit values and no function here stores to it, so the shifts by
               45, 54 and 43 give 0. The recursion then has depth 0 and returns a. The result is a,
               or 0 when b is 0xffffffff. */
            x0 = ((u32)((s32)((b ^ 0xffffffffu)) >> (((u32)(g64[(((u32)(s32)(short)(b) >> (((u32)(s32)(signed char)(0xffffffffu)) & 31u))) & 7u] >> 45)) & 31u)) ? recurse(((u32)(g64[((u32)g32[(b) & 15u]) & 7u] >> 54)) & 15u, (0xffffffffu ? a : b)) : (u32)(g64[((u32)((x0 + x3) == 0x449cu)) & 7u] >> 43));
            break;
        case 2:
            until_zero(&x3, a);
            break;
        case 3:
            x2 = 0x921ebce6u;
            break;
        default:
            x0 ^= 0x5a5au;
        }
        break;
    case 1:
        for (u32 i2 = 0; i2 < 1u; ++i2) {
            until_zero(&x0, a);
            /* The low four bits of the argument are zero, so this call changes nothing. */
            until_zero(&x3, 0x80000000u);
            x2 += i2;
        }
        x3 = (u32)(w >> 40);
        break;
    case 2:
        for (u32 i2 = 0; i2 < 5u; ++i2) {
            until_zero(&x1, 0xffffffffu);
            x1 = x2;
            /* x1 equals x2 here, so the left factor is 0x80000000. The recursion has depth 0 and
               returns 0xffffffff, which exceeds any b >> 11 in the unsigned comparison, so the
               right factor is 1. After the last pass x3 is 0x80000004. */
            x3 = (((x2 ^ 0x80000000u) ^ (x2 | x1)) * (u32)((s32)recurse((0x80000000u) & 15u, 0xffffffffu) > (b >> ((0xb14bu) & 31u))));
            x3 += i2;
        }
        if (((u32)(w >> 32) >> ((recurse((0xf59dc887u) & 15u, x3)) & 31u))) {
            until_zero(&x3, (u32)((s32)x2 >= (s32)x2));
            x1 = x2;
        } else {
            /* Masking with 0x7fff and setting bit 0 keeps a signed divisor between 1 and 32767.
               That rules out division by zero and the overflow of 0x80000000 / -1. */
            x1 = (((u32)(b != a) << (((a & x2)) & 31u)) ? ((u32)((s32)(0x80000000u) / (s32)(((0x80000000u) & 0x7fffu) | 1u)) % (((u32)(w >> 37)) | 1u)) : x1);
            /* The constant sets the low four index bits, so this store goes to g16[15]. */
            g16[(((x2 ? b : x1) | 0xa2cfu)) & 15u] = (u16)(0xffffffffu);
        }
        break;
    case 3:
        w ^= w >> 15;
        /* Element 9. a << 21 has a zero low byte and the constant condition picks x1, so the
           stored byte is the low byte of b. */
        g8[(0x38e9u) & 31u] = (u8)(((a << ((0xa03a1915u) & 31u)) + (0x299bf22du ? x1 : x3)));
        break;
    case 4:
        for (u32 i2 = 0; i2 < 7u; ++i2) {
            until_zero(&x1, ((u32)((s32)(x2) >> ((x2) & 31u)) - (u32)((s32)(0x80000000u) >> ((x1) & 31u))));
            x0 = x1;
            x3 = 0x3e2e7c4u;
            x0 += i2;
        }
        break;
    case 5:
        switch ((recurse(((x0 % ((a) | 1u))) & 15u, (u32)(x1 != b))) & 7u) {
        case 0:
            x2 = (a ? (u32)(0xbe9f0a63u >= (s32)(x0 ? 0x80000000u : x2)) : ((u32)((s32)(a) >> ((0u) & 31u)) + (0x80000000u * x1)));
            x0 = (u32)(s32)(signed char)((u32)((s32)(0x18143722u) >> (((u32)(g64[(((0x80000000u ^ x0) * (0x45cdu ^ x3))) & 7u] >> 8)) & 31u)));
            break;
        case 1:
            /* The divisor is 0 | 1 or 1 | 1, so the remainder is 0. */
            x2 = (a % (((u32)(x2 < (b ? x3 : x1))) | 1u));
            break;
        case 2:
            g8[(0x1ebbu) & 31u] = (u8)(((u32)((s32)(0x8d27u) >> ((x2) & 31u)) % ((x2) | 1u)));
            break;
        default:
            x0 ^= 0x5a5au;
        }
        /* Replaces any x2 set by the inner switch. The shift by 60 yields 0, which leaves bits 13
           to 44 of w. */
        x2 = ((u32)(w >> 13) - (u32)(g64[(((0x231u * x0) * (u32)(g64[(x0) & 7u] >> 62))) & 7u] >> 60));
        break;
    default:
        x0 ^= 0x5a5au;
    }
    /* The inner comparison asks whether 0 or 1 exceeds 0x227c and gives 0. x2 therefore becomes 1
       unless it equalled the value XORed into it. */
    x2 = (u32)((s32)(u32)((s32)(u32)((s32)x1 <= (s32)4u) > (0x89f0u >> ((2u) & 31u))) != (s32)(x2 ^ (x0 ? 0x450eu : 0u)));
    return x0 ^ x1 ^ x2 ^ x3 ^ (u32)w ^ (u32)(w >> 32);
}

NOINLINE u32 f1(u32 a, u32 b)
{
    u32 x0 = a ^ 2u, x1 = b + 0x37845506u, x2 = a * 3u, x3 = 0xef8f6f23u;
    u64 w = ((u64)a << 32) | b;
    w += ((u64)((a >> (((u32)(s32)(short)(0xcd55924fu)) & 31u))) << 16) | ((x2 ^ x0));
    for (u32 i1 = 0; i1 < 5u; ++i1) {
        /* Each pass feeds the previous x3 back through the inner remainder, while x1 grows by 10
           in total over the five passes. */
        x3 = (u32)((s32)((0x80000000u >> (((u32)((s32)(x1) / (s32)(((b) & 0x7fffu) | 1u))) & 31u))) / (s32)((((u32)((s32)((u32)((s32)(x0) % (s32)(((x3) & 0x7fffu) | 1u))) % (s32)((((u32)((s32)x2 != (s32)x1)) & 0x7fffu) | 1u))) & 0x7fffu) | 1u));
        x1 += i1;
    }
    return x0 ^ x1 ^ x2 ^ x3 ^ (u32)w ^ (u32)(w >> 32);
}

typedef u32 (*Fn)(u32, u32);
static Fn const table[4] = {f0, f1, f0, f1};

NOINLINE u32 f2(u32 a, u32 b)
{
    u32 x0 = a ^ 0xffffffffu, x1 = b + 0xffffffffu, x2 = a * 3u, x3 = 0xffffffffu;
    u64 w = ((u64)a << 32) | b;
    switch ((((u32)g8[(0xffffffffu) & 31u] >> ((x1) & 31u))) & 7u) {
    case 0:
        /* x3 * x3 wraps to 1, so the second choice is the low bit of x2. */
        x0 = (((x1 | 0xb9126ceau) + (u32)g16[(((u32)((s32)b <= (s32)x0) << (((0xffffffffu & 0xb752f9c6u)) & 31u))) & 15u]) ? a : (x2 & (x3 * x3)));
        break;
    case 1:
        until_zero(&x0, (u32)(g64[((u32)((s32)(0x80000000u) / (s32)((((0xffffffffu + x1)) & 0x7fffu) | 1u))) & 7u] >> 23));
        break;
    case 2:
        w += ((u64)(x3) << 2) | ((u32)g32[((u32)g16[(((u32)(x1 < 0xbfbaf77du) / (((u32)(s32)(signed char)(9u)) | 1u))) & 15u]) & 15u]);
        break;
    case 3:
        /* The index quotient is 0, and -1 % 32767 is -1, so the right operand is x0 + 1. */
        x0 = ((u32)(s32)(signed char)((u32)g8[(((5u ^ 0xffffffffu) / ((0xffffffffu) | 1u))) & 31u]) | (x0 - (u32)((s32)(x3) % (s32)(((0xffffffffu) & 0x7fffu) | 1u))));
        if ((u32)((s32)x1 < (s32)(x2 + x1))) {
            w += ((u64)((u32)((0x98255bb4u + x0) > (0x80000000u ? x2 : x2))) << 10) | ((u32)(s32)(short)(0x80000000u));
        } else {
            until_zero(&x3, x1);
            x2 = (u32)((u32)g32[(((u32)(w >> 46) * 0x71bbcfeau)) & 15u] < (s32)((u32)g32[((u32)(w >> 8)) & 15u] + x3));
        }
        break;
    case 4:
        /* x3 is all ones, so this recursion runs at the full depth of 15. */
        w += ((u64)(recurse(((b | x3)) & 15u, a)) << 3) | ((x3 - 4u));
        break;
    case 5:
        x0 = x3;
        break;
    default:
        x0 ^= 0x5a5au;
    }
    g8[((u32)(w >> 45)) & 31u] = (u8)(((x0 * x1) - (b >> ((x3) & 31u))));
    return x0 ^ x1 ^ x2 ^ x3 ^ (u32)w ^ (u32)(w >> 32);
}

NOINLINE u32 f3(u32 a, u32 b)
{
    u32 x0 = a ^ 0xffffffffu, x1 = b + 3u, x2 = a * 3u, x3 = 0x6678u;
    u64 w = ((u64)a << 32) | b;
    /* The product has only bit 31 left, so the divisor is 1 and x3 becomes 0. */
    x3 = (u32)((s32)(((u32)((s32)(x0) >> ((b) & 31u)) << ((x0) & 31u))) % (s32)((((0x80000000u * x0)) & 0x7fffu) | 1u));
    x0 = (u32)((x3 ^ x0) >= (u32)gs[(1u) & 15u]);
    /* The shifted constant is zero only for a count of 31; for other counts the mask is all ones
       and x1 becomes x2 - x0. */
    x1 = ((x2 - (u32)(s32)(short)(x0)) & ((0xf8488212u << ((x1) & 31u)) ? (x1 | 0xffffffffu) : (0xffffffffu * 0x485444cfu)));
    x1 = (((x1 << ((x1) & 31u)) | (x2 ^ 2u)) & x1);
    until_zero(&x3, ((0xffffffffu / ((x1) | 1u)) & f2(x1, x1)));
    x2 = (((x0 & x1) - f0(0x94d4u, 0x80000000u)) ^ ((u32)gs[(((u32)(s32)(signed char)(0x80000000u) >> ((x2) & 31u))) & 15u] & b));
    /* The constant picks b, so x2 is b + b - (b >> 1); b = 4 gives 6. The x2 from the line above
       drops out, but the array stores made by f0 there remain. */
    x2 = (b + ((0xcb32u ? b : x2) - (u32)((s32)(b) >> ((1u) & 31u))));
    return x0 ^ x1 ^ x2 ^ x3 ^ (u32)w ^ (u32)(w >> 32);
}

u32 random_main(void)
{
    u32 state = 0x1ad40229u;
    for (u32 i = 0; i < 16u; ++i) {
        /* One state runs through all five fills, so changing their order or a length changes the
           later arrays. */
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
    /* Each round takes the previous sum as b and sees the arrays as the earlier rounds left them. */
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
    /* Both halves are added, so the upper 32 bits of an element also count. */
    for (u32 i = 0; i < 8u; ++i)
        sum = sum * 33u + (u32)g64[i] + (u32)(g64[i] >> 32);
    return sum;
}

int main(void)
{
    return (int)random_main();
}
