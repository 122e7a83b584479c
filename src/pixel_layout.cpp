#include "pixel_layout.h"

namespace {

constexpr bool big_endian = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__;

// Byte k of a pixel in memory holds bits 8k to 8k+7 of its value on a
// little-endian processor and bits 24-8k to 31-8k on a big-endian one.
uint32_t offset_of_byte(unsigned byte)
{
    return big_endian ? 24 - 8 * byte : 8 * byte;
}

// The field's bits within the 32-bit value, or 0 when it is not usable.
// Drivers can report anything, so the sum is taken in 64 bits.
uint64_t field_bits(const fb_bitfield& field)
{
    if (field.length == 0 || field.msb_right != 0 || uint64_t{field.offset} + field.length > 32)
        return 0;
    return ((uint64_t{1} << field.length) - 1) << field.offset;
}

} // namespace

pixel_layout assumed_layout()
{
    return pixel_layout{{offset_of_byte(2), 8}, {offset_of_byte(1), 8}, {offset_of_byte(0), 8}};
}

pixel_layout layout_of(const fb_bitfield& red, const fb_bitfield& green, const fb_bitfield& blue)
{
    const uint64_t r = field_bits(red);
    const uint64_t g = field_bits(green);
    const uint64_t b = field_bits(blue);
    if (r == 0 || g == 0 || b == 0 || (r & g) != 0 || (r & b) != 0 || (g & b) != 0)
        return assumed_layout();
    return pixel_layout{{red.offset, red.length}, {green.offset, green.length}, {blue.offset, blue.length}};
}

bool byte_channels(const pixel_layout& layout, unsigned bytes[3])
{
    const channel_bits channels[3] = {layout.red, layout.green, layout.blue};
    for (int c = 0; c < 3; ++c) {
        if (channels[c].length != 8 || channels[c].offset % 8 != 0)
            return false;
        const unsigned byte = channels[c].offset / 8;
        bytes[c] = big_endian ? 3 - byte : byte;
    }
    return true;
}
