/* Compute kernels of different kinds for measuring recompiled code against
   the host build of the same source: a sort (integer loops over memory), a
   branchy walk, recursion, 64-bit arithmetic and a float matrix product.
   Valid C and C++, fixed-width types only. */
typedef int s32;
typedef unsigned int u32;
typedef unsigned long long u64;

#define NOINLINE __attribute__((noinline))

static s32 sort_buffer[1024];

NOINLINE s32 sort_kernel(s32 seed)
{
    const s32 n = 1024;
    u32 state = (u32)seed * 2654435761u + 1u;
    for (s32 i = 0; i < n; ++i) {
        state = state * 1103515245u + 12345u;
        sort_buffer[i] = (s32)(state >> 8) - 0x400000;
    }
    /* Shell sort with the Ciura gaps. */
    static const s32 gaps[] = {701, 301, 132, 57, 23, 10, 4, 1};
    for (s32 g = 0; g < 8; ++g) {
        const s32 gap = gaps[g];
        for (s32 i = gap; i < n; ++i) {
            const s32 value = sort_buffer[i];
            s32 j = i;
            while (j >= gap && sort_buffer[j - gap] > value) {
                sort_buffer[j] = sort_buffer[j - gap];
                j -= gap;
            }
            sort_buffer[j] = value;
        }
    }
    s32 check = 0;
    for (s32 i = 0; i < n; i += 7)
        check = check * 31 + sort_buffer[i];
    return check;
}

/* Collatz walks: data-dependent branches. */
NOINLINE s32 branch_kernel(s32 seed)
{
    s32 total = 0;
    for (s32 start = 1; start < 600; ++start) {
        u32 x = (u32)(start + seed);
        s32 steps = 0;
        while (x != 1u && steps < 400) {
            if (x & 1u)
                x = 3u * x + 1u;
            else
                x >>= 1;
            ++steps;
        }
        total += steps;
    }
    return total;
}

NOINLINE s32 fib(s32 n)
{
    return n < 2 ? n : fib(n - 1) + fib(n - 2);
}

NOINLINE s32 recursion_kernel(s32 seed)
{
    return fib(18 + (seed & 1));
}

/* Add-rotate-xor rounds on 64-bit words (no 64-bit multiply: the console
   has none). */
NOINLINE u32 wide_kernel(s32 seed)
{
    u64 a = 0x736f6d6570736575ull ^ (u64)(s32)seed, b = 0x646f72616e646f6dull, c = 0x6c7967656e657261ull,
        d = 0x7465646279746573ull;
    for (s32 i = 0; i < 3000; ++i) {
        a += b;
        b = (b << 13) | (b >> 51);
        b ^= a;
        a = (a << 32) | (a >> 32);
        c += d;
        d = (d << 16) | (d >> 48);
        d ^= c;
        a += d;
        d = (d << 21) | (d >> 43);
        d ^= a;
        c += b;
        b = (b << 17) | (b >> 47);
        b ^= c;
        c = (c << 32) | (c >> 32);
        d += (u64)i;
    }
    const u64 h = a ^ b ^ c ^ d;
    return (u32)(h ^ (h >> 32));
}

/* GCC 12 cannot allocate registers for an int-to-float conversion with this
   ABI, so the guest spells out MTC1 and CVT.S.W. */
#ifdef __mips__
static float kernel_from_int(s32 x)
{
    float f;
    __asm__("mtc1 %1, %0\n\tcvt.s.w %0, %0" : "=f"(f) : "r"(x));
    return f;
}
#else
static float kernel_from_int(s32 x) { return (float)x; }
#endif

static float float_a[20 * 20], float_b[20 * 20], float_c[20 * 20];

NOINLINE u32 float_kernel(s32 seed)
{
    const s32 n = 20;
    for (s32 i = 0; i < n * n; ++i) {
        float_a[i] = kernel_from_int((i * 7 + seed) % 13 - 6) * 0.125f;
        float_b[i] = kernel_from_int((i * 11 - seed) % 17 - 8) * 0.25f;
    }
    for (s32 r = 0; r < 4; ++r)
        for (s32 i = 0; i < n; ++i)
            for (s32 j = 0; j < n; ++j) {
                float sum = 0.0f;
                for (s32 k = 0; k < n; ++k)
                    sum += float_a[i * n + k] * float_b[k * n + j];
                float_c[i * n + j] = sum + float_c[i * n + j] * 0.5f;
            }
    union {
        float f;
        u32 u;
    } bits;
    bits.f = float_c[seed & 255] + float_c[(seed * 3) & 255];
    return bits.u;
}

s32 main(void)
{
    return sort_kernel(1) + branch_kernel(1) + recursion_kernel(1) + (s32)wide_kernel(1) + (s32)float_kernel(1);
}
