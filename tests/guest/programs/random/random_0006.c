/* Random program 6 for the recompiler's differential test (scripts/random_program.py). */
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
    /* n is halved until it is gone, so v = 9 gives 9, 4, 2, 1. Bits of v above the low four have
       no effect. */
    for (u32 n = v & 15u; n != 0; n >>= 1)
        *x = (*x << 1) ^ (*x >> 3) ^ n;
}

NOINLINE u32 recurse(u32 n, u32 v)
{
    if (n == 0)
        return v;
    /* Each level mixes in its own v after the deeper result is back. The depth equals n, which
       callers limit to 15, and n = 0 returns v unchanged. */
    return recurse(n - 1, v * 2654435761u + n) ^ (v >> 7);
}

NOINLINE u32 f0(u32 a, u32 b)
{
    u32 x0 = a ^ 7u, x1 = b + 0x80000000u, x2 = a * 3u, x3 = 0x7721u;
    u64 w = ((u64)a << 32) | b;
    x0 = x2;
    /* The inner "| 1u" prevents division by zero, the outer one a zero modulus. For a = 0 the
       modulus is 0x96ac828f, the remainder 0x80007721, the count 1, and x2 becomes 0x5d35e2d2. */
    x2 = (0xae9af169u << ((((x3 - 0x80000000u) % (((0x96ac828fu / ((x0) | 1u))) | 1u))) & 31u));
    for (u32 i1 = 0; i1 < 6u; ++i1) {
        /* The shift count works out to 18, so a nonzero x1 selects g32[4] and a zero x1 selects
           g32[0]. */
        if ((u32)g32[((u32)((s32)((x1 ? 0xf0d35d22u : x1)) >> (((u32)((s32)(0x7397u) >> ((0x7c43u) & 31u))) & 31u))) & 15u]) {
            x3 = (((u32)(b < (s32)x3) - 0x80000000u) - x2);
        } else {
            gs[((0u | 7u)) & 15u] = (s32)(0xe951u);
        }
        w ^= w >> 3;
        /* The signed quotient -1 / d is 0 unless d is 1, which happens when the low 15 bits of b
           are 0 or 1; then it is all ones. */
        x1 = (((a ? x3 : 0x80000000u) ? 0xfa7ec429u : x3) + ((x3 * x2) ^ (u32)((s32)(0xffffffffu) / (s32)(((b) & 0x7fffu) | 1u))));
        x0 += i1;
    }
    for (u32 i1 = 0; i1 < 4u; ++i1) {
        for (u32 i2 = 0; i2 < 6u; ++i2) {
            until_zero(&x2, (u32)((s32)(b) % (s32)((((u32)(w >> 54)) & 0x7fffu) | 1u)));
            /* This uses x2 as just scrambled by the call above, and the division below then
               shrinks x2, so the three steps cannot be swapped. */
            until_zero(&x1, x2);
            x2 = (x2 / (((x0 | x0)) | 1u));
            x1 += i2;
        }
        x1 += i1;
    }
    gs[(0xffffffffu) & 15u] = (s32)(((b - 9u) * (x1 * b)));
    g16[(x0) & 15u] = (u16)((0xc0cad785u + (u32)((s32)(x2) / (s32)(((0xde02u) & 0x7fffu) | 1u))));
    for (u32 i1 = 0; i1 < 5u; ++i1) {
        /* From the second pass on, x2 is 0xffffffff from the inner loop, so x2 + 0x2505 wraps to
           0x2504. */
        x1 = (((a & 0xf7114a9cu) + (x2 + 0x2505u)) * a);
        x0 = ((0x80000000u | (x2 ^ b)) + ((x0 ? 4u : 0x80000000u) ^ (0x390f61cu * 0xee7u)));
        for (u32 i2 = 0; i2 < 7u; ++i2) {
            x2 = 0xffffffffu;
            /* x2 is nonzero, so the inner index is 0 and gs[0] picks the g32 slot. x0, a and x3 do
               not change in this loop, so all seven passes store the same value. */
            g32[((u32)gs[((x2 ? (x2 ? 0x80000000u : a) : (a - b))) & 15u]) & 15u] = (u32)((u32)((s32)(x0) >> (((a | x3)) & 31u)));
            x1 += i2;
        }
        x0 += i1;
    }
    switch ((a) & 7u) {
    case 0:
        /* The selector is the same as the outer one, so it is 0 here too. */
        switch ((a) & 7u) {
        case 0:
            x2 = (u32)(w >> 20);
            x3 = (recurse(((x0 ? x2 : x2)) & 15u, (u32)((s32)(x0) >> ((a) & 31u))) >> ((b) & 31u));
            break;
        case 1:
            g16[(((u32)((s32)(x3) / (s32)(((x2) & 0x7fffu) | 1u)) << (((u32)(w >> 23)) & 31u))) & 15u] = (u16)(b);
            until_zero(&x0, ((u32)gs[((u32)(s32)(short)(0x80000000u)) & 15u] | (u32)((s32)(x1) >> ((0x41f64677u) & 31u))));
            break;
        case 2:
            until_zero(&x1, ((u32)((s32)a > x1) & (0xffffffffu - x0)));
            break;
        case 3:
            x2 = (u32)((s32)((u32)((s32)x1 == (s32)b) * (x2 | a)) >= ((u32)g32[((u32)(g64[(x1) & 7u] >> 18)) & 15u] / (((x1 | x3)) | 1u)));
            break;
        case 4:
            x2 = (u32)g32[(x1) & 15u];
            x1 = 1u;
            break;
        default:
            x0 ^= 0x5a5au;
        }
        until_zero(&x2, b);
        break;
    case 1:
        /* 0x80000000 - 0xffffffff wraps to 0x80000001, so the selector is 1 for any input. */
        switch ((((0xa4c8u ? 0x80000000u : a) - 0xffffffffu)) & 7u) {
        case 0:
            x3 = (u32)((s32)((u32)(x0 >= (s32)(u32)((s32)(x0) >> ((x3) & 31u)))) >> ((((u32)(s32)(signed char)(x3) - (x1 - x1))) & 31u));
            until_zero(&x0, ((5u + 0xa2029e7eu) + (u32)((s32)0x41b35df2u > (s32)x0)));
            break;
        case 1:
            /* Comparing x3 with itself gives 1, which makes the index odd. The outer comparison is
               unsigned, since x3 is u32, and leaves 0 or 1 in x0. */
            x0 = (u32)(x3 >= (s32)(x0 - (u32)g32[(((x0 >> ((a) & 31u)) | (u32)(x3 == (s32)x3))) & 15u]));
            break;
        case 2:
            x2 = (u32)(w >> 49);
            break;
        default:
            x0 ^= 0x5a5au;
        }
        break;
    case 2:
        for (u32 i2 = 0; i2 < 1u; ++i2) {
            x1 = ((x3 / ((b) | 1u)) - (8u ^ 0x8068d827u));
            x2 = (((0x4e9fu << ((a) & 31u)) ? (x1 - b) : (a * x1)) + x0);
            x1 += i2;
        }
        /* The shifted sign bit is never 0, so the comparison gives 1. The OR binds before the
           addition, so w grows by a - b, wrapped to 32 bits, with bit 0 set. */
        w += ((u64)((u32)((0x80000000u & 5u) != (u32)((s32)(0x80000000u) >> ((b) & 31u)))) << 0) | ((a - b));
        break;
    case 3:
        x3 = 0xac782f79u;
        break;
    default:
        x0 ^= 0x5a5au;
    }
    return x0 ^ x1 ^ x2 ^ x3 ^ (u32)w ^ (u32)(w >> 32);
}

NOINLINE u32 f1(u32 a, u32 b)
{
    u32 x0 = a ^ 0x2324u, x1 = b + 0x80000000u, x2 = a * 3u, x3 = 0x18cbf0dau;
    u64 w = ((u64)a << 32) | b;
    g16[(0x132eu) & 15u] = (u16)((u32)g32[((x3 ^ x3)) & 15u]);
    /* An arithmetic shift of -1 stays -1, so the index is the inverted low four bits of g16[10].
       If they are 3, slot 12 is read. */
    x3 = (u32)g32[(((u32)((s32)(0xffffffffu) >> ((x1) & 31u)) ^ (u32)g16[(x3) & 15u])) & 15u];
    /* Multiplying by 3 loses nothing modulo 2^32, so x2 is zero just when a is 0. */
    if (x2) {
        /* The upper halves of g64 are zero, so the slot is gs[0]; it receives a >> 5. f0 later
           reads gs[0] to choose where it writes in g32. */
        gs[((u32)(g64[(x3) & 7u] >> 48)) & 15u] = (s32)((u32)(w >> 37));
        x2 = 0xeb10u;
    } else {
        g8[(((x3 << ((a) & 31u)) & 0xffffffffu)) & 31u] = (u8)(((0xffffffffu & b) & 0x9e0bu));
    }
    return x0 ^ x1 ^ x2 ^ x3 ^ (u32)w ^ (u32)(w >> 32);
}

typedef u32 (*Fn)(u32, u32);
static Fn const table[4] = {f0, f1, f0, f1};

NOINLINE u32 f2(u32 a, u32 b)
{
    u32 x0 = a ^ 0x8197u, x1 = b + 8u, x2 = a * 3u, x3 = 0x2f58a1a9u;
    u64 w = ((u64)a << 32) | b;
    if (0x80000000u) {
        x3 = (((u32)((s32)b >= (s32)a) - (a | 0xa7au)) | x1);
        g8[(1u) & 31u] = (u8)(b);
    } else {
        until_zero(&x1, ((0x80000000u | a) ? (a | 0x80000000u) : 0u));
        switch ((((u32)((s32)b >= (s32)a) - x2)) & 7u) {
        case 0:
            x0 = (x2 ? ((u32)(b > x2) * x3) : a);
            x2 = (((a << ((b) & 31u)) + (x3 >> ((0x80000000u) & 31u))) ^ ((x0 << ((a) & 31u)) & (u32)(w >> 11)));
            break;
        case 1:
            x1 = a;
            break;
        case 2:
            until_zero(&x0, ((u32)((s32)x3 < (s32)x2) * (b / ((0x80000000u) | 1u))));
            until_zero(&x1, 0xffffffffu);
            break;
        case 3:
            x1 = (u32)g8[(((0x86f9u | x2) ^ x3)) & 31u];
            break;
        case 4:
            until_zero(&x0, ((u32)((s32)(x1) >> ((0x80000000u) & 31u)) | (x0 ? a : 0x7fbd76b4u)));
            break;
        default:
            x0 ^= 0x5a5au;
        }
    }
    /* f1 runs for its writes as well as its value: it puts 0x68563ef in gs[0] and refreshes
       g16[14]. The unsigned comparison then picks g32[0] or g32[1]. */
    x0 = (u32)g32[((u32)(x1 >= f1(0xd0ac7df2u, x3))) & 15u];
    if ((0xffffffffu ^ (8u << ((0xa1dcfb17u) & 31u)))) {
        /* The shift by 56 gives 0, so the else arm follows, but both calls still change the
           globals. f1 must run first: it leaves gs[0] at 0x4000000, whose low four bits make f0
           write g32[0]. */
        if ((u32)(g64[(f0(f1(0x80000000u, x1), (u32)(s32)(signed char)(0xffffffffu))) & 7u] >> 56)) {
            x1 = (u32)((s32)(((x0 + x3) << (((u32)((s32)(b) >> ((x2) & 31u))) & 31u))) >> (((f0(x2, b) << (((u32)(g64[(((u32)((s32)x1 > x2) ? (x2 & 1u) : x0)) & 7u] >> 45)) & 31u))) & 31u));
        } else {
            w -= (u64)(s64)(s32)(x1);
            /* The byte has low bits set just when x3 & 31 is 28 or more: 28 gives v = 8 and four
               rounds, 31 gives v = 1 and one round. Smaller counts leave x3 as it is. */
            until_zero(&x3, (u32)(s32)(signed char)((0x80000000u >> ((x3) & 31u))));
        }
    } else {
        for (u32 i2 = 0; i2 < 4u; ++i2) {
            until_zero(&x1, (u32)(s32)(signed char)((u32)((s32)b <= (s32)b)));
            x0 += i2;
        }
        if (x1) {
            until_zero(&x3, (u32)((x3 ? b : x1) >= (7u & 0x80000000u)));
        } else {
            w += ((u64)((u32)g32[(((6u | x2) << ((recurse((0xd819754bu) & 15u, x0)) & 31u))) & 15u]) << 11) | ((0x80000000u + x1));
        }
    }
    return x0 ^ x1 ^ x2 ^ x3 ^ (u32)w ^ (u32)(w >> 32);
}

u32 random_main(void)
{
    u32 state = 0x1f941e57u;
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
        /* The 32-bit value is zero-extended, so the upper half of each entry starts as zero. */
        g64[i] = (u64)(state ^ (state >> 13));
    }
    u32 sum = 0;
    /* The globals are not reset between rounds, so each round works on what the last one left
       behind. */
    for (u32 round = 0; round < 3u; ++round)
        sum = sum * 31u + f2(state + round, sum);
    /* These loops bring side effects into the result. Multiplying by 33 before each addition makes
       the sum depend on element order. */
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
