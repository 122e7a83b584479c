#include "pixel_convert.h"

#if defined(__aarch64__) || defined(__arm__)

// armhf's baseline (ARMv7, VFPv3-D16) has no NEON, so only the functions
// marked for it may contain NEON instructions, and they run only when the
// processor says it has NEON. g++ allows that per function; clang 14 takes
// arm_neon.h only when the whole file is built for NEON, so a clang build
// for that baseline keeps to the portable loop. The soft-float ABI (armel)
// cannot pass NEON's registers at all; an ARMv6 hard-float baseline
// (Raspberry Pi OS 32-bit) can, and its build keeps the routine for the
// Pis that have NEON.
#if defined(__aarch64__)
#define HAVE_NEON_ROUTINE 1
#define NEON_FUNCTION
#elif defined(__ARM_NEON)
#define HAVE_NEON_ROUTINE 1
#define NEON_FUNCTION
#elif defined(__GNUC__) && !defined(__clang__) && !defined(__SOFTFP__)
#define HAVE_NEON_ROUTINE 1
#define NEON_FUNCTION __attribute__((target("fpu=neon")))
#endif
#if defined(HAVE_NEON_ROUTINE) && defined(__arm__)
#include <asm/hwcap.h>
#include <sys/auxv.h>
#endif

#if defined(HAVE_NEON_ROUTINE)

#include <arm_neon.h>

#include <array>
#include <utility>

namespace {

// ld4 splits 16 pixels (8 on armhf) into four planes of one byte each and
// st3 interleaves three of them, so the loop is ld4, st3, the register
// moves that put the three planes in st3's order (g++ 12 always emits
// three), and the loop step: 7 instructions per block, for every
// arrangement. Keeping the bytes in place and picking them with table
// lookups (ld1, three tbl over a four-register table, st1) is also 7
// instructions on aarch64, but each tbl reads four table registers, and
// the cores priced per table register include the common in-order ones;
// on armhf g++ 12 builds vtbl's four-register tables with copies and split
// stores, 17 instructions per 8 pixels. So the planes are chosen at compile
// time, one copy of the loop for each of the 24 arrangements.

// The 24 arrangements of three distinct bytes out of the four: for each,
// the byte that gives red, green and blue.
struct arrangement {
    unsigned char byte[3];
};
constexpr unsigned arrangement_count = 24;

constexpr std::array<arrangement, arrangement_count> all_arrangements()
{
    std::array<arrangement, arrangement_count> list{};
    unsigned k = 0;
    for (unsigned char r = 0; r < 4; ++r)
        for (unsigned char g = 0; g < 4; ++g)
            for (unsigned char b = 0; b < 4; ++b)
                if (r != g && r != b && g != b)
                    list[k++] = arrangement{{r, g, b}};
    return list;
}

constexpr std::array<arrangement, arrangement_count> arrangements = all_arrangements();

#if defined(__aarch64__)
constexpr size_t block_pixels = 16;
#else
constexpr size_t block_pixels = 8;
#endif

template <unsigned K>
NEON_FUNCTION void shuffle_blocks(const unsigned char* from, size_t blocks, unsigned char* to)
{
    constexpr unsigned r = arrangements[K].byte[0], g = arrangements[K].byte[1], b = arrangements[K].byte[2];
    for (; blocks > 0; --blocks) {
#if defined(__aarch64__)
        const uint8x16x4_t planes = vld4q_u8(from);
        const uint8x16x3_t image = {{planes.val[r], planes.val[g], planes.val[b]}};
        vst3q_u8(to, image);
#else
        const uint8x8x4_t planes = vld4_u8(from);
        const uint8x8x3_t image = {{planes.val[r], planes.val[g], planes.val[b]}};
        vst3_u8(to, image);
#endif
        from += 4 * block_pixels;
        to += 3 * block_pixels;
    }
}

using block_function = void (*)(const unsigned char* from, size_t blocks, unsigned char* to);

template <size_t... K>
constexpr std::array<block_function, sizeof...(K)> block_functions_for(std::index_sequence<K...>)
{
    return {{&shuffle_blocks<K>...}};
}

constexpr std::array<block_function, arrangement_count> block_functions =
    block_functions_for(std::make_index_sequence<arrangement_count>());

bool neon_available()
{
#if defined(__aarch64__)
    return true;
#else
    return (getauxval(AT_HWCAP) & HWCAP_NEON) != 0;
#endif
}

void prepare_neon(const unsigned (&source_byte)[3], pixel_converter& c)
{
    for (unsigned k = 0; k < arrangement_count; ++k) {
        const arrangement& a = arrangements[k];
        if (a.byte[0] == source_byte[0] && a.byte[1] == source_byte[1] && a.byte[2] == source_byte[2])
            c.arrangement = k;
    }
}

void shuffle_row_neon(const pixel_converter& c, const unsigned char* from, size_t count, unsigned char* to)
{
    const size_t blocks = count / block_pixels;
    block_functions[c.arrangement](from, blocks, to);
    const size_t done = blocks * block_pixels;
    shuffle_row_portable(c, from + 4 * done, count - done, to + 3 * done);
}

const shuffle_routine routines[] = {
    {"neon", neon_available, prepare_neon, shuffle_row_neon},
};

} // namespace

routine_list shuffle_routines()
{
    return routine_list{routines, sizeof routines / sizeof routines[0]};
}

#else

routine_list shuffle_routines()
{
    return routine_list{nullptr, 0};
}

#endif
#endif
