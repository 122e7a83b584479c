#include "pixel_convert.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

// Each routine is compiled for its own instruction set by a target attribute,
// so the rest of the tool stays at the baseline (x86-64, or i686 for i386,
// which has no SSE2 to rely on) and runs on any CPU of the processor.

namespace {

// The shuffle of four pixels into twelve bytes, the same for every 16 bytes
// of a control: output byte j is byte source_byte[j % 3] of pixel j / 3.
// The last four bytes of each 16 are zero.
void fill_lane_control(const unsigned (&source_byte)[3], unsigned char* lane)
{
    for (unsigned j = 0; j < 12; ++j)
        lane[j] = static_cast<unsigned char>(4 * (j / 3) + source_byte[j % 3]);
    for (unsigned j = 12; j < 16; ++j)
        lane[j] = 0x80;
}

// Four pixels into exactly twelve bytes, for the end of a row.
__attribute__((target("ssse3"), always_inline)) inline void shuffle_four_exact(const unsigned char* from,
                                                                               unsigned char* to, __m128i control)
{
    const __m128i v = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from)), control);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(to), v);
    const int last = _mm_cvtsi128_si32(_mm_srli_si128(v, 8));
    __builtin_memcpy(to + 8, &last, 4);
}

// The pixels from `done` to the end of a row that has at least four, in
// blocks of four; a last partial block is redone over the row's last four
// pixels, whose bytes are already right up to where it starts.
__attribute__((target("ssse3"), always_inline)) inline void finish_by_fours(const unsigned char* from, size_t done,
                                                                            size_t count, unsigned char* to,
                                                                            __m128i control)
{
    for (; done + 4 <= count; done += 4)
        shuffle_four_exact(from + 4 * done, to + 3 * done, control);
    if (done < count)
        shuffle_four_exact(from + 4 * (count - 4), to + 3 * (count - 4), control);
}

// SSSE3: pshufb turns 16 bytes of pixels into 12 of output. Each 16-byte
// store writes four bytes beyond its pixels, which the next store covers,
// so the bulk runs while a whole store still fits inside the output.

bool ssse3_available()
{
    return __builtin_cpu_supports("ssse3");
}

void ssse3_prepare(const unsigned (&source_byte)[3], pixel_converter& c)
{
    fill_lane_control(source_byte, c.control);
}

__attribute__((target("ssse3"))) void ssse3_row(const pixel_converter& c, const unsigned char* from, size_t count,
                                                unsigned char* to)
{
    if (count < 4) {
        shuffle_row_portable(c, from, count, to);
        return;
    }
    const __m128i control = _mm_load_si128(reinterpret_cast<const __m128i*>(c.control));
    size_t i = 0;
    // Sixteen pixels' stores end 52 bytes on; 18 pixels give 54.
    for (; count - i >= 18; i += 16) {
        const __m128i* in = reinterpret_cast<const __m128i*>(from + 4 * i);
        const __m128i a = _mm_shuffle_epi8(_mm_loadu_si128(in + 0), control);
        const __m128i b = _mm_shuffle_epi8(_mm_loadu_si128(in + 1), control);
        const __m128i d = _mm_shuffle_epi8(_mm_loadu_si128(in + 2), control);
        const __m128i e = _mm_shuffle_epi8(_mm_loadu_si128(in + 3), control);
        unsigned char* out = to + 3 * i;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 0), a);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 12), b);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 24), d);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 36), e);
    }
    for (; count - i >= 6; i += 4) {
        const __m128i v = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 4 * i)), control);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 3 * i), v);
    }
    finish_by_fours(from, i, count, to, control);
}

// AVX2: vpshufb shuffles within each 128-bit half, leaving 12 bytes in the
// low end of each; vpermd closes the gap, giving 24 bytes and 8 to spare.

bool avx2_available()
{
    return __builtin_cpu_supports("avx2");
}

void avx2_prepare(const unsigned (&source_byte)[3], pixel_converter& c)
{
    fill_lane_control(source_byte, c.control);
    fill_lane_control(source_byte, c.control + 16);
}

__attribute__((target("avx2"), always_inline)) inline __m256i shuffle_eight(const unsigned char* from,
                                                                            __m256i control, __m256i close_gap)
{
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
    return _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(v, control), close_gap);
}

__attribute__((target("avx2"), always_inline)) inline void store_eight_exact(__m256i v, unsigned char* to)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm256_castsi256_si128(v));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(to + 16), _mm256_extracti128_si256(v, 1));
}

__attribute__((target("avx2"))) void avx2_row(const pixel_converter& c, const unsigned char* from, size_t count,
                                              unsigned char* to)
{
    if (count < 4) {
        shuffle_row_portable(c, from, count, to);
        return;
    }
    const __m256i control = _mm256_load_si256(reinterpret_cast<const __m256i*>(c.control));
    if (count < 8) {
        finish_by_fours(from, 0, count, to, _mm256_castsi256_si128(control));
        return;
    }
    const __m256i close_gap = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7);
    size_t i = 0;
    // 32 pixels' stores end 104 bytes on; 35 pixels give 105.
    for (; count - i >= 35; i += 32) {
        const __m256i a = shuffle_eight(from + 4 * i, control, close_gap);
        const __m256i b = shuffle_eight(from + 4 * i + 32, control, close_gap);
        const __m256i d = shuffle_eight(from + 4 * i + 64, control, close_gap);
        const __m256i e = shuffle_eight(from + 4 * i + 96, control, close_gap);
        unsigned char* out = to + 3 * i;
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 0), a);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 24), b);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 48), d);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 72), e);
    }
    for (; count - i >= 11; i += 8)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + 3 * i), shuffle_eight(from + 4 * i, control, close_gap));
    // Three to ten pixels are left: an exact block of eight where they are
    // that many, and one over the row's last eight where any remain.
    if (count - i >= 8) {
        store_eight_exact(shuffle_eight(from + 4 * i, control, close_gap), to + 3 * i);
        i += 8;
    }
    if (i < count)
        store_eight_exact(shuffle_eight(from + 4 * (count - 8), control, close_gap), to + 3 * (count - 8));
}

// AVX-512 VBMI: vpermt2b picks any of 128 bytes, so 64 pixels (four
// vectors) become three whole 64-byte stores of output, each drawn from two
// neighbouring vectors. vpermb with masked loads and stores takes the last
// pixels, 16 at a time and then exactly.

bool avx512vbmi_available()
{
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")
           && __builtin_cpu_supports("avx512vbmi");
}

// Control v (0 to 2) makes output bytes 64v to 64v + 63 of a block of 64
// pixels from the block's vectors v and v + 1; the first 48 bytes of control
// 0 are also the shuffle of one vector of 16 pixels.
void avx512vbmi_prepare(const unsigned (&source_byte)[3], pixel_converter& c)
{
    for (unsigned j = 0; j < 192; ++j)
        c.control[j] = static_cast<unsigned char>(4 * (j / 3) + source_byte[j % 3] - j / 64 * 64);
}

__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void avx512vbmi_row(const pixel_converter& c,
                                                                           const unsigned char* from, size_t count,
                                                                           unsigned char* to)
{
    const __m512i first = _mm512_load_si512(c.control);
    size_t i = 0;
    if (count >= 64) {
        const __m512i second = _mm512_load_si512(c.control + 64);
        const __m512i third = _mm512_load_si512(c.control + 128);
        for (; count - i >= 64; i += 64) {
            const unsigned char* in = from + 4 * i;
            const __m512i a = _mm512_loadu_si512(in);
            const __m512i b = _mm512_loadu_si512(in + 64);
            const __m512i d = _mm512_loadu_si512(in + 128);
            const __m512i e = _mm512_loadu_si512(in + 192);
            unsigned char* out = to + 3 * i;
            _mm512_storeu_si512(out, _mm512_permutex2var_epi8(a, first, b));
            _mm512_storeu_si512(out + 64, _mm512_permutex2var_epi8(b, second, d));
            _mm512_storeu_si512(out + 128, _mm512_permutex2var_epi8(d, third, e));
        }
    }
    const __mmask64 output_bytes = (uint64_t{1} << 48) - 1;
    for (; count - i >= 16; i += 16) {
        const __m512i v = _mm512_maskz_permutexvar_epi8(output_bytes, first, _mm512_loadu_si512(from + 4 * i));
        _mm512_mask_storeu_epi8(to + 3 * i, output_bytes, v);
    }
    if (i < count) {
        // Masked-off bytes are neither read nor written.
        const size_t left = count - i;
        const __mmask64 in = (uint64_t{1} << (4 * left)) - 1;
        const __mmask64 out = (uint64_t{1} << (3 * left)) - 1;
        const __m512i v = _mm512_maskz_permutexvar_epi8(out, first, _mm512_maskz_loadu_epi8(in, from + 4 * i));
        _mm512_mask_storeu_epi8(to + 3 * i, out, v);
    }
}

const shuffle_routine x86_routines[] = {
    {"avx512vbmi", avx512vbmi_available, avx512vbmi_prepare, avx512vbmi_row},
    {"avx2", avx2_available, avx2_prepare, avx2_row},
    {"ssse3", ssse3_available, ssse3_prepare, ssse3_row},
};

} // namespace

routine_list shuffle_routines()
{
    return routine_list{x86_routines, sizeof x86_routines / sizeof x86_routines[0]};
}

#endif
