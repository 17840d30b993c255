/* Random program 10 for the recompiler's differential test (scripts/random_program.py --edge-kinds). */
#ifdef __mips__
#pragma GCC optimize("O3")
#endif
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
    /* A value of v whose low nibble is 0, such as 16, makes the call do nothing. */
    for (u32 n = v & 15u; n != 0; n >>= 1)
        *x = (*x << 1) ^ (*x >> 3) ^ n;
}

NOINLINE u32 recurse(u32 n, u32 v)
{
    if (n == 0)
        return v;
    return recurse(n - 1, v * 2654435761u + n) ^ (v >> 7);
}

/* As every write negates, takes an absolute value or comes from fbits, element magnitudes stay in
   [1, 2). */
static float gf[8];
static struct __attribute__((packed)) Packed {
    u8 tag;
    u32 word;
    u16 half;
    u64 wide;
} gp[4];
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
    return x * y - (x + 0.5f) / (__builtin_fabsf(y) + 1.0f);
}

NOINLINE struct Big bigmix(struct Big b, u32 k)
{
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
    if (n < 2)
        return t[v & 3u] + n;
    /* The low byte-shifted copies in t feed both branches, and the XOR waits for the second call,
       so t[3] must survive the first. */
    return recurse2(n - 1, t[1] + t[2], z * 3u + n) ^ recurse2(n - 2, t[3], z >> 1);
}

NOINLINE u32 pick(u32 k, u32 v)
{
    /* Just four selectors change v; for example k = 9 and v = 1 give 256 | 9 = 265. */
    switch (k & 15u) {
    case 0:
        return ~v;
    case 7:
        return (v << 22) | 7;
    case 9:
        return (v << 8) | 9;
    case 13:
        return v ^ (v >> 13);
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
    return (x >> (k & 63u)) ^ (y * 0x9e3779b97f4a7c15ull) ^ ((u64)(s64)(s32)k << 7);
}

/* Calls in the tail position, left as jumps. */
NOINLINE u32 tail(u32 a, u32 b)
{
    if (a & 1u)
        return pick(b, a);
    if (a & 2u)
        return recurse(a & 7u, b);
    return (u32)wide_mix(a, b, b);
}

typedef unsigned __int128 u128;
/* The two elements are always indexed with a mask of 1. */
static u128 gq[2];
/* Volatile makes each access a real load or store, which cannot be merged or dropped. */
static volatile u32 gvol[4];
/* Offsets are reduced modulo 45 for four-byte accesses, 41 for eight-byte ones and 34 for a
   15-byte copy, so the last byte touched is at most index 47. A change in size must update those
   moduli. */
static u8 gbuf[48];
/* All members share the same eight bytes, so which part of d appears in w[0] or b[0] depends on
   the byte order of the machine. */
static union {
    u8 b[8];
    u16 h[4];
    u32 w[2];
    u64 d;
} gun;
struct Small {
    u16 h;
    u32 w;
    u8 c;
};
/* Packing applies to the outer layout only: s keeps its internal padding and its 12 bytes but
   starts at offset 1, which puts s.w at offset 5. With tail at 13 the element takes 16 bytes. */
static struct __attribute__((packed)) Odd {
    u8 lead;
    struct Small s;
    u8 tail[3];
} godd[2];
static float fedge_u[8] = {0.0f, 0x1.8p-1f, 0x1p31f, 0x1.fffffep31f, 0x1.fffffep30f, 0x1.65a0bcp31f, 0x1p24f, 0x1.000002p24f};
/* Every entry fits in s32 after truncation toward zero: -0.75 becomes 0 and -1.5 becomes -1. The
   first entry is exactly the smallest s32. */
static float fedge_s[8] = {(-0x1p31f), 0x1.fffffep30f, (-0x1.8p-1f), (-0x1.8p0f), (-0.0f), 0x1.000001p23f, (-0x1.fffffep22f), (-0x1.fffffep30f)};

NOINLINE static float from_u32(u32 x)
{
    /* Inputs from 0x80000000 up must stay positive, so a signed conversion alone would be wrong
       for them. */
    return (float)x;
}

NOINLINE static float from_s32(s32 x)
{
    return (float)x;
}

static u32 load32(const u8* p)
{
    u32 v;
    /* Copying bytes allows any alignment, where reading through a u32 pointer would not. The value
       follows the byte order of the machine. */
    __builtin_memcpy(&v, p, 4);
    return v;
}

static u64 load64(const u8* p)
{
    u64 v;
    __builtin_memcpy(&v, p, 8);
    return v;
}

static void store32(u8* p, u32 v)
{
    __builtin_memcpy(p, &v, 4);
}

static void store64(u8* p, u64 v)
{
    __builtin_memcpy(p, &v, 8);
}

/* GCC folds a 128-bit sum repeated in a loop into a multiply. */
#ifdef __mips__
u128 __multi3(u128 a, u128 b)
{
    u64 al = (u64)a, bl = (u64)b;
    u64 a0 = (u32)al, a1 = al >> 32, b0 = (u32)bl, b1 = bl >> 32;
    u64 p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    /* Each of the three terms is below 2^32, so the sum cannot overflow, and its upper half is the
       carry into hi. */
    u64 mid = (p00 >> 32) + (u32)p01 + (u32)p10;
    /* The product of the two upper halves would start at bit 128 and is dropped. For a = b = 2^32
       only p11 is nonzero, so hi is 1 and the product is 2^64. Using a 128-bit multiply in here
       could make the function call itself. */
    u64 hi = p11 + (p01 >> 32) + (p10 >> 32) + (mid >> 32) + al * (u64)(b >> 64) + (u64)(a >> 64) * bl;
    return (u128)hi << 64 | (mid << 32 | (u32)p00);
}
#endif

NOINLINE u128 qmix(u128 q, u64 w, u32 k)
{
    /* Arithmetic wraps modulo 2^128, and the carries and borrows cross all the words of the value.
       With all inputs zero the result is 1, from k | 1. */
    return (q ^ ((u128)w << 32)) + (q >> 64) + (u128)(k | 1u) - ((u128)k << 96);
}

NOINLINE u32 dense(u32 k, u32 v)
{
    /* Remainders 0 to 23 have a label and 24 returns v unchanged, as k = 49 does. */
    switch (k % 25u) {
    case 0:
        return ~v - 0;
    case 1:
        return v + 0xd814d575u;
    case 2:
        return (v << 9) | 2;
    case 3:
        return v ^ (v >> 5);
    case 4:
        return ~v - 4;
    case 5:
        return (v << 11) | 5;
    case 6:
        return v ^ (v >> 1);
    case 7:
        return ~v - 7;
    case 8:
        return v ^ (v >> 16);
    case 9:
        return v + 0x95beu;
    case 10:
        return v ^ (v >> 15);
    case 11:
        return v * 0xffffffffu;
    case 12:
        return v ^ (v >> 14);
    case 13:
        return v + 0x9e7e1fc3u;
    case 14:
        return v * 4u;
    case 15:
        return v ^ (v >> 12);
    case 16:
        return ~v - 16;
    case 17:
        return v ^ (v >> 7);
    case 18:
        return v + 0x80000000u;
    case 19:
        return v * 0xbfdbu;
    case 20:
        return (v << 17) | 20;
    case 21:
        return v ^ (v >> 16);
    case 22:
        return ~v - 22;
    case 23:
        return v ^ (v >> 24);
    }
    return v;
}

/* Keeps a frame of its own on every level. */
NOINLINE u32 deep(u32 n, u32 v)
{
    u32 t[6];
    /* With n = 0 all six slots equal v, so the deepest level returns v whichever slot it reads. */
    for (u32 i = 0; i < 6u; ++i)
        t[i] = v + i * n;
    if (n == 0)
        return t[v % 6u];
    /* t[n % 6] is added after the inner call, so every frame stays live until the recursion
       unwinds. deep(1, 0) returns 0 + t[1] = 1. */
    return deep(n - 1, t[(v >> 3) % 6u] ^ (v * 33u)) + t[n % 6u];
}

NOINLINE u32 vol_loop(u32 n, u32 v)
{
    volatile u32 acc = v;
    volatile u32 i = 0;
    /* At most 15 passes run, and both variables are reloaded and stored on each one. For n = 2 and
       v = 5 acc goes 5, 15, 46. */
    while (i < (n & 15u)) {
        acc = acc * 3u + i;
        i = i + 1u;
    }
    return acc;
}

NOINLINE u32 f0(u32 a, u32 b)
{
    u32 x0 = a ^ 0xffffffffu, x1 = b + 8u, x2 = a * 3u, x3 = 0xd3626ba1u;
    u64 w = ((u64)a << 32) | b;
    for (u32 i1 = 0; i1 < 5u; ++i1) {
        store32(gbuf + ((u32)g16[((u32)(gun.b[((u32)(x1 < a)) & 7u])) & 15u]) % 45u, ((x2 * 0x56a7c91du) + (u32)gb[(b) % 3u].v[(x1) % 5u]));
        /* Most arms change something the next pass depends on, and x0 itself selects the arm, so
           the five passes can follow different paths. The default arm is reached only when x0 ends
           in 7. */
        switch ((x0) & 7u) {
        case 0:
            x0 = (((0xffffffffu >> ((x1) & 31u)) ^ a) - ((u32)(w * (u64)(x2)) - float_bits((-gf[((u32)((s64)(w << 4) >> 1)) & 7u]))));
            break;
        case 1:
            /* vmix with a count of 0 returns 0, so this clears x2. */
            x2 = vmix(0u, 0u, 0u, 0u, 0u, 0u, 0u, 0u);
            break;
        case 2:
            /* The depth is the constant 130, so 131 nested frames are in use at the deepest point. */
            x2 ^= deep(127u + ((3u) & 255u), ((u32)g16[((u32)(w >> 9)) & 15u] + x3));
            /* g64 elements are seeded from 32-bit values and not written afterwards, so the shift
               by 54 gives 0 and x0 stays as it is. */
            until_zero(&x0, (u32)(g64[((x3 - (u32)(((u64)(x3) * (u64)(6u)) >> 32))) & 7u] >> 54));
            break;
        case 3:
            /* The selector ends in 11, which pick does not list, so its second argument comes back
               unchanged. */
            w += ((u64)(((u32)(load64(gbuf + (b) % 41u) >> 8) << (((x0 + x2)) & 31u))) << 2) | (pick((0x8ac7103bu), 0x9c494fc3u));
            until_zero(&x3, (dense(x3, x1) - (u32)(__builtin_fabsf(((gf[((x3 >> ((x2) & 31u))) & 7u] + fbits((u32)(w >> 43))) * (0.25f + 1.5f))) * 65536.0f)));
            break;
        case 4:
            /* An odd number has remainder 1 or -1 with a divisor of -2, following the sign of the
               dividend. The stored value is therefore 0xffffffff when w is non-negative and 1 when
               it is negative. */
            gvol[(((u32)(s32)(signed char)(0x80000000u) ^ (8u + x1))) & 3u] = ((x1 - x1) - (u32)((s64)(w | 1u) % -2ll));
            break;
        case 5:
            gq[((u32)(w >> 45)) & 1u] ^= gq[((u32)(w >> 45)) & 1u] >> 63;
            break;
        case 6:
            x2 = a;
            x1 = (load32(gbuf + ((u32)(gp[(x0) & 3u].wide >> 26)) % 45u) >> (((u32)(w == ((u64)((u32)(gp[(0x80000000u) & 3u].wide >> 54)) << 32 | ((u32)(w >> 56))))) & 31u));
            break;
        default:
            x0 ^= 0x5a5au;
        }
        gb[((gvol[(x0) & 3u] & (u32)g16[((u32)(s32)(from_int((s32)((0xffffffffu ^ x0)) >> 31) * 1.0f + ((0.75f - 1.125f) + (fbits((u32)(load64(gbuf + (0x80000000u) % 41u) >> 22)) - fbits((u32)(gp[(a) & 3u].half)))))) & 15u])) % 3u].v[((0xffffffffu + x2)) % 5u] = (u32)(b);
        x2 += i1;
    }
    /* The working value of x0 is discarded here; its effect on the result comes only through the
       arms it selected and the data they changed. */
    x0 = 0xd3d4df14u;
    return x0 ^ x1 ^ x2 ^ x3 ^ (u32)w ^ (u32)(w >> 32);
}

NOINLINE u32 f1(u32 a, u32 b)
{
    u32 x0 = a ^ 0xb92d2d1au, x1 = b + 0xffffffffu, x2 = a * 3u, x3 = 0x80000000u;
    u64 w = ((u64)a << 32) | b;
    g16[(x0) & 15u] = (u16)((u32)g8[(0u) & 31u]);
    /* f0 changes shared tables as well as returning a value, so the reads below must follow it. */
    x2 = f0((u32)((s32)x0 < x3), (u32)g8[(((u32)((s32)b != (s32)0x65d40adfu) / (((b >> ((x2) & 31u))) | 1u))) & 31u]);
    /* 0.375 truncates to a shift of 0, which makes the element gp[3]. */
    x1 = (u32)(gp[((u32)((s32)(0xcd2a512fu) >> (((u32)(s32)(0.75f * 0.5f)) & 31u))) & 3u].tag);
    for (u32 i1 = 0; i1 < 4u; ++i1) {
        /* The first pass compares the original x0. After that x0 is 0x80000000 while the other
           side fits in a byte, so x1 is 1 from the second pass on. */
        x1 = (u32)(x0 != (s32)((u32)gb[(b) % 3u].b[(x3) % 3u] | x1));
        x0 = x3;
        /* w is constant, so every pass writes the same slot and the last value remains. */
        g16[((u32)(w >> 55)) & 15u] = (u16)(recurse((0xfcbfu) & 15u, (u32)((s32)(a) >> ((x2) & 31u))));
        x2 += i1;
    }
    x0 = load32(gbuf + (x3) % 45u);
    if ((u32)gc[(b) & 15u]) {
        gs[((u32)g16[((u32)(w >> ((x2) & 63u))) & 15u]) & 15u] = (s32)(((u32)(x1 != b) << ((a) & 31u)));
    } else {
        gp[((u32)g16[(b) & 15u]) & 3u].half = (u16)((u32)(w >> (((u32)(w << 32 >> 31)) & 63u)));
        gf[((u32)gb[(x2) % 3u].b[((u32)(qmix(gq[(b) & 1u], w, 8u) >> 91)) % 3u]) & 7u] = -gf[((x0 ^ x2)) & 7u];
    }
    return x0 ^ x1 ^ x2 ^ x3 ^ (u32)w ^ (u32)(w >> 32);
}

typedef u32 (*Fn)(u32, u32);
static Fn const table[4] = {f0, f1, f0, f1};

NOINLINE u32 f2(u32 a, u32 b)
{
    u32 x0 = a ^ 6u, x1 = b + 0x2a05b483u, x2 = a * 3u, x3 = 0xffffffffu;
    u64 w = ((u64)a << 32) | b;
    /* A signed shift by 31 turns 1 into 0, so gun.w[0] picks the function. It gets 0 as its first
       argument and the top bit of b as its second. */
    x1 ^= table[((u32)(gun.w[((u32)((s32)(1u) >> ((0xffffffffu) & 31u))) & 1u])) & 3u]((x1 ^ x1), (u32)(0x80000000u <= (s32)b));
    /* x3 is still all ones, so the difference is 0 and the chosen byte is cleared. */
    gb[(((u32)((s64)(w << 49) >> 7) - (u32)gb[(b) % 3u].h[(0xcef6461u) % 3u])) % 3u].b[((a >> ((x1) & 31u))) % 3u] = (u8)(((b | 0xffffffffu) - x3));
    for (u32 i1 = 0; i1 < 1u; ++i1) {
        gf[(x1) & 7u] = fbits((u32)((s64)(w | 1u) % 3ll));
        x1 += i1;
    }
    x3 = f1((x2 ? 0xffffffffu : 0x80000000u), vol_loop(0xd1528c86u, a));
    x2 = dense(x2, (u32)(w / ((u64)(tail((x3), 1u)) | 1u)));
    /* The multiplication places x2 in both halves, so a shift below 32 acts as a rotation:
       0x12345678 shifted by 8 gives 0x78123456. From 32 up it is a plain right shift of x2. */
    switch ((((u32)(((u64)(x2) * 0x100000001ull) >> ((a) & 63u)) * (u32)(gp[(1u) & 3u].word))) & 7u) {
    case 0:
        x1 ^= recurse2(((u32)narrow((signed char)((0x80000000u % ((x3) | 1u))), (short)(vol_loop(0x80000000u, 0x80000000u)), (u8)((u32)gh[(((u32)gc[(((u32)(gp[(b) & 3u].word) & (0x585d81f2u ^ x0))) & 15u] | (0xea0e945au & b))) & 7u]), (u16)((u32)((s32)(x2) >> ((x2) & 31u))))) & 7u, (x2 ? 0x4a70u : 0xfce8u), w);
        break;
    case 1:
        /* The constant condition selects element 0, which converts to the smallest s32. That is
           nonzero, so control takes the vol_loop branch. */
        if ((u32)(s32)fedge_s[((0xc8fu ? 0x80000000u : b)) & 7u]) {
            x1 += vol_loop((u32)((s32)((0xdd2cu + 0xffffffffu)) >> ((x0) & 31u)), x2);
        } else {
            /* Clearing the low eight bits makes the conversion to float exact. Without the mask
               0xffffffff would round up to 2^32, which does not fit when converted back to u32. */
            __builtin_memcpy(gbuf + ((u32)from_u32((x0) & 0xffffff00u)) % 34u, &gp[((u32)(w * (u64)((u32)(gp[(a) & 3u].tag)))) & 3u], sizeof gp[0]);
            gf[((u32)(load32(gbuf + (x1) % 45u) < recurse((8u) & 15u, x1))) & 7u] = __builtin_fabsf(gf[(tail((x1), a)) & 7u]);
        }
        break;
    case 2:
        until_zero(&x3, ((u32)(w >> 33) * recurse((b) & 15u, x0)));
        /* No u32 exceeds 0xffffffff, so the first argument is 0, and index 3 selects f1. */
        x2 ^= table[(0xffffffffu) & 3u]((u32)(x0 > 0xffffffffu), (x3 >> ((x0) & 31u)));
        break;
    case 3:
        store32(gbuf + (x0) % 45u, (u32)((s32)x0 != (x2 & 0xffffffffu)));
        /* A remainder by -1 is 0, and the OR with 1 keeps the dividend away from the smallest s32,
           where the operation would overflow. recurse at depth 0 returns its argument, and the
           divisor there is 1, so x3 becomes a & b. */
        x3 = recurse(((u32)((s32)((x0) | 1u) % -1)) & 15u, ((a & b) / ((((a) >> 31)) | 1u)));
        break;
    case 4:
        x1 = recurse((x1) & 15u, (u32)((s32)(u32)((s32)x3 == (s32)0xffffffffu) > (s32)(x0 << ((x0) & 31u))));
        /* Signed division truncates toward zero, so -1 / 2 is 0, whereas an arithmetic shift would
           give -1. */
        x2 = (u32)((s32)((0xffffffffu) | 1u) / 2);
        break;
    default:
        x0 ^= 0x5a5au;
    }
    switch ((x3) & 31u) {
    case 0:
        if (pick((b), (0x329eu - 0xdca15f65u))) {
            /* The depth ranges from 197 to 324. The comparison adds 0 or 1 to w. */
            gun.d = w + ((u32)((s32)(u32)(x0 > (s32)0x8d3cu) <= deep(197u + ((x3) & 127u), 0x80000000u)));
        } else {
            gc[(x2) & 15u] = (signed char)(a);
        }
        break;
    case 2:
        /* The index is worked out twice, which is consistent only because tail and deep read no
           shared data and have no side effects. */
        gq[(tail((deep(197u + ((x0) & 127u), x2)), (u32)(gp[(x1) & 3u].word))) & 1u] ^= gq[(tail((deep(197u + ((x0) & 127u), x2)), (u32)(gp[(x1) & 3u].word))) & 1u] >> 39;
        break;
    case 12:
        /* The comparison is unsigned and false, so the absolute value of gf[6] goes into gf[0]. */
        gf[((u32)((s32)((u32)((s32)0xffffffffu <= 1u)) >> ((x1) & 31u))) & 7u] = __builtin_fabsf(gf[(0x996u) & 7u]);
        break;
    case 16:
        switch ((b) % 14u) {
        case 0:
            gp[((u32)((a | x3) == (u32)(s32)(from_int((s32)(0xffffffffu) >> 13) * -1.5f + ((fbits(x2) - 0.5f) - fbits(6u))))) & 3u].half = (u16)(x0);
            __attribute__((fallthrough));
        case 1:
            x2 ^= table[(((u32)((s32)(x0) >> ((0x80000000u) & 31u)) * x3)) & 3u](x3, vmix(6u, (u32)(0xffffffffu), (u32)(0u), (u64)(0xffffffffu), (u32)(((a) << ((x3) & 31u) >> 31)), (u32)((x3 + b)), (u64)((0x1bcbu ? 0xbc59u : b)), 0u));
            break;
        case 2:
            x3 = (u32)(s32)(short)((u32)(gp[(x1) & 3u].word));
            break;
        case 3:
            gun.w[(x2) & 1u] = (u32)gb[(0x902b82d3u) % 3u].b[((u32)(s32)(fbits((u32)((s32)(x2) / (s32)(((x1) & 0x7fffu) | 1u))) * 256.0f)) % 3u];
            break;
        case 4:
            x2 = (u32)((s64)w >= (s64)(s32)(((2u & 0x80000000u) + x2)));
            break;
        case 5:
            /* The dividend is 1 and the divisor is negative, so x2 is 0, or all ones when the
               divisor is exactly -1. */
            x2 = (u32)((s32)(((u32)((b + x3) == (s32)0xffffffffu)) | 1u) / (s32)((((u32)((s32)(0xffffffffu) % (s32)(((0x30cfu) & 0x7fffu) | 1u)) ? (u32)gb[(0xf60ed466u) % 3u].v[(a) % 5u] : (b & b))) | 0x80000000u));
            break;
        case 6:
            gb[((u32)((s64)(w | 1u) % 0x7fffffffffffffffll)) & 1u] = bigmix(gb[((u32)(__builtin_fabsf((fbits(recurse((0x80000000u) & 15u, b)) <= gf[((u32)(s32)(short)(a)) & 7u] ? (gf[(x2) & 7u] + (-2.0f)) : fbits(tail((0x80000000u), 0x6202892eu)))) * 1.0f)) % 3u], (x1 >> ((x1) & 31u)));
            break;
        case 7:
            gvol[(b) & 3u] = (x0 ^ 0xffffffffu);
            break;
        case 8:
            gf[((u32)((s64)w >> (((u32)(w >> 18)) & 63u))) & 7u] = -gf[((u32)((s32)((0x80000000u) | 1u) % (s32)((x3) | 0x80000000u))) & 7u];
            __attribute__((fallthrough));
        case 9:
            x0 ^= recurse2(((x0 >> (((0xca5au - 0xb97fu)) & 31u))) & 7u, (x0 << ((0x80000000u) & 31u)), w);
            __attribute__((fallthrough));
        case 10:
            until_zero(&x0, ((u32)((s64)(w << 43) >> 48) & x0));
            __attribute__((fallthrough));
        case 11:
            until_zero(&x3, (u32)((s32)((0xffffffffu ? b : x0)) >> (((u32)((w >> 32) ^ (w / 0xffffffffull))) & 31u)));
            break;
        default:
            x2 -= 0x1234u;
        }
        /* Breaks inside the inner switch leave only that switch, so this step runs after each of
           its arms. */
        until_zero(&x2, b);
        break;
    case 19:
        x3 = x1;
        __attribute__((fallthrough));
    case 20:
        /* The low bit keeps the divisor nonzero. If the shifted x3 is 0 the divisor is 1 and x0
           takes the low half of w. */
        x0 = (u32)(w / ((u64)((x3 >> ((a) & 31u))) << 32 | 1u));
        __attribute__((fallthrough));
    default:
        x1 += 0x3c3cu;
    }
    /* The upper half of 8 * x1 equals x1 >> 29, so the top three bits of x1 choose the byte. */
    if ((u32)(gun.b[((u32)(((u64)(8u) * (u64)(x1)) >> 32)) & 7u])) {
        x0 = (u32)(load64(gbuf + (5u) % 41u) >> 17);
    } else {
        gp[(((b % ((0x252b141au) | 1u)) | dense(x0, b))) & 3u].half = (u16)((0x646u ^ b));
        for (u32 i2 = 0; i2 < 4u; ++i2) {
            /* The masked value has no bits in its low half, so its conversion to short gives 0 and
               the subtraction leaves gq as it was. */
            gq[((u32)g16[(0xffffffffu) & 15u]) & 1u] -= (u128)((u32)(s32)(short)((x1 & 0x80000000u))) << 32;
            x0 += i2;
        }
    }
    return x0 ^ x1 ^ x2 ^ x3 ^ (u32)w ^ (u32)(w >> 32);
}

NOINLINE u32 f3(u32 a, u32 b)
{
    u32 x0 = a ^ 0xffffffffu, x1 = b + 1u, x2 = a * 3u, x3 = 6u;
    u64 w = ((u64)a << 32) | b;
    /* Shifts of 57 and 7 add up to 64, a rotation that only reorders the bits of w. */
    w = (w << 57) | (w >> 7);
    return x0 ^ x1 ^ x2 ^ x3 ^ (u32)w ^ (u32)(w >> 32);
}

NOINLINE u32 f4(u32 a, u32 b)
{
    u32 x0 = a ^ 0u, x1 = b + 0x71b8u, x2 = a * 3u, x3 = 0xc1ff467eu;
    u64 w = ((u64)a << 32) | b;
    /* The top nine bits of the field land at bit 19 and are ORed with w >> 1 before the sum is
       added to w. */
    w += ((u64)((u32)(gp[(x2) & 3u].wide >> 55)) << 19) | ((u32)(w >> 1));
    /* A second argument of 0 means no passes, so x2 is unchanged. */
    until_zero(&x2, 0u);
    w ^= w >> 39;
    return x0 ^ x1 ^ x2 ^ x3 ^ (u32)w ^ (u32)(w >> 32);
}

u32 random_main(void)
{
    u32 state = 0x9cff7e77u;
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
        gp[i].wide = (u64)state * 0x100000001ull;
    }
    for (u32 i = 0; i < 15u; ++i) {
        state = state * 1664525u + 1013904223u;
        gb[i / 5u].v[i % 5u] = state;
        gb[i / 5u].h[i % 3u] = (u16)(state >> 8);
        gb[i / 5u].b[i % 3u] = (u8)(state >> 24);
    }
    for (u32 i = 0; i < 48u; ++i) {
        state = state * 1664525u + 1013904223u;
        gbuf[i] = (u8)(state >> 11);
        /* Each element takes 24 of the 48 steps, moving up 24 bits before the XOR, so bits shifted
           past 128 are lost. */
        gq[i & 1u] = gq[i & 1u] << 24 ^ state;
        /* Every slot is written 12 times, and the values from i = 44 to 47 remain. */
        gvol[i & 3u] = state >> 5;
    }
    gun.d = (u64)state << 29 ^ 0x0123456789abcdefull;
    for (u32 i = 0; i < 2u; ++i) {
        state = state * 1664525u + 1013904223u;
        godd[i].lead = (u8)state;
        godd[i].s.h = (u16)(state >> 3);
        godd[i].s.w = state ^ 0x5bd1e995u;
        godd[i].s.c = (u8)(state >> 24);
        for (u32 j = 0; j < 3u; ++j)
            godd[i].tail[j] = (u8)(state >> (8u * j + 4u));
    }
    u32 sum = 0;
    /* f4 reads gp and writes no shared data, so the rounds differ only through their arguments. */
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
    for (u32 i = 0; i < 8u; ++i)
        sum = sum * 33u + (u32)g64[i] + (u32)(g64[i] >> 32);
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
    for (u32 i = 0; i < 2u; ++i)
        sum = sum * 33u + (u32)gq[i] + (u32)(gq[i] >> 40) + (u32)(gq[i] >> 96);
    for (u32 i = 0; i < 4u; ++i)
        sum = sum * 33u + gvol[i];
    for (u32 i = 0; i < 48u; ++i)
        sum = sum * 33u + gbuf[i];
    /* Reading d as a whole keeps this step independent of how its bytes are laid out. */
    sum = sum * 33u + (u32)gun.d + (u32)(gun.d >> 32);
    /* Fields are added one by one, so padding inside s never counts. Each element adds a single
       tail byte: tail[0] for the first and tail[1] for the second. */
    for (u32 i = 0; i < 2u; ++i)
        sum = sum * 33u + godd[i].lead + godd[i].s.h + godd[i].s.w + godd[i].s.c + godd[i].tail[i];
    return sum;
}

int main(void)
{
    return (int)random_main();
}
