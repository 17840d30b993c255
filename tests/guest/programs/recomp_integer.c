/* Integer work for the recompiler: loops, recursion, calls, switch statements
   that become jump tables, 64-bit arithmetic and division. The same source is
   built for the host as the reference, so it stays valid C and C++ and uses
   only fixed-width integer types (long differs between the two). */
typedef int s32;
typedef unsigned int u32;
typedef long long s64;
typedef unsigned long long u64;

#define NOINLINE __attribute__((noinline))

NOINLINE s32 fib(s32 n)
{
    return n < 2 ? n : fib(n - 1) + fib(n - 2);
}

NOINLINE s32 sum_loop(s32 n)
{
    s32 s = 0;
    for (s32 i = 0; i < n; ++i)
        s += (i * i) ^ (s >> 3);
    return s;
}

NOINLINE s32 scale3(s32 x) { return x * 3 + 1; }
NOINLINE s32 negate_odd(s32 x) { return (x & 1) ? -x : x; }
NOINLINE s32 square(s32 x) { return x * x; }
NOINLINE s32 rotate(s32 x) { return (s32)(((u32)x << 5) | ((u32)x >> 27)); }

/* Enough cases with calls that the compiler emits a jump table. */
NOINLINE s32 dispatch_switch(s32 selector, s32 value)
{
    switch (selector) {
    case 0: return scale3(value);
    case 1: return negate_odd(value) + 7;
    case 2: return square(value) - 3;
    case 3: return rotate(value);
    case 4: return scale3(square(value));
    case 5: return negate_odd(rotate(value)) ^ 0x55;
    case 6: return value / 3;
    case 7: return scale3(value) * negate_odd(value + 1);
    default: return -1;
    }
}

/* Offset cases: the table is indexed by selector - 10. */
NOINLINE s32 dispatch_offset(s32 selector, s32 value)
{
    switch (selector) {
    case 10: return square(value + 1);
    case 11: return rotate(value) + 11;
    case 12: return scale3(value - 2);
    case 13: return negate_odd(value * 5);
    case 14: return square(value) + rotate(value);
    case 15: return value % 7;
    default: return 99;
    }
}

NOINLINE s64 mix64(s32 a, s32 b)
{
    s64 x = (s64)a * 1000003 + ((s64)b << 33);
    u64 y = (u64)x * 0x9E3779B97F4A7C15ull;
    y ^= y >> 29;
    x = (s64)(y + (u64)x);
    return (x >> 7) ^ (s64)(y << 3);
}

NOINLINE s32 mix64_fold(s32 a, s32 b)
{
    s64 v = mix64(a, b);
    return (s32)(v ^ (v >> 32));
}

NOINLINE s32 div_mix(s32 a, s32 b)
{
    return a / b + a % b * 3;
}

NOINLINE u32 udiv_mix(u32 a, u32 b)
{
    return a / b + (a % b) * 5u;
}

NOINLINE s32 div64_fold(s32 a, s32 b)
{
    s64 n = (s64)a * 77777777ll;
    s64 d = (s64)b * 3 + 1;
    s64 q = n / d, r = n % d;
    u64 uq = (u64)n / (u64)(d < 0 ? -d : d);
    return (s32)(q ^ (r << 4) ^ (s64)uq);
}

NOINLINE s32 collatz_steps(u32 n)
{
    s32 steps = 0;
    while (n != 1 && steps < 10000) {
        n = (n & 1) ? n * 3 + 1 : n / 2;
        ++steps;
    }
    return steps;
}

NOINLINE s32 many_args(s32 a, s32 b, s32 c, s32 d, s32 e, s32 f, s32 g, s32 h)
{
    return a - b * 2 + c * 3 - d * 4 + e * 5 - f * 6 + g * 7 - h * 8;
}

NOINLINE s32 call_many(s32 seed)
{
    return many_args(seed, seed + 1, seed + 2, seed * 3, seed - 5, 7, seed ^ 9, seed << 2);
}

/* Shifts, compares and sign handling in 64-bit registers. */
NOINLINE s32 bits64(s32 a, s32 b)
{
    u64 x = ((u64)(u32)a << 32) | (u32)b;
    s64 y = (s64)x >> (b & 31);
    u64 z = x >> ((a & 15) + 3);
    s32 lt = (s64)x < (s64)(u32)b;
    s32 ult = x < (u64)(u32)a;
    return (s32)(y ^ (s64)z) + lt * 3 + ult * 5;
}

static s32 table_data[64];

NOINLINE s32 array_work(s32 n)
{
    for (s32 i = 0; i < 64; ++i)
        table_data[i] = i * n - 17;
    s32 acc = 0;
    for (s32 i = 63; i >= 0; --i)
        acc = acc * 31 + table_data[(i * 7) & 63];
    return acc;
}

/* A way out at the start on both arguments, taken on some of the loop's
   calls and not on others, while the caller keeps its own values. */
NOINLINE s32 walk_or_clamp(s32 x, s32 limit)
{
    if (x >= limit)
        return limit - x;
    s32 total = 0;
    for (s32 i = x; i < limit; i += 3)
        total += i ^ (i >> 2);
    return total;
}

NOINLINE s32 early_way_out_calls(s32 seed)
{
    s32 acc = seed, keep = seed * 7;
    for (s32 i = 0; i < 40; ++i) {
        const s32 x = (acc & 63) + (i & 1 ? 64 : 0);
        /* Set before the call and read only in the next pass. */
        keep = keep * 3 + x;
        acc += walk_or_clamp(x, 70 - (i & 7));
    }
    return acc ^ keep;
}

/* Recursion through two calls of itself, values kept across both and the
   first one's result passed to the second. */
NOINLINE s32 stair_mix(s32 n, s32 salt)
{
    if (n < 3)
        return n + salt;
    const s32 a = stair_mix(n - 1, salt ^ n);
    const s32 b = stair_mix(n - 3, a & 7);
    return a * 3 - b + (n ^ salt);
}

/* Stores at a stride a register holds, up to a bound (a sieve's marking):
   steps, starts and bounds the seed picks, with no pass, one and many, of
   bytes, halfwords and words. */
NOINLINE s32 strided_stores(s32 seed)
{
    static unsigned char bytes[640];
    static unsigned short halves[320];
    static s32 words[220];
    const s32 step = (seed & 7) + 1, start = (seed >> 3) & 15, limit = ((seed * 37) >> 2) & 511;
    for (s32 i = 0; i < 640; ++i) {
        bytes[i] = (unsigned char)i;
        if (i < 320)
            halves[i] = (unsigned short)(i * 3);
        if (i < 220)
            words[i] = i * 5;
    }
    for (s32 j = start; j < limit; j += step)
        bytes[j] = (unsigned char)seed;
    for (s32 j = start; j < limit / 2; j += step)
        halves[j] = (unsigned short)(seed + 1);
    for (s32 j = start; j < limit / 3; j += step)
        words[j] = seed ^ 0x55;
    s32 sum = 0;
    for (s32 i = 0; i < 640; ++i)
        sum = sum * 7 + bytes[i] + (i < 320 ? halves[i] : 0) + (i < 220 ? words[i] : 0);
    return sum;
}

/* Loops of word loads, products, sums and stores over pointers that step by
   constants (a row times a column, a product stored, a walk downwards), over
   lengths the seed picks (none and one among them). */
NOINLINE s32 integer_straight_loops(s32 seed)
{
    static s32 grid[16 * 16], out[16];
    const s32 n = (seed & 7) + (seed & 8 ? 8 : 0);
    for (s32 i = 0; i < 16 * 16; ++i)
        grid[i] = (i * 7 + seed) % 23 - 11 + (i & 1 ? 0x10000 * seed : 0);
    s32 column = seed;
    for (s32 k = 0; k < n; ++k)
        column += grid[k] * grid[k * 16 + 5];
    for (s32 k = 0; k < n; ++k)
        out[k] = grid[k + 16] * grid[k + 32];
    s32 down = 1;
    for (s32 k = n; k > 0; --k)
        down = down - grid[k * 16] * grid[k];
    s32 sum = column ^ (down << 3);
    for (s32 i = 0; i < 16; ++i)
        sum = sum * 5 + (i < n ? out[i] : 0);
    return sum;
}

/* Loops over columns around an integer sum over a row and a column (a
   matrix product), over column counts the seed picks: fewer columns than run
   side by side (none among them), whole groups of them and a part of one
   over. The second product stores each column into a row its later columns
   read. */
NOINLINE s32 integer_column_loops(s32 seed)
{
    static s32 a[6 * 12], b[12 * 16], c[6 * 16];
    const s32 columns = seed & 15;
    for (s32 i = 0; i < 12 * 16; ++i) {
        b[i] = (i * 7 + seed) % 23 - 11 + (i & 2 ? 0x12345 * seed : 0);
        if (i < 6 * 12)
            a[i] = (i * 5 - seed) % 19 - 9;
        if (i < 6 * 16)
            c[i] = i;
    }
    for (s32 i = 0; i < 6; ++i)
        for (s32 j = 0; j < columns; ++j) {
            s32 sum = 0;
            for (s32 k = 0; k < 12; ++k)
                sum += a[i * 12 + k] * b[k * 16 + j];
            c[i * 16 + j] = sum;
        }
    s32 result = 0;
    for (s32 i = 0; i < 6 * 16; ++i)
        result = result * 31 + c[i];
    for (s32 j = 0; j < columns; ++j) {
        s32 sum = 0;
        for (s32 k = 0; k < 12; ++k)
            sum += a[k] * b[k * 16 + j];
        b[16 + j + 1] = sum;
    }
    for (s32 i = 0; i < 16; ++i)
        result = result * 31 + b[16 + i];
    return result;
}

s32 main(void)
{
    s32 total = fib(15) + sum_loop(100);
    for (s32 i = 0; i < 9; ++i)
        total += dispatch_switch(i, 12345 + i);
    for (s32 i = 9; i < 17; ++i)
        total += dispatch_offset(i, -321 * i);
    total += mix64_fold(123456, -7) + div_mix(-1000, 7) + (s32)udiv_mix(4000000000u, 12345u);
    total += div64_fold(99999, -17) + collatz_steps(27) + call_many(11) + bits64(-5, 77) + array_work(3) +
             early_way_out_calls(5) + integer_straight_loops(13) +
             integer_column_loops(9) + stair_mix(14, 3);
    return total;
}
