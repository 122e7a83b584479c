#pragma once

#include <cstdint>
#include <string>

// The byte the tests store at each offset of a framebuffer's memory: no two
// neighbours alike, so a byte taken from the wrong place shows.
inline unsigned char pattern_byte(uint64_t offset)
{
    return static_cast<unsigned char>((offset * 2654435761u) >> 11);
}

// The channel of `length` bits at bit `offset` of a pixel's 32-bit value,
// brought to 8 bits by the rule alone: its top 8 bits when it is longer, and
// when shorter, scaled to 0..255 and rounded to nearest, so that its largest
// value m gives 255. Written apart from the tool's fixed-point multiply, as
// the reference that multiply is checked against. The channel must lie
// inside the 32 bits.
inline unsigned char channel_to_8_bits(uint32_t value, uint64_t offset, uint64_t length)
{
    const uint64_t m = (uint64_t{1} << length) - 1;
    const uint64_t v = (value >> offset) & m;
    if (length >= 8)
        return static_cast<unsigned char>(v >> (length - 8));
    return static_cast<unsigned char>((v * 255 + m / 2) / m);
}

// The image a correct capture of a pattern-filled screen at the origin
// gives, computed from the pattern alone.
std::string expected_image(uint32_t width, uint32_t height, uint32_t stride);

// A colour channel as a device describes it (fb_bitfield), wide enough
// that sums of hostile values do not wrap.
struct colour_field {
    uint64_t offset, length, msb_right;
};

// The same capture from a device whose description puts the channels so
// (it must be usable), each pixel's value being its four bytes in the
// given byte order.
std::string expected_image_described(uint32_t width, uint32_t height, uint32_t stride, const colour_field& red,
                                     const colour_field& green, const colour_field& blue, bool big_endian);
