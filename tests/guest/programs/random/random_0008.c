/* Random program 8 for the recompiler's differential test (scripts/random_program.py --more-kinds). */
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
    /* Only the low four bits of v matter, so there are at most four passes: v = 13 runs with n =
       13, 6, 3, 1. When those bits are zero, *x is left as it was. */
    for (u32 n = v & 15u; n != 0; n >>= 1)
        *x = (*x << 1) ^ (*x >> 3) ^ n;
}

NOINLINE u32 recurse(u32 n, u32 v)
{
    if (n == 0)
        return v;
    /* The XOR happens after the inner call returns, so each level must keep its own v. For n = 1
       and v = 128 the inner value is 465361025, and XOR with 128 >> 7 = 1 gives 465361024. */
    return recurse(n - 1, v * 2654435761u + n) ^ (v >> 7);
}

static float gf[8];
/* Packing removes all padding: word sits at offset 1, half at 5, wide at 7, and an element takes
   15 bytes. Multi-byte fields are therefore often misaligned. */
static struct __attribute__((packed)) Packed {
    u8 tag;
    u32 word;
    u16 half;
    u64 wide;
} gp[4];
/* The members fill 29 bytes and four-byte alignment rounds the size up to 32. */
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
    /* The fixed exponent bits rule out zero, infinity and NaN: x = 0 gives 1.0 and x = 0x400000
       gives 1.5. */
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
    /* The divisor is at least 1 for any numeric y. With x = y = 1 the result is 1 - 1.5 / 2 =
       0.25. */
    return x * y - (x + 0.5f) / (__builtin_fabsf(y) + 1.0f);
}

NOINLINE struct Big bigmix(struct Big b, u32 k)
{
    /* b is the callee's own copy, so a caller's element changes only when the result is assigned
       back. For k = 7 this touches v[2], h[1] and b[1]. */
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
        /* The type fetched must match the type passed, so callers have to cast arguments three,
           six and so on to u64. vmix(3, 5, 6, 128) goes 3, 6, 1 and then 1 * 31 + 1 = 32. */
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
    /* Stopping below 2 keeps n - 2 from wrapping around, since n is unsigned. */
    if (n < 2)
        return t[v & 3u] + n;
    return recurse2(n - 1, t[1] + t[2], z * 3u + n) ^ recurse2(n - 2, t[3], z >> 1);
}

NOINLINE u32 pick(u32 k, u32 v)
{
    /* Selectors without a label fall out of the switch and return v unchanged, as k = 5 does. */
    switch (k & 15u) {
    case 0:
        return (v << 31) | 0;
    case 1:
        return v * 0x16edc5d4u;
    case 2:
        return (v << 4) | 2;
    case 3:
        return ~v;
    case 6:
        return v ^ (v >> 20);
    case 11:
        return (v << 22) | 11;
    case 15:
        return ~v;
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
    /* Masking k keeps the shift count below 64. The last term sign-extends k first, so k =
       0xffffffff contributes 0xffffffffffffff80. */
    return (x >> (k & 63u)) ^ (y * 0x9e3779b97f4a7c15ull) ^ ((u64)(s64)(s32)k << 7);
}

/* Calls in the tail position, left as jumps. */
NOINLINE u32 tail(u32 a, u32 b)
{
    if (a & 1u)
        return pick(b, a);
    /* Bit 0 is already known to be clear here, so the recursion depth is either 2 or 6. */
    if (a & 2u)
        return recurse(a & 7u, b);
    return (u32)wide_mix(a, b, b);
}

NOINLINE u32 f0(u32 a, u32 b)
{
    u32 x0 = a ^ 8u, x1 = b + 0x718cu, x2 = a * 3u, x3 = 4u;
    u64 w = ((u64)a << 32) | b;
    /* OR with 2 makes the divisor -2 or lower, which rules out both division by zero and the
       overflow of the smallest s64 divided by -1. */
    gb[((u32)((s64)w % -(s64)((((x2 ^ b)) & 0xffffu) | 2u))) & 1u] = bigmix(gb[(1u) % 3u], (u32)(gp[(x2) & 3u].tag));
    /* A count of zero reads no arguments and returns 0, so x1 keeps its value. */
    x1 += vmix(0u, 0u, 0u, 0u, 0u, 0u, 0u, 0u);
    for (u32 i1 = 0; i1 < 7u; ++i1) {
        gp[((u32)((s32)((0xffffffffu & 0xffffffffu)) >> 31)) & 3u].wide = w ^ (u64)(((u32)gb[(x2) % 3u].b[(0x6b63u) % 3u] << (((u32)gc[((u32)(s32)(signed char)((u32)(s32)(short)(0xffffffffu))) & 15u]) & 31u)));
        /* fbits never returns less than 1, so the comparison with 0.75 holds and 0.25 is chosen.
           The sum can be negative, and converting through s32 keeps that defined where a direct
           cast to u32 would not be. */
        x0 = (u32)(s32)(from_int((s32)(recurse((8u) & 15u, x0)) >> 15) * 0.75f + ((0.75f <= fbits((u32)gc[(tail((4u), (u32)(w >> 5))) & 15u]) ? 0.25f : fbits((u32)(w / ((u64)(x3) | 1u)))) + (gf[(0x80000000u) & 7u] - gf[((x1 ? x1 : x3)) & 7u])));
        gp[((x3 ^ vmix(6u, (u32)((0xb59du & x1)), (u32)((u32)(((u64)(x1) * (u64)(x2)) >> 32)), (u64)(0xffffffffu), (u32)((u32)((s32)x0 != (s32)a)), (u32)((u32)(w == ((u64)(x0) << 32 | (b)))), (u64)(x3), 0u))) & 3u] = gp[((x3 ? (x2 & a) : (u32)(s32)(signed char)(x3))) & 3u];
        x3 += i1;
    }
    /* The 0 or 1 on the left is compared as unsigned, so x1 becomes 1 only if x2 is 0, or if x2 is
       1 and b is below 0x80000000. */
    x1 = (u32)((s32)(u32)(0x80000000u > b) >= x2);
    gp[(x1) & 3u].word = (u32)(8u);
    return x0 ^ x1 ^ x2 ^ x3 ^ (u32)w ^ (u32)(w >> 32);
}

NOINLINE u32 f1(u32 a, u32 b)
{
    u32 x0 = a ^ 0x549u, x1 = b + 0xffffffffu, x2 = a * 3u, x3 = 0xfc75u;
    u64 w = ((u64)a << 32) | b;
    gp[((u32)(w * (u64)((u32)(s32)(from_int((s32)(x0) >> 21) * -1.5f + (fbits((b - 0x80000000u)) / fbits(0x108d3ddcu)))))) & 3u] = gp[((u32)((s64)w >> ((a) & 63u))) & 3u];
    w ^= wide_mix(w, a, (u64)(a) << 20);
    return x0 ^ x1 ^ x2 ^ x3 ^ (u32)w ^ (u32)(w >> 32);
}

typedef u32 (*Fn)(u32, u32);
static Fn const table[4] = {f0, f1, f0, f1};

NOINLINE u32 f2(u32 a, u32 b)
{
    u32 x0 = a ^ 0x80000000u, x1 = b + 0x4ef3u, x2 = a * 3u, x3 = 4u;
    u64 w = ((u64)a << 32) | b;
    /* Both OR expressions are all ones, so the chosen function receives 0xffffffff twice; only the
       low two bits of a decide which one runs. */
    x1 ^= table[(a) & 3u]((0xf806u | 0xffffffffu), (0xffffffffu | x0));
    /* Half of a value in [1, 2) truncates to 0, so the source is gs[0], and the comparison picks
       gc[0] or gc[1]. */
    gc[((u32)(a != (s32)recurse((0xffffffffu) & 15u, 0x80000000u))) & 15u] = (signed char)((u32)gs[((u32)(s32)(fbits((u32)(w >> 32)) * 0.5f)) & 15u]);
    x3 = 0x398a8e6fu;
    return x0 ^ x1 ^ x2 ^ x3 ^ (u32)w ^ (u32)(w >> 32);
}

NOINLINE u32 f3(u32 a, u32 b)
{
    u32 x0 = a ^ 0x80000000u, x1 = b + 0xffffffffu, x2 = a * 3u, x3 = 0xffffffffu;
    u64 w = ((u64)a << 32) | b;
    x1 = a;
    /* The terms in a partly cancel, leaving (a * 3) ^ a ^ b ^ 0x7fffffff. For a = 1 and b = 0 that
       is 0x7ffffffd. */
    return x0 ^ x1 ^ x2 ^ x3 ^ (u32)w ^ (u32)(w >> 32);
}

u32 random_main(void)
{
    /* One generator state runs through every seeding loop, so reordering the loops or changing a
       length alters all the data that follows. */
    u32 state = 0xeda711cdu;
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
        /* The multiplier copies state into both halves: 5 becomes 0x0000000500000005. */
        gp[i].wide = (u64)state * 0x100000001ull;
    }
    for (u32 i = 0; i < 15u; ++i) {
        state = state * 1664525u + 1013904223u;
        gb[i / 5u].v[i % 5u] = state;
        gb[i / 5u].h[i % 3u] = (u16)(state >> 8);
        gb[i / 5u].b[i % 3u] = (u8)(state >> 24);
    }
    u32 sum = 0;
    /* Each round feeds the previous sum in as b, so the rounds depend on their order. */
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
    /* Negative elements are sign-extended before being added: -1 adds 0xffffffff. */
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
    return sum;
}

int main(void)
{
    return (int)random_main();
}
