/* Compute-heavy work for measuring recompiled code against the host build of
   the same source: a sieve, integer matrix products and a CRC. Valid C and
   C++, fixed-width types only. */
typedef int s32;
typedef unsigned int u32;
typedef unsigned char u8;

#define NOINLINE __attribute__((noinline))

static u8 sieve_flags[8192];
static s32 matrix_a[24 * 24], matrix_b[24 * 24], matrix_c[24 * 24];

/* Counts the primes below limit, which must not exceed the 8192 flags; they are set again on each
   call. For limit 10, 2 clears 4, 6 and 8, 3 clears 6 and 9, and the count is 4. */
NOINLINE s32 sieve(s32 limit)
{
    s32 count = 0;
    for (s32 i = 0; i < limit; ++i)
        sieve_flags[i] = 1;
    for (s32 i = 2; i < limit; ++i) {
        if (!sieve_flags[i])
            continue;
        ++count;
        for (s32 j = i + i; j < limit; j += i)
            sieve_flags[j] = 0;
    }
    return count;
}

NOINLINE s32 matrix_product(s32 seed)
{
    const s32 n = 24;
    for (s32 i = 0; i < n * n; ++i) {
        matrix_a[i] = (i * 7 + seed) % 13 - 6;
        /* The remainder takes the dividend's sign, so with seed 7 the first entry is -7 - 8 = -15. */
        matrix_b[i] = (i * 11 - seed) % 17 - 8;
    }
    for (s32 i = 0; i < n; ++i)
        for (s32 j = 0; j < n; ++j) {
            s32 sum = 0;
            for (s32 k = 0; k < n; ++k)
                sum += matrix_a[i * n + k] * matrix_b[k * n + j];
            matrix_c[i * n + j] = sum;
        }
    s32 trace = 0;
    /* n is even, so the two diagonals never share an entry, which would XOR to zero. */
    for (s32 i = 0; i < n; ++i)
        trace += matrix_c[i * n + i] ^ matrix_c[i * n + (n - 1 - i)];
    return trace;
}

NOINLINE u32 crc32_words(u32 seed, s32 rounds)
{
    u32 crc = ~0u;
    for (s32 r = 0; r < rounds; ++r) {
        u32 byte = (seed + (u32)r * 2654435761u) >> 24;
        crc ^= byte;
        /* The negated low bit is a mask of all ones or zero, so the polynomial is applied without
           a branch. */
        for (s32 bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

NOINLINE s32 compute_all(s32 seed)
{
    return sieve(8000) + matrix_product(seed) + (s32)crc32_words((u32)seed, 4000);
}

s32 main(void)
{
    return compute_all(7);
}
