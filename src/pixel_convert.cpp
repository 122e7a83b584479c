#include "pixel_convert.h"

#include <cstring>

namespace {

constexpr bool big_endian = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__;

// Pixels at a time that a general layout brings to one byte per channel,
// in a scratch block small enough to stay in the first-level cache.
constexpr size_t block_pixels = 256;

// One word per pixel with red, green and blue in bytes 0, 1 and 2 of its
// value. The same operations on every pixel, so the compiler vectorises it;
// without channels shorter than 8 bits there is nothing to multiply, and
// the x86-64 baseline has no 32-bit vector multiply.
template <bool scaled>
void normalise_block(const pixel_converter& c, const unsigned char* __restrict from, size_t count,
                     uint32_t* __restrict words)
{
    const uint32_t s0 = c.shift[0], s1 = c.shift[1], s2 = c.shift[2];
    const uint32_t m0 = c.mask[0], m1 = c.mask[1], m2 = c.mask[2];
    const uint32_t a0 = c.multiplier[0], a1 = c.multiplier[1], a2 = c.multiplier[2];
    for (size_t i = 0; i < count; ++i) {
        uint32_t v;
        std::memcpy(&v, from + 4 * i, 4);
        uint32_t r = (v >> s0) & m0, g = (v >> s1) & m1, b = (v >> s2) & m2;
        if (scaled) {
            r = (r * a0 + 0x8000) >> 16;
            g = (g * a1 + 0x8000) >> 16;
            b = (b * a2 + 0x8000) >> 16;
        }
        words[i] = r | g << 8 | b << 16;
    }
}

// Layouts whose channels are not whole bytes: the pixel's value in this
// processor's byte order, each channel cut out and brought to 8 bits.
template <bool scaled>
void convert_row_general(const pixel_converter& c, const unsigned char* from, size_t count, unsigned char* to)
{
    uint32_t words[block_pixels];
    while (count > 0) {
        const size_t n = count < block_pixels ? count : block_pixels;
        normalise_block<scaled>(c, from, n, words);
        c.pack(c, reinterpret_cast<const unsigned char*>(words), n, to);
        from += 4 * n;
        to += 3 * n;
        count -= n;
    }
}

// A channel of 8 bits or more keeps its top 8. A shorter one of largest
// value m is scaled by 255 / m, rounded to nearest, so that m gives full
// intensity: the fixed-point multiplier errs by less than 2^-17 per unit,
// far too little to move a result across a rounding boundary (fractions
// of k / m with m odd lie at least 1 / 2m from one half).
void prepare_channel(const channel_bits& channel, pixel_converter& c, int index)
{
    if (channel.length >= 8) {
        c.shift[index] = channel.offset + channel.length - 8;
        c.mask[index] = 255;
        c.multiplier[index] = 0x10000;
        return;
    }
    const uint32_t m = (uint32_t{1} << channel.length) - 1;
    c.shift[index] = channel.offset;
    c.mask[index] = m;
    c.multiplier[index] = (255 * 0x10000 + m / 2) / m;
}

} // namespace

void shuffle_row_portable(const pixel_converter& c, const unsigned char* from, size_t count, unsigned char* to)
{
    const unsigned r = c.source_byte[0], g = c.source_byte[1], b = c.source_byte[2];
    for (size_t i = 0; i < count; ++i) {
        to[3 * i + 0] = from[4 * i + r];
        to[3 * i + 1] = from[4 * i + g];
        to[3 * i + 2] = from[4 * i + b];
    }
}

void prepare_converter_with(const pixel_layout& layout, const shuffle_routine* routine, pixel_converter& c)
{
    unsigned bytes[3];
    const bool whole_bytes = byte_channels(layout, bytes);
    if (!whole_bytes) {
        prepare_channel(layout.red, c, 0);
        prepare_channel(layout.green, c, 1);
        prepare_channel(layout.blue, c, 2);
        // Where the normalised words keep red, green and blue in memory.
        bytes[0] = big_endian ? 3 : 0;
        bytes[1] = big_endian ? 2 : 1;
        bytes[2] = big_endian ? 1 : 2;
    }
    // The one place the converter's source bytes are set, and the routine's
    // control is built from them right there: never from bytes still to
    // change (byte_channels may give up half way through a layout).
    std::memcpy(c.source_byte, bytes, sizeof c.source_byte);
    row_function shuffle = shuffle_row_portable;
    if (routine != nullptr) {
        routine->prepare(c.source_byte, c);
        shuffle = routine->row;
        c.routine_name = routine->name;
    }
    const bool scaled = layout.red.length < 8 || layout.green.length < 8 || layout.blue.length < 8;
    c.row = whole_bytes ? shuffle : scaled ? convert_row_general<true> : convert_row_general<false>;
    c.pack = shuffle;
}

void prepare_converter(const pixel_layout& layout, pixel_converter& c)
{
    const routine_list list = shuffle_routines();
    const shuffle_routine* chosen = nullptr;
    for (size_t i = 0; i < list.count && chosen == nullptr; ++i)
        if (list.routines[i].available())
            chosen = &list.routines[i];
    prepare_converter_with(layout, chosen, c);
}

#if !defined(__x86_64__) && !defined(__i386__) && !defined(__aarch64__) && !defined(__arm__)
routine_list shuffle_routines()
{
    return routine_list{nullptr, 0};
}
#endif
