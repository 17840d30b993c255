/* Random program 2 for the recompiler's differential test (scripts/random_program.py). */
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
    /* Only the low four bits of v count: 8 takes four passes, 1 takes one and 16 takes none. */
    for (u32 n = v & 15u; n != 0; n >>= 1)
        *x = (*x << 1) ^ (*x >> 3) ^ n;
}

NOINLINE u32 recurse(u32 n, u32 v)
{
    if (n == 0)
        return v;
    /* The XOR after the call keeps v live in every frame; n = 0 returns v unchanged. */
    return recurse(n - 1, v * 2654435761u + n) ^ (v >> 7);
}

NOINLINE u32 f0(u32 a, u32 b)
{
    u32 x0 = a ^ 0x5cc36c27u, x1 = b + 3u, x2 = a * 3u, x3 = 1u;
    u64 w = ((u64)a << 32) | b;
    for (u32 i1 = 0; i1 < 7u; ++i1) {
        /* w does not change here, so every pass yields the top seven bits of a. x3 ends at 1 + 21
           = 22. */
        x2 = (u32)(w >> 57);
        x3 += i1;
    }
    /* The left side is 0xf0caeef1, since the comparison is true. The recursion depth is 0x681b &
       15 = 11. */
    x2 = (((u32)(0x80000000u >= 0x80000000u) ^ (0xffffffffu & 0xf0caeef0u)) << ((recurse(((u32)(s32)(short)(0x681bu)) & 15u, (x3 - b))) & 31u));
    return x0 ^ x1 ^ x2 ^ x3 ^ (u32)w ^ (u32)(w >> 32);
}

NOINLINE u32 f1(u32 a, u32 b)
{
    u32 x0 = a ^ 0x80000000u, x1 = b + 0xb310b730u, x2 = a * 3u, x3 = 0x40c270b0u;
    u64 w = ((u64)a << 32) | b;
    /* The comparison fails only for b = 0, so x0 is 0 then and 0x40c270b0 otherwise. */
    x0 = (x3 * (u32)((0xffffffffu | x3) != (0xffffffffu - b)));
    return x0 ^ x1 ^ x2 ^ x3 ^ (u32)w ^ (u32)(w >> 32);
}

typedef u32 (*Fn)(u32, u32);
static Fn const table[4] = {f0, f1, f0, f1};

NOINLINE u32 f2(u32 a, u32 b)
{
    u32 x0 = a ^ 0x90e03610u, x1 = b + 0xe8bfu, x2 = a * 3u, x3 = 1u;
    u64 w = ((u64)a << 32) | b;
    /* x3 is 1 here, so the condition holds for every a. */
    if ((x3 | (0xffffffffu & x0))) {
        /* x0 ^ a gives back the constant 0x90e03610, whose low four bits are 0. The recursion
           returns the comparison itself, so case 1 runs when x0 is at most 0x542f18a9 unsigned,
           and case 0 otherwise. */
        switch ((recurse(((x0 ^ a)) & 15u, (u32)((s32)x0 <= 0x542f18a9u))) & 7u) {
        case 0:
            until_zero(&x1, 0xffffffffu);
            break;
        case 1:
            until_zero(&x1, (u32)((s32)((0x80000000u + b)) >> (((x0 ^ x0)) & 31u)));
            until_zero(&x0, a);
            break;
        case 2:
            until_zero(&x2, f1((x0 % ((x2) | 1u)), (u32)(w >> 53)));
            until_zero(&x1, 8u);
            break;
        default:
            x0 ^= 0x5a5au;
        }
    } else {
        x2 = (u32)(w >> 9);
        g8[(((u32)(s32)(signed char)(x2) + (u32)((s32)(x0) >> ((0x2a9u) & 31u)))) & 31u] = (u8)((u32)((b * x2) < (s32)(x2 & x2)));
    }
    for (u32 i1 = 0; i1 < 7u; ++i1) {
        /* g64 holds 32-bit seeds and nothing here stores to it, so the shift by 46 gives 0. x1 is
           0 in the inner loop and 6 after the last pass. */
        x1 = (x0 & (u32)(g64[((u32)((0xb6bcu * x3) >= (s32)(u32)((s32)a > a))) & 7u] >> 46));
        for (u32 i2 = 0; i2 < 2u; ++i2) {
            /* Stores x3 before it is raised; over the seven outer passes x3 goes from 1 to 8. */
            gs[(((u32)g8[(((u32)(s32)(short)(0x1dcdu) + (0xffffffffu >> ((x2) & 31u)))) & 31u] + (x2 * x1))) & 15u] = (s32)(x3);
            x3 += i2;
        }
        x1 += i1;
    }
    for (u32 i1 = 0; i1 < 2u; ++i1) {
        for (u32 i2 = 0; i2 < 6u; ++i2) {
            /* table has four entries, so a & 3 is a valid index. f0 and f1 write no globals and
               get the same arguments in each pass, so the six XORs cancel and x0 is as it was
               before the inner loop. */
            x0 ^= table[(a) & 3u]((b % ((a) | 1u)), (0xc7ec30f0u - b));
            /* Twelve rotations by 5 make 60 bits in all, the same as one rotation right by 4. */
            w = (w << 5) | (w >> 59);
            /* The left side is 0, and the comparison is unsigned, so the index is 1 for b = 0 and
               0 otherwise. */
            g32[((u32)((0x80000000u & 0xea14u) >= (s32)(b << ((0x80000000u) & 31u)))) & 15u] = (u32)(x3);
            x3 += i2;
        }
        g8[((8u ? (u32)(a > (s32)x2) : (b % ((x3) | 1u)))) & 31u] = (u8)((x2 >> (((a >> ((5u) & 31u))) & 31u)));
        x2 = ((0xffffffffu << ((a) & 31u)) + 0xf76au);
        x0 += i1;
    }
    return x0 ^ x1 ^ x2 ^ x3 ^ (u32)w ^ (u32)(w >> 32);
}

u32 random_main(void)
{
    u32 state = 0x3e1d8a1eu;
    for (u32 i = 0; i < 16u; ++i) {
        /* The five fills share one state, so their order is part of the expected result. */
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
    /* sum is both the running hash and the next b, so a wrong round also changes the rounds after
       it. */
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
    return sum;
}

int main(void)
{
    return (int)random_main();
}
