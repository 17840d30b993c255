// 128-bit vector helpers of the GS code: integer lanes (Simd128i) and float
// lanes (Simd128f) over SSE4.1, the least instruction level the program runs on.
#pragma once

#include <cstdint>
#include <smmintrin.h>

// One SSE register seen as integer lanes. The method picks the lane width and signedness, not the
// type, so the same value may be used as bytes in one step and as 32-bit lanes in the next.
// Operations return a new value and leave their operands alone.
struct Simd128i {
    __m128i m;

    Simd128i() = default;
    constexpr explicit Simd128i(__m128i v) : m(v) {}

    static Simd128i Zero() { return Simd128i(_mm_setzero_si128()); }
    static Simd128i I32(int32_t v) { return Simd128i(_mm_set1_epi32(v)); }
    // The first argument lands in the lowest lane, so a is at the lowest address after a store.
    static Simd128i I32(int32_t a, int32_t b, int32_t c, int32_t d) { return Simd128i(_mm_setr_epi32(a, b, c, d)); }
    static Simd128i I16(int16_t v) { return Simd128i(_mm_set1_epi16(v)); }
    static Simd128i I8(int8_t v) { return Simd128i(_mm_set1_epi8(v)); }
    static Simd128i Bytes(int8_t b0, int8_t b1, int8_t b2, int8_t b3, int8_t b4, int8_t b5, int8_t b6, int8_t b7,
                          int8_t b8, int8_t b9, int8_t b10, int8_t b11, int8_t b12, int8_t b13, int8_t b14,
                          int8_t b15)
    {
        return Simd128i(_mm_setr_epi8(b0, b1, b2, b3, b4, b5, b6, b7, b8, b9, b10, b11, b12, b13, b14, b15));
    }

    // With aligned true, p must be a multiple of 16 or the load may fault; with false any address
    // will do. Sixteen bytes are read either way.
    template <bool aligned>
    static Simd128i Load(const void* p)
    {
        if constexpr (aligned)
            return Simd128i(_mm_load_si128(static_cast<const __m128i*>(p)));
        else
            return Simd128i(_mm_loadu_si128(static_cast<const __m128i*>(p)));
    }
    // Reads only 8 bytes and zeroes the upper half.
    static Simd128i LoadL(const void* p) { return Simd128i(_mm_loadl_epi64(static_cast<const __m128i*>(p))); }
    template <bool aligned>
    static void Store(void* p, Simd128i v)
    {
        if constexpr (aligned)
            _mm_store_si128(static_cast<__m128i*>(p), v.m);
        else
            _mm_storeu_si128(static_cast<__m128i*>(p), v.m);
    }
    // Writes only the low 8 bytes; memory past them is left as it was.
    static void StoreL(void* p, Simd128i v) { _mm_storel_epi64(static_cast<__m128i*>(p), v.m); }

    Simd128i operator&(Simd128i o) const { return Simd128i(_mm_and_si128(m, o.m)); }
    Simd128i operator|(Simd128i o) const { return Simd128i(_mm_or_si128(m, o.m)); }
    Simd128i operator^(Simd128i o) const { return Simd128i(_mm_xor_si128(m, o.m)); }
    // ~this & o
    Simd128i AndNot(Simd128i o) const { return Simd128i(_mm_andnot_si128(m, o.m)); }

    Simd128i Add32(Simd128i o) const { return Simd128i(_mm_add_epi32(m, o.m)); }
    // Equal lanes become all ones and the others 0, so the result serves as a mask for &, AndNot
    // and Blend8.
    Simd128i Eq32(Simd128i o) const { return Simd128i(_mm_cmpeq_epi32(m, o.m)); }
    template <int n> Simd128i Sll16() const { return Simd128i(_mm_slli_epi16(m, n)); }
    template <int n> Simd128i Srl16() const { return Simd128i(_mm_srli_epi16(m, n)); }
    template <int n> Simd128i Sll32() const { return Simd128i(_mm_slli_epi32(m, n)); }
    template <int n> Simd128i Srl32() const { return Simd128i(_mm_srli_epi32(m, n)); }
    // Copies the sign bit in from the left: -8 shifted by 1 gives -4, where Srl32 would give
    // 0x7FFFFFFC.
    template <int n> Simd128i Sra32() const { return Simd128i(_mm_srai_epi32(m, n)); }
    // The count is in bytes, not bits, and crosses lanes: Srl128<8> moves the upper half down and
    // leaves zeros above it.
    template <int bytes> Simd128i Srl128() const { return Simd128i(_mm_srli_si128(m, bytes)); }

    // Interleaves the low halves, this first: a0 o0 a1 o1 and so on. With Zero() as o, it widens
    // unsigned bytes to 16 bits.
    Simd128i UnpackLo8(Simd128i o) const { return Simd128i(_mm_unpacklo_epi8(m, o.m)); }
    Simd128i UnpackHi8(Simd128i o) const { return Simd128i(_mm_unpackhi_epi8(m, o.m)); }
    Simd128i UnpackLo16(Simd128i o) const { return Simd128i(_mm_unpacklo_epi16(m, o.m)); }
    Simd128i UnpackHi16(Simd128i o) const { return Simd128i(_mm_unpackhi_epi16(m, o.m)); }
    Simd128i UnpackLo32(Simd128i o) const { return Simd128i(_mm_unpacklo_epi32(m, o.m)); }
    Simd128i UnpackHi32(Simd128i o) const { return Simd128i(_mm_unpackhi_epi32(m, o.m)); }
    Simd128i UnpackLo64(Simd128i o) const { return Simd128i(_mm_unpacklo_epi64(m, o.m)); }
    Simd128i UnpackHi64(Simd128i o) const { return Simd128i(_mm_unpackhi_epi64(m, o.m)); }
    // Takes signed 16-bit lanes and clamps them to 0..255, so -5 gives 0 and 300 gives 255. This
    // fills the low 8 bytes and o the high 8.
    Simd128i PackUS16(Simd128i o) const { return Simd128i(_mm_packus_epi16(m, o.m)); }
    // Clamps to the signed 16-bit range: 40000 becomes 32767.
    Simd128i PackS32(Simd128i o) const { return Simd128i(_mm_packs_epi32(m, o.m)); }
    static Simd128i FromU32(uint32_t v) { return Simd128i(_mm_cvtsi32_si128(static_cast<int>(v))); }

    // Byte shuffle: lane i of the result is lane idx[i] of this (0 when bit 7 is set).
    Simd128i Shuffle8(Simd128i idx) const { return Simd128i(_mm_shuffle_epi8(m, idx.m)); }
    // Two bits of imm per result lane, lowest lane first: 0x00 repeats lane 0, and 0x1B reverses
    // the four.
    template <int imm> Simd128i Shuffle32() const { return Simd128i(_mm_shuffle_epi32(m, imm)); }
    // Bytes of o where the mask byte's top bit is set, else of this.
    Simd128i Blend8(Simd128i o, Simd128i mask) const { return Simd128i(_mm_blendv_epi8(m, o.m, mask.m)); }
    // Zero-extends the low four lanes, so 0xFFFF becomes 65535 and not -1; the upper half is
    // ignored.
    Simd128i Widen16To32() const { return Simd128i(_mm_cvtepu16_epi32(m)); }
    Simd128i Widen8To32() const { return Simd128i(_mm_cvtepu8_epi32(m)); }

};

struct Simd128f {
    __m128 m;

    Simd128f() = default;
    constexpr explicit Simd128f(__m128 v) : m(v) {}

    static Simd128f Zero() { return Simd128f(_mm_setzero_ps()); }
    static Simd128f F32(float v) { return Simd128f(_mm_set1_ps(v)); }
    static Simd128f F32(float a, float b, float c, float d) { return Simd128f(_mm_setr_ps(a, b, c, d)); }
    static Simd128f Load(const float* p) { return Simd128f(_mm_loadu_ps(p)); }
    static void Store(float* p, Simd128f v) { _mm_storeu_ps(p, v.m); }

    Simd128f operator+(Simd128f o) const { return Simd128f(_mm_add_ps(m, o.m)); }
    Simd128f operator-(Simd128f o) const { return Simd128f(_mm_sub_ps(m, o.m)); }
    Simd128f operator*(Simd128f o) const { return Simd128f(_mm_mul_ps(m, o.m)); }
    // If either lane is NaN the result is o's lane, so operand order matters: x.Max(Zero()) turns
    // a NaN in x into 0.
    Simd128f Max(Simd128f o) const { return Simd128f(_mm_max_ps(m, o.m)); }
};
