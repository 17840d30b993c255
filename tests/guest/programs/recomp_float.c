/* Single-precision C code for the recompiler: arithmetic, division, square
   roots, conversions, compares and branches on them. Built for the host as
   the bit-exact reference (both unfused, round to nearest even). Valid C and
   C++; no division by zero and no conversion out of range. Every constant is
   exact in binary32: the cross compiler rounds decimal float constants toward
   zero, as the console's FPU would, while the host rounds them to nearest. */
typedef int s32;
typedef unsigned int u32;

#define NOINLINE __attribute__((noinline))

static u32 float_bits(float f)
{
    union {
        float f;
        u32 u;
    } v;
    v.f = f;
    return v.u;
}

/* GCC 12 cannot allocate registers for an int-to-float conversion with this
   ABI, so the guest spells out MTC1 and CVT.S.W. */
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

NOINLINE u32 polynomial(s32 seed)
{
    float x = from_int(seed) * 0x1p-10f;
    float y = ((((1.25f * x - 0.5f) * x + 3.0f) * x - 7.125f) * x + 0.375f);
    return float_bits(y);
}

NOINLINE u32 dot_products(s32 seed)
{
    float a[16], b[16];
    for (s32 i = 0; i < 16; ++i) {
        a[i] = from_int(seed + i * 7) / 13.0f;
        b[i] = from_int(i * i - seed) * 0.0625f;
    }
    float sum = 0.0f;
    for (s32 i = 0; i < 16; ++i)
        sum += a[i] * b[i];
    return float_bits(sum);
}

/* Loops of loads, stores and arithmetic over pointers that step by a
   constant: a column walk, a scaled update in place and a walk downwards,
   over lengths the seed picks (one and zero among them). */
NOINLINE u32 strided_loops(s32 seed)
{
    static float grid[12 * 12];
    const s32 n = (seed & 7) + (seed & 8 ? 5 : 0);
    for (s32 i = 0; i < 12 * 12; ++i)
        grid[i] = from_int((i * 5 + seed) % 19 - 9) * 0.375f;
    float column = 0.0f;
    for (s32 k = 0; k < n; ++k)
        column += grid[k * 12 + 3] * grid[k * 12 + 7];
    for (s32 k = 0; k < n; ++k)
        grid[k] = grid[k] * 1.5f + grid[k + 12];
    float down = 0.5f;
    for (s32 k = n; k > 0; --k)
        down = down * grid[k] - grid[k + 24];
    return float_bits(column) ^ (float_bits(down) << 3) ^ float_bits(grid[n]) ^ float_bits(grid[0]);
}

/* Loops over columns around a sum over a row and a column (a matrix
   product), over column counts the seed picks: fewer columns than run side
   by side (none among them), whole groups of them and a part of one over. The
   second product writes each column into a row its later columns read. */
NOINLINE u32 column_loops(s32 seed)
{
    static float a[6 * 12], b[12 * 16], c[6 * 16];
    const s32 columns = seed & 15;
    for (s32 i = 0; i < 12 * 16; ++i) {
        b[i] = from_int((i * 7 + seed) % 23 - 11) * 0.25f;
        if (i < 6 * 12)
            a[i] = from_int((i * 5 - seed) % 19 - 9) * 0.375f;
        if (i < 6 * 16)
            c[i] = from_int(i % 9 - 4) * 0.5f;
    }
    for (s32 i = 0; i < 6; ++i)
        for (s32 j = 0; j < columns; ++j) {
            float sum = 0.0f;
            for (s32 k = 0; k < 12; ++k)
                sum += a[i * 12 + k] * b[k * 16 + j];
            c[i * 16 + j] = sum + c[i * 16 + j] * 0.5f;
        }
    u32 result = 0;
    for (s32 i = 0; i < 6 * 16; ++i)
        result = result * 31 + float_bits(c[i]);
    for (s32 j = 0; j < columns; ++j) {
        float sum = 0.0f;
        for (s32 k = 0; k < 12; ++k)
            sum += a[k] * b[k * 16 + j];
        b[16 + j + 1] = sum + b[16 + j + 1] * 0.5f;
    }
    for (s32 i = 0; i < 16; ++i)
        result = result * 31 + float_bits(b[16 + i]);
    return result;
}

/* Set-up loops that fill tables from their index: remainders and quotients
   by constants (products by their reciprocals, 64-bit shifts and sums), a
   conversion to binary32 and a product, over lengths the seed picks (none
   and one among them); and a generator whose state steps by a product and a
   sum, kept in a register the loop both computes and steps. */
NOINLINE u32 filled_tables(s32 seed)
{
    static float f[64], g[64];
    static u32 w[64];
    const s32 n = (seed & 31) + (seed & 32 ? 32 : 0);
    for (s32 i = 0; i < n; ++i) {
        f[i] = from_int((i * 7 + seed) % 13 - 6) * 0.125f;
        g[i] = from_int((i * 11 - seed) / 17 - 8) * 0.25f;
    }
    u32 state = (u32)seed;
    for (s32 i = 0; i < n; ++i) {
        state = state * 1103515245u + 12345u;
        w[i] = (state >> 8) + (u32)i;
    }
    u32 result = 0;
    for (s32 i = 0; i < n; ++i)
        result = result * 31 + (float_bits(f[i]) ^ (float_bits(g[i]) << 1) ^ w[i]);
    return result;
}

static float from_bits(u32 u)
{
    union {
        float f;
        u32 u;
    } v;
    v.u = u;
    return v.f;
}

/* A matrix product over values at the edges of binary32, by kind of column:
   plain values whose sums round (so the order of the adds shows); tiny ones
   whose products with a row of tiny values are subnormal; huge ones of both
   signs whose products overflow to infinities that meet as a NaN; one quiet
   NaN carried through; signed zeros. From 9 to 16 columns, so that whole
   groups of columns, two at once, and a part of one run. */
NOINLINE u32 column_edges(s32 seed)
{
    static float a[4 * 10], b[10 * 18], c[4 * 18];
    const s32 columns = 9 + (seed & 7);
    for (s32 k = 0; k < 10; ++k)
        for (s32 j = 0; j < 18; ++j) {
            float v = from_int((k * 3 + j + seed) % 7 - 3) * from_bits(0x3DCCCCCDu); /* 0.1f: sums that round */
            switch (j % 5) {
            case 1: v = from_bits(0x1E3CE508u) * from_int(k + 1); break;
            case 2: v = from_bits(0x7F7F0000u | ((u32)(k & 1) << 31)); break;
            case 3: v = k == (seed & 7) ? from_bits(0x7FC12345u) : v; break;
            case 4: v = from_bits((u32)((k + j) & 1) << 31); break;
            default: break;
            }
            b[k * 18 + j] = v;
        }
    for (s32 i = 0; i < 4; ++i) {
        for (s32 k = 0; k < 10; ++k)
            a[i * 10 + k] = i == 1 ? from_bits(0x1E3CE508u) * from_int(k - 4)
                                   : from_int((i * 5 + k + seed) % 9 - 4) * from_bits(0x3EAAAAABu); /* 1/3 */
        for (s32 j = 0; j < 18; ++j)
            c[i * 18 + j] = from_int((i * 18 + j) % 9 - 4) * 0.5f;
    }
    for (s32 i = 0; i < 4; ++i)
        for (s32 j = 0; j < columns; ++j) {
            float sum = 0.0f;
            for (s32 k = 0; k < 10; ++k)
                sum += a[i * 10 + k] * b[k * 18 + j];
            c[i * 18 + j] = sum + c[i * 18 + j] * 0.5f;
        }
    u32 result = 0;
    for (s32 i = 0; i < 4 * 18; ++i)
        result = result * 31 + float_bits(c[i]);
    return result;
}

NOINLINE u32 newton_sqrt(s32 seed)
{
    float value = from_int(seed < 0 ? -seed : seed) + 0.5f;
    float guess = value;
    for (s32 i = 0; i < 12; ++i)
        guess = 0.5f * (guess + value / guess);
    return float_bits(guess);
}

NOINLINE s32 conversions(s32 seed)
{
    s32 total = 0;
    for (s32 i = 0; i < 40; ++i) {
        float f = from_int(seed * i - 500) / 7.0f;
        total += (s32)f;
        total ^= (s32)(f * 3.5f);
    }
    return total;
}

NOINLINE s32 compares(s32 seed)
{
    s32 count = 0;
    float limit = from_int(seed) * 0.25f;
    for (s32 i = -20; i < 20; ++i) {
        float v = from_int(i) * 1.5f;
        if (v < limit)
            count += 1;
        if (v <= limit)
            count += 10;
        if (v == limit)
            count += 100;
        if (v > limit)
            count += 1000;
    }
    return count;
}

NOINLINE u32 sign_ops(s32 seed)
{
    float v = from_int(seed) / 3.0f;
    float n = -v;
    float a = v < 0.0f ? -v : v;
    float m = v > n ? v : n;
    return float_bits(n) ^ (float_bits(a) << 1) ^ (float_bits(m) >> 1);
}

NOINLINE u32 tiny_and_huge(s32 seed)
{
    float tiny = 0x1.4p-70f * from_int(seed);
    float product = tiny * 0x1.8p-70f;        /* subnormal, kept */
    float huge = 0x1.8p127f * from_int(seed);
    float beyond = huge * 2.0f;               /* overflows to infinity */
    return float_bits(product) ^ float_bits(huge) ^ (float_bits(beyond) << 1);
}

s32 main(void)
{
    return (s32)(polynomial(1234) ^ dot_products(5) ^ strided_loops(13) ^ column_loops(9) ^ filled_tables(21) ^ newton_sqrt(99) ^ (u32)conversions(3) ^ (u32)compares(7) ^
                 sign_ops(-11) ^ tiny_and_huge(1));
}
