#include "line_reader.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

// Each reader is compiled for the instruction set of its stores by a target
// attribute, as the shuffle routines are. A cache line's loads are one asm
// statement: issued back to back, in address order, at exactly this width,
// where a compiler could otherwise merge them, reorder them or turn the
// loop into a call to memcpy.

namespace {

// Write-combining memory: MOVNTDQA brings the whole cache line into a
// streaming buffer on its first load and serves its other three loads from there
// (Intel SDM, MOVNTDQA); on other memory it is an ordinary load. xmm
// rather than ymm or zmm: a cache line costs one fill whatever the width, this
// needs only SSE4.1 (every x86 processor since 2008 that has it runs the
// one reader), and it is the form the kernel's drm_memcpy_from_wc and Mesa
// use.

bool sse41_available()
{
    return __builtin_cpu_supports("sse4.1");
}

// Streaming loads are weakly ordered: one fence puts them after every
// earlier access of the program, as Intel's guide to copying from video
// memory has it.
__attribute__((target("sse2"))) void fence()
{
    _mm_mfence();
}

// One cache line's four 16-byte loads by the instruction `load`, into
// operands 0 to 3 from the address in operand 4.
#define FOUR_XMM_LOADS(load) load " (%4), %0\n\t" load " 16(%4), %1\n\t" load " 32(%4), %2\n\t" load " 48(%4), %3"

// The streaming reader (movntdqa) and the plain xmm one (movdqa, for
// uncached memory): one copy. Both are compiled for SSE2, which their
// stores need; movntdqa's SSE4.1 is in the asm text alone, which the
// compiler does not hold to the target, and sse41_available checks it.
template <bool streaming>
__attribute__((target("sse2"))) void xmm_lines(const unsigned char* from, size_t lines, unsigned char* to)
{
    for (; lines > 0; --lines, from += cache_line_bytes, to += cache_line_bytes) {
        __m128i a, b, c, d;
        if constexpr (streaming)
            asm volatile(FOUR_XMM_LOADS("movntdqa") : "=x"(a), "=x"(b), "=x"(c), "=x"(d) : "r"(from) : "memory");
        else
            asm volatile(FOUR_XMM_LOADS("movdqa") : "=x"(a), "=x"(b), "=x"(c), "=x"(d) : "r"(from) : "memory");
        __m128i* out = reinterpret_cast<__m128i*>(to);
        _mm_store_si128(out + 0, a);
        _mm_store_si128(out + 1, b);
        _mm_store_si128(out + 2, c);
        _mm_store_si128(out + 3, d);
    }
}

// Uncached memory: a streaming load is an ordinary one there, and each
// load is a transaction of its own, so the widest aligned loads, in order.

bool avx512f_available()
{
    return __builtin_cpu_supports("avx512f");
}

__attribute__((target("avx512f"))) void zmm_lines(const unsigned char* from, size_t lines, unsigned char* to)
{
    for (; lines > 0; --lines, from += cache_line_bytes, to += cache_line_bytes) {
        __m512i a;
        asm volatile("vmovdqa64 (%1), %0" : "=v"(a) : "r"(from) : "memory");
        _mm512_store_si512(to, a);
    }
}

bool avx_available()
{
    return __builtin_cpu_supports("avx");
}

__attribute__((target("avx"))) void ymm_lines(const unsigned char* from, size_t lines, unsigned char* to)
{
    for (; lines > 0; --lines, from += cache_line_bytes, to += cache_line_bytes) {
        __m256i a, b;
        asm volatile("vmovdqa (%2), %0\n\tvmovdqa 32(%2), %1" : "=x"(a), "=x"(b) : "r"(from) : "memory");
        __m256i* out = reinterpret_cast<__m256i*>(to);
        _mm256_store_si256(out + 0, a);
        _mm256_store_si256(out + 1, b);
    }
}

bool sse2_available()
{
    return __builtin_cpu_supports("sse2");
}

const line_reader x86_readers[] = {
    {"movntdqa", screen_memory::write_combining, sse41_available, fence, xmm_lines<true>},
    {"zmm", screen_memory::uncached, avx512f_available, nullptr, zmm_lines},
    {"ymm", screen_memory::uncached, avx_available, nullptr, ymm_lines},
    {"xmm", screen_memory::uncached, sse2_available, nullptr, xmm_lines<false>},
};

} // namespace

line_reader_list line_readers()
{
    return line_reader_list{x86_readers, sizeof x86_readers / sizeof x86_readers[0]};
}

#endif
